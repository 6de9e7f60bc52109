#pragma once

#include <QString>

struct Services;
class QWidget;

/** Where the skin file lies under the program folder. */
QString SkinFilePath(const QString& programFolder);

/**
 * Applies the optional skin (x/o.cjs beside the program) to the main window: without the file nothing
 * changes; with it the window and its option buttons, check boxes, frames and labels take the button-face
 * colour and the skin control loads and applies the file. Failures of the skin control throw.
 */
void ApplySkin(QWidget& window, Services& services);

/**
 * The application title made from a product title: words are cut from the end, at least once, until at most
 * 40 characters remain. A title with no space left to cut at stays as it is.
 */
QString AppTitleFrom(const QString& productTitle);

/** Derives the application title from the product title. */
void SetAppTitle();
