#include "convert/ExportRun.h"

#include "convert/JobBinding.h"
#include "convert/JobHandshake.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileIdentity.h"
#include "platform/Printers.h"
#include "platform/ProcessIdentity.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/Paths.h"
#include "util/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QString RunLocation = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
// Office starts that may fail in a row before the rest of the run does without the office.
constexpr int StartAttempts = 2;
// What joining the parts of a split document may take.
constexpr double JoinLimitSeconds = 120.0;

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

} // namespace

/** The boxes of an unattended run: kept for its report instead of shown. */
class ExportRun::Unattended final : public Dialogs
{
public:
    Unattended(ExportObserver& observer, QStringList& errors) : m_observer(observer), m_errors(errors) {}

    MsgAnswer messageBox(QWidget*, const QString& text, const QString&, MsgButtons buttons, MsgIcon) override
    {
        keep(oneLine(text));
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }

    /** A failed step of the run's error trap. */
    void keepStep(int line, const QString& description)
    {
        keep(QStringLiteral("%1 (line %2)").arg(oneLine(description)).arg(line));
    }

    QString document; // the document at work, named with its errors

private:
    void keep(const QString& text)
    {
        const QString error = document.isEmpty() ? text : document + QStringLiteral(": ") + text;
        m_errors << error;
        m_observer.errorNotShown(error);
    }

    ExportObserver& m_observer;
    QStringList& m_errors;
};

ExportRun::ExportRun(Services& services, ExportObserver& observer, ExportSettings settings)
    : m_services(services), m_observer(observer), m_settings(std::move(settings)), m_dialogs(services.dialogs)
{
}

ExportRun::~ExportRun()
{
    // A run left by an exception must not leave the office running or the PDF printer as the default.
    if (m_wordApp || m_switchedPrinter || m_steering)
        abandon();
}

