#pragma once

struct Services;
class QWidget;

/** Tells the user how to create the PDF printer queue when it is missing. Failures reading the printers throw. */
void CheckPdfPrinter(Services& services, QWidget* owner);
