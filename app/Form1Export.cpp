// "Start Exporting To PDF": the batch export run.
#include "app/Form1.h"

#include "app/ProgressBar.h"
#include "convert/ExportRun.h"
#include "convert/JobHandshake.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "filelist/FileListView.h"
#include "platform/Clock.h"
#include "platform/FileIdentity.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/MsgBox.h"
#include "util/Paths.h"
#include "util/Wait.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

/** The run's status display: the text inside the progress bar and a repaint of the window. */
class BarStatus final : public StatusDisplay
{
public:
    BarStatus(QWidget& window, ProgressBar& bar) : m_window(window), m_bar(bar) {}
    void setStatusText(const QString& text) override { m_bar.setBarText(text); }
    void refresh() override { m_window.repaint(); }

private:
    QWidget& m_window;
    ProgressBar& m_bar;
};

} // namespace

void Form1::PushButton2_Click()
{
    if (IsExporting)
        return;
    IsExporting = true;

    Services& s = m_services;
    ErrorTrap trap(*s.dialogs, s.settings, this, QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click "));
    BarStatus status(*this, *ProgressBar1);
    auto hourglass = [this] { setMousePointer(Pointer::Hourglass); };

    bool haveFiles = true;
    trap.step(102, [&] {
        haveFiles = ListView1->count() > 0;
        if (!haveFiles)
            MsgBox(*s.dialogs, this, QStringLiteral("No files added."));
    });
    if (!haveFiles) {
        IsExporting = false;
        return;
    }
    bool destinationOk = true;
    trap.step(104, [&] {
        destinationOk = FolderExists(Text1->text()) || Option2->isChecked();
        if (!destinationOk)
            MsgBox(*s.dialogs, this, QStringLiteral("Folder does not exist. Please select another folder."));
    });
    if (!destinationOk) {
        IsExporting = false;
        return;
    }

    trap.step(106, [&] {
        hourglass();
        ProgressBar1->setPercent(1);
        status.setStatusText(QStringLiteral("Processing..."));
        status.refresh();
        DoEvents();
    });
    QString savedDefaultPrinter;
    trap.step(108, [&] { savedDefaultPrinter = GetDefaultPrinter(*s.printers, *s.dialogs, this); });
    // From here on, closing the window gives the user's default back too.
    m_runSavedPrinter = savedDefaultPrinter;
    m_runSwitchedPrinter = true;
    m_runPrinterKeeper = s.printers->keepDefault(savedDefaultPrinter);
    // By queue name: two queues may share a description.
    trap.step(110, [&] { SwitchDefaultPrinter(*s.automation, PdfPrinterQueue); });
    trap.step(112, [&] { m_runWordApp = CreateWordApp(*s.automation, *s.clock); });
    // Word could be created at the start, so a lost instance is replaced rather than handed to WordPad.
    const bool wordPath = m_runWordApp != nullptr;

    double limitSeconds = 120;
    trap.step(114, [&] { limitSeconds = DocumentTimeLimit(*s.settings); });
    const qsizetype bound = ListView1->count(); // a wide index: lists may hold more than 32767 entries
    QList<FailedDocument> failed;
    std::int32_t stepCounter = 0;

    for (qsizetype i = 1; i <= bound; ++i) {
        QString source;
        // An entry that vanished during the run is skipped, not printed in the place of the previous one.
        if (!trap.step(116, [&] { source = ListView1->text(i); }))
            continue;
        trap.step(118, [&] {
            ProgressBar1->setPercent(double(i) / double(ListView1->count()) * 100.0);
            status.setStatusText(QStringLiteral("Processing: ") + FileNameOf(source));
            DoEvents();
            hourglass();
        });
        QString outputPath;
        trap.step(120, [&] {
            OutputOptions options;
            options.option1 = Option1->isChecked();
            options.option2 = Option2->isChecked();
            options.folder = Text1->text();
            outputPath = OutputPathFor(source, options);
        });
        // Never at the price of the document itself: a PDF in the list would be printed over its own file.
        if (PdfWouldReplaceSource(source, outputPath)) {
            failed << FailedDocument{source, QStringLiteral("its PDF would replace the document itself")};
            continue;
        }
        // What is at the output path before the job, and the newest job before the print: the document's PDF and
        // job are the ones that come after.
        JobHandshake handshake(*s.printers, *s.clock, PdfPrinterQueue, limitSeconds);
        handshake.begin();
        const FileIdentity pdfBefore = IdentifyFile(outputPath);
        trap.step(122, [&] {
            WriteJobSettings(*s.registry, outputPath);
            hourglass();
        });
        trap.step(124, [&] { WaitSeconds(*s.clock, 0.5); });

        QString officeFailure;
        Spooled spooled = Spooled::Yes;
        if (wordPath && !m_runWordApp) {
            // The previous document lost its instance: this one gets a fresh one.
            trap.step(112, [&] { m_runWordApp = CreateWordApp(*s.automation, *s.clock); });
        }
        if (!m_runWordApp) {
            // The stand-in returns once it has handed its job over; one that failed or was ended has none.
            if (!trap.step(126, [&] {
                    hourglass();
                    PrintWithWordPad(*s.registry, *s.shell, *s.clock, source, hourglass, limitSeconds,
                                     &officeFailure);
                })) {
                spooled = Spooled::No;
            } else {
                officeFailure.clear();
            }
        } else {
            trap.step(126, [&] {
                hourglass();
                const PrintOutcome outcome = PrintWithWord(m_runWordApp, source, trap, 126, status, stepCounter,
                                                           *s.clock, limitSeconds);
                officeFailure = outcome.reason;
                if (outcome.stepFailed)
                    spooled = Spooled::No;
                if (outcome.rendererLost)
                    m_runWordApp.reset(); // ends the lost office
            });
        }
        // The next job's values must wait until this document's job has ended.
        JobResult job;
        trap.step(128, [&] { job = handshake.wait(spooled); });
        hourglass();
        const QString failure = DocumentFailure(officeFailure, job, PdfNotNewReason(outputPath, pdfBefore));
        if (!failure.isEmpty())
            failed << FailedDocument{source, failure};
    }

    trap.step(130, [&] {
        DoEvents();
        status.setStatusText(QStringLiteral("Processing..."));
        status.refresh();
    });
    trap.step(132, [&] {
        if (m_runWordApp)
            QuitWordApp(m_runWordApp, *s.clock);
    });
    m_runWordApp.reset();
    trap.step(134, [&] { SwitchDefaultPrinter(*s.automation, savedDefaultPrinter); });
    m_runSwitchedPrinter = false;
    m_runPrinterKeeper.reset();
    trap.step(136, [&] {
        setMousePointer(Pointer::Default);
        ProgressBar1->setPercent(0);
        status.setStatusText(QStringLiteral("Progress Bar"));
    });
    trap.step(138, [&] {
        const QString report = RunReportPath();
        QString reportError;
        WriteRunReport(report, failed, bound, &reportError);
        MsgBox(*s.dialogs, this, DoneMessage(failed, bound, report, reportError));
    });
    IsExporting = false;
}