RunOutcome ExportRun::run()
{
    RunOutcome outcome;
    outcome.reportPath = m_settings.reportPath.isEmpty() ? RunReportPath() : m_settings.reportPath;
    QStringList unshown;
    if (m_settings.unattended) {
        m_unattended = std::make_unique<Unattended>(m_observer, unshown);
        m_dialogs = m_unattended.get();
    }
    ErrorTrap trap(*m_dialogs, m_services.settings, m_settings.owner, RunLocation);
    if (m_unattended)
        trap.setReporter([this](int line, const QString& description) { m_unattended->keepStep(line, description); });
    Services& s = m_services;
    StatusDisplay& status = m_observer.status();

    bool haveFiles = true;
    trap.step(102, [&] {
        haveFiles = m_observer.documentCount() > 0;
        if (!haveFiles)
            m_observer.message(QStringLiteral("No files added."));
    });
    if (!haveFiles) {
        outcome.end = RunOutcome::End::NoFiles;
        return outcome;
    }
    bool destinationOk = true;
    trap.step(104, [&] {
        destinationOk = m_observer.destinationExists();
        if (!destinationOk)
            m_observer.message(QStringLiteral("Folder does not exist. Please select another folder."));
    });
    if (!destinationOk) {
        outcome.end = RunOutcome::End::NoFolder;
        return outcome;
    }

    trap.step(106, [&] {
        m_observer.setBusy(true);
        m_observer.setPercent(1);
        status.setStatusText(QStringLiteral("Processing..."));
        status.refresh();
        DoEvents();
    });
    trap.step(108, [&] { m_savedPrinter = GetDefaultPrinter(*s.printers, *m_dialogs, m_settings.owner); });
    // From here on, however the run ends, the user's default comes back.
    m_switchedPrinter = true;
    m_printerKeeper = s.printers->keepDefault(m_savedPrinter);
    // By queue name: two queues may share a description.
    trap.step(110, [&] { SwitchDefaultPrinter(*s.automation, PdfPrinterQueue); });
    // The printer takes this run's jobs by their names, and while the run lives nothing else by the one slot.
    BeginRunSteering(*s.registry, ThisProcessIdentity());
    m_steering = true;

    if (m_settings.requireOffice) {
        // The office starts when the first document needs it: a run that only skips needs none.
        m_wordPath = true;
    } else {
        trap.step(112, [&] { m_wordApp = CreateWordApp(*s.automation, *s.clock); });
        // Word could be created at the start, so a lost instance is replaced rather than handed to WordPad.
        m_wordPath = m_wordApp != nullptr;
    }

    trap.step(114, [&] {
        m_limitSeconds = m_settings.timeLimitSeconds > 0 ? m_settings.timeLimitSeconds : DocumentTimeLimit(*s.settings);
    });
    const qsizetype bound = m_observer.documentCount(); // a wide index: lists may hold more than 32767 entries
    outcome.total = bound;
    for (qsizetype i = 1; i <= bound && !m_interrupted && !m_noOffice; ++i)
        convertDocument(i, trap, outcome);
    if (m_unattended)
        m_unattended->document.clear();

    trap.step(130, [&] {
        DoEvents();
        status.setStatusText(QStringLiteral("Processing..."));
        status.refresh();
    });
    trap.step(132, [&] {
        if (m_wordApp && !m_interrupted)
            QuitWordApp(m_wordApp, *s.clock);
    });
    if (m_wordApp && m_interrupted)
        m_wordApp->terminateServer();
    m_wordApp.reset();
    endSteering();
    trap.step(134, [&] { SwitchDefaultPrinter(*s.automation, m_savedPrinter); });
    m_switchedPrinter = false;
    m_printerKeeper.reset();
    trap.step(136, [&] {
        m_observer.setBusy(false);
        m_observer.setPercent(0);
        status.setStatusText(QStringLiteral("Progress Bar"));
    });
    trap.step(138, [&] { WriteRunReport(outcome.reportPath, outcome.failed, bound, &outcome.reportError, unshown); });
    outcome.unshownErrors = unshown;
    outcome.end = m_interrupted ? RunOutcome::End::Interrupted : RunOutcome::End::Finished;
    if (m_noOffice && !m_interrupted) {
        outcome.end = RunOutcome::End::NoOffice;
        outcome.officeProblem = m_startFailure;
    }
    // "Open Folder" makes sense when every PDF went to one folder.
    QSet<QString> folders;
    for (const DocumentResult& document : outcome.documents) {
        if (document.status != DocumentResult::Status::Failed)
            folders << QFileInfo(document.pdf).absolutePath();
    }
    if (folders.size() == 1)
        outcome.commonFolder = *folders.begin();
    return outcome;
}

