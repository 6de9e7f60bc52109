#include "app/Samples.h"

// Stub until the samples work lands.
void PrepareSamples(Services&) {}
void LoadSampleFiles(FileListView&, Services&, QWidget*) {}
