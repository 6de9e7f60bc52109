#pragma once

#include <QString>

class AutomationFactory;
class Dialogs;
class Printers;
class RegistryStore;
class QWidget;

/** The PDF printer queue's device name, and the name of its key under Software\. */
inline const QString PdfPrinterName = QStringLiteral("Tamberlyn PDF Writer");
/** The PDF printer's queue name: the run switches to it by this name, since two queues may share a description. */
inline const QString PdfPrinterQueue = QStringLiteral("Tamberlyn_PDF_Writer");

/** Writes "OutputFile" = outputPath and then "BypassSaveAs" = "1" under HKEY_CURRENT_USER\Software\Tamberlyn PDF
    Writer, creating the key when missing. The result codes are not examined. */
void WriteJobSettings(RegistryStore& registry, const QString& outputPath);

/** The user's default printer exactly ("queue" or "queue/instance"), a name that SwitchDefaultPrinter accepts
    back. A failure shows this procedure's own error box and returns what was read so far (empty text). */
QString GetDefaultPrinter(Printers& printers, Dialogs& dialogs, QWidget* owner);

/** Makes `name` the default printer through "WScript.Network" SetDefaultPrinter. Failures throw. */
void SwitchDefaultPrinter(AutomationFactory& automation, const QString& name);