void ExportRun::convertDocument(qsizetype index, ErrorTrap& trap, RunOutcome& outcome)
{
    Services& s = m_services;
    StatusDisplay& status = m_observer.status();
    DocumentResult result;
    result.index = index;
    const double started = s.clock->monotonicSeconds();
    const auto finish = [&](DocumentResult::Status state, const QString& reason) {
        result.status = state;
        result.reason = reason;
        result.seconds = s.clock->monotonicSeconds() - started;
        finishDocument(result, outcome);
    };

    QString source;
    // An entry that vanished during the run is skipped, not printed in the place of the previous one.
    if (!trap.step(116, [&] { source = m_observer.documentAt(index); }))
        return;
    result.source = source;
    if (m_unattended)
        m_unattended->document = source;
    trap.step(118, [&] {
        m_observer.setPercent(double(index) / double(m_observer.documentCount()) * 100.0);
        status.setStatusText(QStringLiteral("Processing: ") + FileNameOf(source));
        DoEvents();
        m_observer.setBusy(true);
    });
    QString outputPath;
    trap.step(120, [&] { outputPath = m_observer.outputPathFor(index, source); });
    // No PDF of this run is overwritten by a later document of it.
    outputPath = UnclaimedPdfPath(outputPath, m_claimed);
    result.pdf = outputPath;
    m_observer.documentStarted(result);
    if (outputPath.isEmpty())
        return finish(DocumentResult::Status::Failed, QStringLiteral("no path could be formed for its PDF"));
    // Never at the price of the document itself: a PDF in the list would be printed over its own file.
    if (PdfWouldReplaceSource(source, outputPath))
        return finish(DocumentResult::Status::Failed, QStringLiteral("its PDF would replace the document itself"));
    if (m_settings.skipUpToDate && PdfIsUpToDate(source, outputPath)) {
        m_claimed << outputPath;
        return finish(DocumentResult::Status::Skipped, QStringLiteral("its PDF is newer than the document"));
    }
    if (m_settings.makeFolders)
        QDir().mkpath(QFileInfo(outputPath).absolutePath());
    // A PDF that cannot be written is known now, without a round trip through the office.
    if (const QString problem = PdfFolderProblem(outputPath); !problem.isEmpty())
        return finish(DocumentResult::Status::Failed, problem);

    if (m_wordPath && !m_wordApp && m_settings.requireOffice && !m_officeStarted) {
        // Without any office there is nothing to convert with: the client says how to set it up.
        for (int attempt = 0; attempt < StartAttempts && !m_wordApp && !m_interrupted; ++attempt) {
            try {
                m_wordApp = CreateWordApp(*s.automation, *s.clock);
            } catch (const AppError& e) {
                m_startFailure = e.description();
            }
        }
        if (!m_wordApp) {
            m_noOffice = true;
            return;
        }
    } else if (m_wordPath && !m_wordApp) {
        // The previous document lost its instance: this one gets a fresh one, unless starting keeps failing.
        if (m_failedStarts >= StartAttempts)
            return finish(DocumentResult::Status::Failed,
                          QStringLiteral("the word processor could not be started: ") + m_startFailure);
        trap.step(112, [&] {
            try {
                m_wordApp = CreateWordApp(*s.automation, *s.clock);
            } catch (const AppError& e) {
                m_startFailure = e.description();
                throw;
            }
        });
        if (!m_wordApp) {
            ++m_failedStarts;
            return finish(DocumentResult::Status::Failed,
                          QStringLiteral("the word processor could not be started: ") + m_startFailure);
        }
        m_failedStarts = 0;
    }
    m_officeStarted = m_officeStarted || m_wordApp;

    // The document's time starts once its office is ready. What is at the output path before the job, and the
    // newest job before the print: the document's PDF and jobs are the ones that come after.
    const QString jobName = FileNameOf(source);
    JobHandshake handshake(*s.printers, *s.clock, PdfPrinterQueue, m_limitSeconds, jobName);
    handshake.begin();
    const FileIdentity pdfBefore = IdentifyFile(outputPath);
    trap.step(122, [&] {
        WriteJobSettings(*s.registry, outputPath);
        BindDocumentJobs(*s.registry, jobName, outputPath);
        m_observer.setBusy(true);
    });
    if (m_settings.waitBeforePrint)
        trap.step(124, [&] { WaitSeconds(*s.clock, 0.5); });

    QString officeFailure;
    Spooled spooled = Spooled::Yes;
    const auto busy = [this] { m_observer.setBusy(true); };
    if (!m_wordApp) {
        // The stand-in returns once it has handed its job over; one that failed or was ended has none.
        if (!trap.step(126, [&] {
                busy();
                PrintWithWordPad(*s.registry, *s.shell, *s.clock, source, busy, m_limitSeconds, &officeFailure);
            })) {
            spooled = Spooled::No;
        } else {
            officeFailure.clear();
        }
    } else {
        trap.step(126, [&] {
            busy();
            const PrintOutcome printed =
                PrintWithWord(m_wordApp, source, trap, 126, status, m_stepCounter, *s.clock, m_limitSeconds);
            officeFailure = printed.reason;
            if (printed.stepFailed)
                spooled = Spooled::No;
            if (printed.rendererLost)
                m_wordApp.reset(); // ends the lost office
        });
    }
    // The next job's values must wait until this document's jobs have ended.
    JobResult job;
    trap.step(128, [&] { job = handshake.wait(spooled, [this] { return m_interrupted; }); });
    UnbindDocumentJobs(*s.registry, jobName);
    busy();

    QString pdfFailure = PdfNotNewReason(outputPath, pdfBefore);
    if (job.parts > 1) {
        if (job.kind == JobResult::Kind::Completed && pdfFailure.isEmpty()) {
            pdfFailure = joinParts(outputPath, job.parts);
        } else {
            // Some pages would be missing: no part of the document passes for the whole.
            for (int part = 1; part < job.parts; ++part)
                QFile::remove(PartPath(outputPath, part));
            if (pdfFailure.isEmpty())
                QFile::remove(outputPath);
        }
    }
    QString failure = DocumentFailure(officeFailure, job, pdfFailure);
    if (!failure.isEmpty() && m_interrupted)
        failure = QStringLiteral("the run was interrupted");
    if (!failure.isEmpty())
        return finish(DocumentResult::Status::Failed, failure);
    GivePdfOwnerMode(outputPath, source);
    m_claimed << outputPath;
    finish(DocumentResult::Status::Converted, QString());
}

