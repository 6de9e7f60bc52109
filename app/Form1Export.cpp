// "Start Exporting To PDF": the batch export run.
#include "app/Form1.h"

#include "app/ProgressBar.h"
#include "convert/ExportRun.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "filelist/FileListView.h"
#include "platform/Clock.h"
#include "platform/Printers.h"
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
    trap.step(110, [&] { SwitchDefaultPrinter(*s.automation, PdfPrinterName); });
    trap.step(112, [&] { m_runWordApp = CreateWordApp(*s.automation, *s.clock); });
    // Word could be created at the start, so a lost instance is replaced rather than handed to WordPad.
    const bool wordPath = m_runWordApp != nullptr;

    double limitSeconds = 120;
    trap.step(114, [&] { limitSeconds = DocumentTimeLimit(*s.settings); });
    const qsizetype bound = ListView1->count(); // a wide index: lists may hold more than 32767 entries
    QStringList withoutPdf;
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
        const QDateTime jobStart = QDateTime::currentDateTime();
        trap.step(122, [&] {
            WriteJobSettings(*s.registry, outputPath);
            hourglass();
        });
        trap.step(124, [&] { WaitSeconds(*s.clock, 0.5); });

        bool printed = true;
        bool sawJob = false;
        bool queueUnknown = false;
        auto printerIdle = [&] {
            try {
                const int pending = s.printers->pendingJobs(PdfPrinterName);
                sawJob = sawJob || pending > 0;
                return pending == 0;
            } catch (const AppError&) {
                queueUnknown = true; // the queue cannot be asked: nothing to wait for
                return true;
            }
        };
        if (wordPath && !m_runWordApp) {
            // The previous document lost its instance: this one gets a fresh one.
            trap.step(112, [&] { m_runWordApp = CreateWordApp(*s.automation, *s.clock); });
        }
        if (!m_runWordApp) {
            // A stand-in that failed or was ended has no job to wait for.
            printed = trap.step(126, [&] {
                hourglass();
                PrintWithWordPad(*s.registry, *s.shell, *s.clock, source, hourglass, limitSeconds);
            });
            // WordPad gives no handshake: wait until its job has left the printer or the PDF is there.
            trap.step(128, [&] {
                WaitUntil(*s.clock, limitSeconds, [&] {
                    return !printed || (printerIdle() && (queueUnknown || sawJob || PdfArrived(outputPath, jobStart)));
                });
            });
        } else {
            trap.step(126, [&] {
                hourglass();
                const PrintOutcome outcome = PrintWithWord(m_runWordApp, source, trap, 126, status, stepCounter,
                                                           *s.clock, limitSeconds);
                printed = !outcome.stepFailed && !outcome.rendererLost;
                if (outcome.rendererLost)
                    m_runWordApp.reset(); // ends the lost office
            });
            // The printer may still be writing this PDF (or not have seen the job yet): the next job's values
            // must wait for it.
            trap.step(128, [&] {
                WaitUntil(*s.clock, limitSeconds, [&] {
                    return printerIdle() && (queueUnknown || !printed || sawJob || PdfArrived(outputPath, jobStart));
                });
            });
        }
        hourglass();
        if (!printed || !PdfArrived(outputPath, jobStart))
            withoutPdf << source;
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
    trap.step(136, [&] {
        setMousePointer(Pointer::Default);
        ProgressBar1->setPercent(0);
        status.setStatusText(QStringLiteral("Progress Bar"));
    });
    trap.step(138, [&] { MsgBox(*s.dialogs, this, DoneMessage(withoutPdf, bound)); });
    IsExporting = false;
}
