#pragma once

#include "util/Paths.h"

#include <QStringList>

class FileListView;
class QMimeData;

/** True when the text of at least one entry equals path exactly (case-sensitive, whole text). */
bool ListHasItem(const FileListView& list, const QString& path);

/**
 * The entries an open-file selection adds, in the dialog's order: one file as it is; several as the
 * folder joined with each name, separators collapsed; with an empty folder, each name is a full path already.
 * Cancel (empty text) adds nothing.
 */
QStringList PathsFromSelection(const QString& fileName, PathForm form = NativeForm);

/** True when the dragged data offers the file-drop format (a list of local file URLs). */
bool HasFileDrop(const QMimeData* data);
/** The dropped files and folders as native paths, in the drag source's order, unchanged. */
QStringList DroppedPaths(const QMimeData* data);
