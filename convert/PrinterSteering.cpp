/*
 * Steers the PDF printer through the current user's registry and the default-printer setting.
 * WriteJobSettings leaves the output path and the save-dialog switch for the printer to read.
 * GetDefaultPrinter reads the default so that it can later be handed back to SwitchDefaultPrinter.
 */
#include "convert/PrinterSteering.h"

#include "platform/Automation.h"
#include "platform/Printers.h"
#include "platform/RegistryStore.h"
#include "util/MsgBox.h"

namespace {

// The box joins the error number, the description and the fixed procedure name with CRLF, and
// offers only an OK button.
void ShowGetDefaultPrinterError(Dialogs& dialogs, QWidget* owner, int number, const QString& description)
{
    const QString crlf = QStringLiteral("\r\n");
    MsgBox(dialogs, owner,
           QStringLiteral("Error No: ") + QString::number(number) + crlf + description + crlf +
               QStringLiteral("Has occured in ") + QStringLiteral("modPrinters.GetDefaultPrinter") + crlf +
               QStringLiteral("Please contact Technical Support"),
           MsgButtons::Ok, MsgIcon::None);
}

} // namespace

void WriteJobSettings(RegistryStore& registry, const QString& outputPath)
{
    // The printer relies on the values alone; a failed write shows up as a misplaced PDF, not here.
    RegKey key = 0;
    registry.createKey(Hive::CurrentUser, QStringLiteral("Software\\") + PdfPrinterName, &key);
    registry.setStringValue(key, QStringLiteral("OutputFile"), outputPath);
    registry.setStringValue(key, QStringLiteral("BypassSaveAs"), QStringLiteral("1"));
    registry.closeKey(key);
}

QString GetDefaultPrinter(Printers& printers, Dialogs& dialogs, QWidget* owner)
{
    QString result;
    try {
        result = printers.defaultDestination();
    } catch (const AppError& e) {
        ShowGetDefaultPrinterError(dialogs, owner, e.number(), e.description());
    } catch (const std::exception& e) {
        // Any other exception is shown under number 440, with its what() text read as UTF-8.
        ShowGetDefaultPrinterError(dialogs, owner, 440, QString::fromUtf8(e.what()));
    }
    // On either failure the assignment never happened, so the result stays empty.
    return result;
}

void SwitchDefaultPrinter(AutomationFactory& automation, const QString& name)
{
    const AutomationObjectPtr network = automation.create(QStringLiteral("WScript.Network"));
    network->call(QStringLiteral("SetDefaultPrinter"), {name});
}
