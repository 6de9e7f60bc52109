#include "app/Appearance.h"

// Stub until the appearance work lands.
void ApplySkin(QWidget&, Services&) {}
void SetAppTitle() {}
