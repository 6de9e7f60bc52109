#include "app/PrinterCheck.h"

// Stub until the printer work lands.
void CheckPdfPrinter(Services&, QWidget*) {}
