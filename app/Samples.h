#pragma once

struct Services;
class FileListView;
class QWidget;

/** Records the files of the Samples folder, scrambled, in the setting "Snapshot". */
void PrepareSamples(Services& services);
/** Adds the recorded sample files to the list and offers to open their folder. */
void LoadSampleFiles(FileListView& list, Services& services, QWidget* owner);