void ExportRun::finishDocument(DocumentResult& result, RunOutcome& outcome)
{
    outcome.documents << result;
    if (result.status == DocumentResult::Status::Failed)
        outcome.failed << FailedDocument{result.source, result.reason};
    m_observer.documentFinished(result);
}

QString ExportRun::joinParts(const QString& pdf, int parts)
{
    // The office printed the pages of each orientation or size as a job of their own: one PDF of them all, its
    // pages taken over as they are, never drawn again.
    QStringList argv{QStringLiteral("qpdf"), QStringLiteral("--empty"), QStringLiteral("--pages"), pdf};
    for (int part = 1; part < parts; ++part)
        argv << PartPath(pdf, part);
    const QString joined = pdf + QStringLiteral(".joined");
    argv << QStringLiteral("--") << joined;
    const auto removeParts = [&] {
        for (int part = 1; part < parts; ++part)
            QFile::remove(PartPath(pdf, part));
    };
    QString problem;
    try {
        const std::unique_ptr<ChildProcess> qpdf = m_services.shell->startWatchedProcess(argv);
        if (!WaitUntil(*m_services.clock, JoinLimitSeconds, [&] { return qpdf->hasEnded(); })) {
            qpdf->kill();
            problem = QStringLiteral("joining them took too long");
        } else if (qpdf->exitCode() != 0 && qpdf->exitCode() != 3) { // 3: done, with warnings
            const QString said = oneLine(qpdf->errorOutput());
            problem = said.isEmpty() ? QStringLiteral("qpdf failed") : said;
        }
    } catch (const AppError& e) {
        problem = e.description();
    }
    std::error_code error;
    if (problem.isEmpty())
        std::filesystem::rename(QFile::encodeName(joined).toStdString(), QFile::encodeName(pdf).toStdString(), error);
    if (problem.isEmpty() && error)
        problem = QString::fromStdString(error.message());
    removeParts();
    if (problem.isEmpty())
        return {};
    // Half a document must not pass for the whole.
    QFile::remove(joined);
    QFile::remove(pdf);
    return QStringLiteral("its %1 parts could not be joined into one PDF: %2").arg(parts).arg(problem);
}

void ExportRun::endSteering()
{
    if (!m_steering)
        return;
    m_steering = false;
    EndRunSteering(*m_services.registry);
}

void ExportRun::interrupt()
{
    m_interrupted = true;
    // A call blocked in the office returns at once.
    if (m_wordApp)
        m_wordApp->terminateServer();
}

void ExportRun::abandon()
{
    // Its hidden office must not outlive us, even while a call is in it.
    if (m_wordApp)
        m_wordApp->terminateServer();
    m_wordApp.reset();
    endSteering();
    // Nor may the PDF printer stay the user's default: their next print would go to it.
    if (m_switchedPrinter) {
        m_switchedPrinter = false;
        try {
            SwitchDefaultPrinter(*m_services.automation, m_savedPrinter);
        } catch (const AppError&) {
            // Nobody is left to tell; the keeper tries from outside.
        }
        m_printerKeeper.reset();
    }
}
