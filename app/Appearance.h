#pragma once

struct Services;
class QWidget;

/** Applies the optional skin (x/o.cjs beside the program) to the main window. Failures of the skin control throw. */
void ApplySkin(QWidget& window, Services& services);
/** Derives the application title from the product title. */
void SetAppTitle();
