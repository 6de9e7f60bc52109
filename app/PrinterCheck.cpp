/*
 * Looks for the printer named PdfPrinterName among the installed devices and, when it is absent,
 * shows a box of steps for creating it. The match is an exact, case-sensitive comparison of whole
 * names. On Windows the steps go through the Control Panel. Elsewhere they run printer-setup.sh
 * from the program folder when that file exists, and otherwise the scripts of the source folder.
 */
#include "app/PrinterCheck.h"

#include "convert/PrinterSteering.h"
#include "platform/Printers.h"
#include "platform/Services.h"
#include "util/MsgBox.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {

// programFolder is read only outside Windows, hence the attribute.
QString InstructionsText([[maybe_unused]] const QString& programFolder)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text =
        PdfPrinterName + QStringLiteral(" is not installed. Please follow these instructions:") + crlf + crlf;
#ifdef Q_OS_WIN
    text += QStringLiteral("1) Go to Control Panel -> Printers and Faxes to add a local printer.") + crlf +
            QStringLiteral("2) Choose ''CPW2: (") + PdfPrinterName +
            QStringLiteral(")'' on Select a Printer Port dialog box, click Next.") + crlf +
            QStringLiteral("3) Choose a Postscript printer (e.g. HP Color LaserJet PS), click Next.") + crlf +
            QStringLiteral("4) Enter ") + PdfPrinterName + QStringLiteral(" as Printer name, click Next -> Finish.");
#else
    // Control Panel steps would mislead here: the queue comes from the set-up script of printer/, which the
    // package installs beside the program.
    const QString installedSetup = programFolder + QStringLiteral("/printer-setup.sh");
    // An installed set-up script picks the short steps; without it the user is sent to the source
    // folder.
    if (QFileInfo(installedSetup).isFile()) {
        text += QStringLiteral("1) Make sure the printing system runs: ''sudo systemctl start cups''.") + crlf +
                QStringLiteral("2) Run ''sudo ") + installedSetup + QStringLiteral(" --installed''.") + crlf;
    } else {
        text += QStringLiteral("1) Open a terminal in the folder that holds the Velmorin sources.") + crlf +
                QStringLiteral("2) Run ''bash scripts/velmorin.sh run'', or to create only the printer run "
                               "''sudo bash printer/setup.sh build''.") +
                crlf;
    }
    // Steps 3 and 4 follow both branches, each of which ends at step 2, so the numbering runs on
    // unbroken.
    text += QStringLiteral("3) The set-up adds the PostScript printer on the port ''CPW2: (") + PdfPrinterName +
            QStringLiteral(")'', queue Tamberlyn_PDF_Writer; ''lpstat -p Tamberlyn_PDF_Writer'' shows it.") + crlf +
            QStringLiteral("4) Start Velmorin again.");
#endif
    return text;
}

} // namespace

void CheckPdfPrinter(Services& services, QWidget* owner)
{
    const QStringList names = services.printers->deviceNames();
    // The first exact match returns at once and no box appears; an empty device list always leads
    // to the box.
    for (const QString& name : names) {
        if (name == PdfPrinterName)
            return;
    }
    // Only an OK button and no icon: the box informs and asks nothing.
    MsgBox(*services.dialogs, owner, InstructionsText(services.programFolder), MsgButtons::Ok, MsgIcon::None);
}
