#pragma once

#include <QString>

class Dialogs;
class QWidget;

/** The folder-browse dialog with startFolder preselected; the chosen folder (no trailing separator except the
    root), or empty text when cancelled. */
QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt, const QString& startFolder);
