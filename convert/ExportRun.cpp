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

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

const QString RunLocation = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
// Office starts that may fail in a row before the rest of the run does without the office.
constexpr int StartAttempts = 2;
// Documents in a row that the printing system may leave without an answer before the rest of the run fails at once.
constexpr int SilentAttempts = 2;
// What joining the parts of a split document may take.
constexpr double JoinLimitSeconds = 120.0;

} // namespace

/** The boxes of an unattended run: kept for its report instead of shown. */
class ExportRun::Unattended final : public Dialogs
{
public:
    Unattended(ExportObserver& observer, QStringList& errors) : m_observer(observer), m_errors(errors) {}

    MsgAnswer messageBox(QWidget*, const QString& text, const QString&, MsgButtons buttons, MsgIcon) override
    {
        keep(QString(), text.simplified());
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }

    /** A failed step of the run's error trap, while `document` was at work (empty: none). */
    void keepStep(const QString& document, int line, const QString& description)
    {
        keep(document, QStringLiteral("%1 (line %2)").arg(description.simplified()).arg(line));
    }

private:
    void keep(const QString& document, const QString& text)
    {
        const QString error = document.isEmpty() ? text : document + QStringLiteral(": ") + text;
        m_errors << error;
        m_observer.errorNotShown(error);
    }

    ExportObserver& m_observer;
    QStringList& m_errors;
};

/** The boxes of the lanes, shown from the thread of the run. */
class ExportRun::LaneDialogs final : public Dialogs
{
public:
    LaneDialogs(ExportRun& run, Dialogs& dialogs) : m_run(run), m_dialogs(dialogs) {}

    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        MsgAnswer answer = MsgAnswer::Ok;
        m_run.onRunThread([&] { answer = m_dialogs.messageBox(owner, text, caption, buttons, icon); });
        return answer;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }

private:
    ExportRun& m_run;
    Dialogs& m_dialogs;
};

/** One lane: its office, and what it counts. */
struct ExportRun::Lane
{
    AutomationObjectPtr wordApp;
    std::int32_t stepCounter = 0;
    int failedStarts = 0; // office starts that failed in a row
    QString startFailure; // why the last one failed
    int printed = 0;      // documents its office has had
    QString document;     // the document at work, named with its errors
};

/** A document that its office has printed, waiting for its proof. */
struct ExportRun::Printed
{
    DocumentResult result;
    double started = 0;
    QString jobName;
    QString officeFailure; // why the office did not print it; empty when it did
    Spooled spooled = Spooled::Yes;
    FileIdentity pdfBefore;
    std::unique_ptr<JobHandshake> handshake;
};

namespace {

/** The heartbeat of a lane among several: the client sees each document start and end instead. */
class NoStatus final : public StatusDisplay
{
public:
    void setStatusText(const QString&) override {}
    void refresh() override {}
};

} // namespace

ExportRun::ExportRun(Services& services, ExportObserver& observer, ExportSettings settings)
    : m_services(services), m_observer(observer), m_settings(std::move(settings)), m_dialogs(services.dialogs),
      m_registry(std::make_unique<LockedRegistry>(*services.registry))
{
}

ExportRun::~ExportRun()
{
    // A run left by an exception must not leave the office running or the PDF printer as the default.
    if ((m_mainLane && m_mainLane->wordApp) || m_switchedPrinter || m_steering)
        abandon();
}

void ExportRun::onRunThread(const std::function<void()>& work)
{
    if (!m_runThread || QThread::currentThread() == m_runThread->thread())
        work();
    else
        QMetaObject::invokeMethod(m_runThread, work, Qt::BlockingQueuedConnection);
}

RunOutcome ExportRun::run()
{
    RunOutcome outcome;
    outcome.reportPath = m_settings.reportPath.isEmpty() ? RunReportPath() : m_settings.reportPath;
    QObject runThread;
    m_runThread = &runThread;
    QStringList unshown;
    if (m_settings.unattended) {
        m_unattended = std::make_unique<Unattended>(m_observer, unshown);
        m_dialogs = m_unattended.get();
    }
    m_laneDialogs = std::make_unique<LaneDialogs>(*this, *m_dialogs);
    m_mainLane = std::make_unique<Lane>();
    Lane& lane = *m_mainLane;
    {
        std::lock_guard<std::mutex> guard(m_lanesLock);
        m_lanes << &lane;
    }
    ErrorTrap trap(*m_dialogs, m_services.settings, m_settings.owner, RunLocation);
    if (m_unattended)
        trap.setReporter([this, &lane](int line, const QString& description) {
            m_unattended->keepStep(lane.document, line, description);
        });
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
    BeginRunSteering(*m_registry, ThisProcessIdentity());
    m_steering = true;
    // Job IDs only grow: every job of this run comes after the newest now.
    try {
        m_shared.noteJob(s.printers->newestJobId());
    } catch (const AppError&) {
        // Each document then asks for itself, and says why it cannot.
    }

    if (m_settings.requireOffice) {
        // The office starts when the first document needs it: a run that only skips needs none.
        m_wordPath = true;
    } else {
        trap.step(112, [&] { lane.wordApp = CreateWordApp(*s.automation, *s.clock); });
        // Word could be created at the start, so a lost instance is replaced rather than handed to WordPad.
        m_wordPath = lane.wordApp != nullptr;
        m_officeStarted = m_wordPath;
    }

    trap.step(114, [&] {
        m_limitSeconds = m_settings.timeLimitSeconds > 0 ? m_settings.timeLimitSeconds : DocumentTimeLimit(*s.settings);
    });
    const qsizetype bound = m_observer.documentCount(); // a wide index: lists may hold more than 32767 entries
    outcome.total = bound;
    if ((m_settings.lanes > 1 || m_settings.overlapJobs) && bound > 1) {
        runLanes(bound, trap, outcome);
    } else {
        for (qsizetype i = 1; i <= bound && !m_interrupted && !m_noOffice; ++i)
            convertDocument(lane, i, trap, outcome);
    }
    lane.document.clear();

    trap.step(130, [&] {
        DoEvents();
        status.setStatusText(QStringLiteral("Processing..."));
        status.refresh();
    });
    trap.step(132, [&] {
        if (lane.wordApp && !m_interrupted)
            QuitWordApp(lane.wordApp, *s.clock);
    });
    endLane(lane);
    endSteering();
    trap.step(134, [&] { SwitchDefaultPrinter(*s.automation, m_savedPrinter); });
    m_switchedPrinter = false;
    m_printerKeeper.reset();
    trap.step(136, [&] {
        m_observer.setBusy(false);
        m_observer.setPercent(0);
        status.setStatusText(QStringLiteral("Progress Bar"));
    });
    // Lanes end their documents in any order; the report keeps the list's.
    std::stable_sort(outcome.documents.begin(), outcome.documents.end(),
                     [](const DocumentResult& a, const DocumentResult& b) { return a.index < b.index; });
    for (const DocumentResult& document : std::as_const(outcome.documents)) {
        if (document.status == DocumentResult::Status::Failed)
            outcome.failed << FailedDocument{document.source, document.reason};
    }
    trap.step(138, [&] { WriteRunReport(outcome.reportPath, outcome.failed, bound, &outcome.reportError, unshown); });
    outcome.unshownErrors = unshown;
    outcome.end = m_interrupted ? RunOutcome::End::Interrupted : RunOutcome::End::Finished;
    if (m_noOffice && !m_interrupted) {
        outcome.end = RunOutcome::End::NoOffice;
        outcome.officeProblem = m_noOfficeReason;
    }
    // "Open Folder" makes sense when every PDF went to one folder.
    QSet<QString> folders;
    for (const DocumentResult& document : std::as_const(outcome.documents)) {
        if (document.status != DocumentResult::Status::Failed)
            folders << QFileInfo(document.pdf).absolutePath();
    }
    if (folders.size() == 1)
        outcome.commonFolder = *folders.begin();
    m_runThread = nullptr;
    return outcome;
}

void ExportRun::runLanes(qsizetype bound, ErrorTrap& trap, RunOutcome& outcome)
{
    // The first lane is the run's own thread's; the others get threads of their own, each with its own office and
    // its own worker for the office's calls. Their boxes and their client calls come back to this thread.
    const int count = int(std::min<qsizetype>(m_settings.lanes, bound));
    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> running{count - 1};
    for (int k = 1; k < count; ++k) {
        lanes.push_back(std::make_unique<Lane>());
        Lane* lane = lanes.back().get();
        {
            std::lock_guard<std::mutex> guard(m_lanesLock);
            m_lanes << lane;
        }
        threads.push_back(std::unique_ptr<QThread>(QThread::create([this, lane, bound, &outcome, &running] {
            ErrorTrap laneTrap(*m_laneDialogs, m_services.settings, m_settings.owner, RunLocation);
            if (m_unattended) {
                laneTrap.setReporter([this, lane](int line, const QString& description) {
                    onRunThread([&] { m_unattended->keepStep(lane->document, line, description); });
                });
            }
            convertLaneDocuments(*lane, bound, laneTrap, outcome);
            lane->document.clear();
            if (lane->wordApp && !m_interrupted) {
                try {
                    QuitWordApp(lane->wordApp, *m_services.clock);
                } catch (const AppError&) {
                    // It is ended below all the same.
                }
            }
            endLane(*lane);
            --running;
            QCoreApplication::postEvent(m_runThread, new QEvent(QEvent::None)); // wakes the run's thread
        })));
        threads.back()->start();
    }
    convertLaneDocuments(*m_mainLane, bound, trap, outcome);
    // The other lanes' boxes and client calls are answered while they finish.
    while (running > 0)
        DoEventsWaiting(50);
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();
}

void ExportRun::convertDocument(Lane& lane, qsizetype index, ErrorTrap& trap, RunOutcome& outcome)
{
    if (const std::unique_ptr<Printed> printed = printDocument(lane, index, trap, outcome))
        proveDocument(lane, *printed, trap, outcome);
}

void ExportRun::convertLaneDocuments(Lane& lane, qsizetype bound, ErrorTrap& trap, RunOutcome& outcome)
{
    // While the printer writes one document's PDF, the lane's office already prints the next: one document a lane
    // is proven behind the one it prints.
    std::unique_ptr<Printed> behind;
    for (qsizetype i = m_next++; i <= bound && !m_interrupted && !m_noOffice; i = m_next++) {
        std::unique_ptr<Printed> printed = printDocument(lane, i, trap, outcome, &behind);
        if (behind)
            proveDocument(lane, *behind, trap, outcome);
        behind = std::move(printed);
    }
    if (behind)
        proveDocument(lane, *behind, trap, outcome);
}

void ExportRun::endLane(Lane& lane)
{
    if (lane.wordApp && m_interrupted)
        lane.wordApp->terminateServer();
    lane.wordApp.reset();
    std::lock_guard<std::mutex> guard(m_lanesLock);
    m_lanes.removeAll(&lane);
}

bool ExportRun::startOffice(Lane& lane, ErrorTrap& trap, DocumentResult& result)
{
    Services& s = m_services;
    if (m_settings.requireOffice && !m_officeStarted) {
        // Without any office there is nothing to convert with: the client says how to set it up.
        for (int attempt = 0; attempt < StartAttempts && !lane.wordApp && !m_interrupted; ++attempt) {
            try {
                lane.wordApp = CreateWordApp(*s.automation, *s.clock);
            } catch (const AppError& e) {
                lane.startFailure = e.description();
            }
        }
        if (lane.wordApp) {
            m_officeStarted = true;
            return true;
        }
        if (!m_officeStarted) {
            m_noOfficeReason = lane.startFailure;
            m_noOffice = true;
            return false;
        }
        lane.failedStarts = StartAttempts; // another lane has an office: this one's start failed
    }
    // A lost instance is replaced, unless starting keeps failing.
    if (lane.failedStarts < StartAttempts) {
        trap.step(112, [&] {
            try {
                lane.wordApp = CreateWordApp(*s.automation, *s.clock);
            } catch (const AppError& e) {
                lane.startFailure = e.description();
                throw;
            }
        });
        if (lane.wordApp) {
            lane.failedStarts = 0;
            return true;
        }
        ++lane.failedStarts;
    }
    result.status = DocumentResult::Status::Failed;
    result.reason = QStringLiteral("the word processor could not be started: ") + lane.startFailure;
    return false;
}

std::unique_ptr<ExportRun::Printed> ExportRun::printDocument(Lane& lane, qsizetype index, ErrorTrap& trap,
                                                             RunOutcome& outcome, std::unique_ptr<Printed>* behind)
{
    Services& s = m_services;
    RegistryStore& registry = *m_registry;
    NoStatus noStatus;
    StatusDisplay& status = m_settings.lanes > 1 ? static_cast<StatusDisplay&>(noStatus) : m_observer.status();
    DocumentResult result;
    result.index = index;
    const double started = s.clock->monotonicSeconds();
    const auto finish = [&](DocumentResult::Status state, const QString& reason) -> std::unique_ptr<Printed> {
        finishDocument(result, state, reason, started, outcome);
        return nullptr;
    };

    QString source;
    // An entry that vanished during the run is skipped, not printed in the place of the previous one.
    if (!trap.step(116, [&] { onRunThread([&] { source = m_observer.documentAt(index); }); }))
        return nullptr;
    result.source = source;
    lane.document = source;
    trap.step(118, [&] {
        onRunThread([&] {
            m_observer.setPercent(double(index) / double(m_observer.documentCount()) * 100.0);
            m_observer.status().setStatusText(QStringLiteral("Processing: ") + FileNameOf(source));
            DoEvents();
            m_observer.setBusy(true);
        });
    });
    QString outputPath;
    trap.step(120, [&] { onRunThread([&] { outputPath = m_observer.outputPathFor(index, source); }); });
    // No PDF of this run is overwritten by a later document of it.
    outputPath = m_shared.reservePdf(outputPath);
    result.pdf = outputPath;
    onRunThread([&] { m_observer.documentStarted(result); });
    if (outputPath.isEmpty())
        return finish(DocumentResult::Status::Failed, QStringLiteral("no path could be formed for its PDF"));
    // Never at the price of the document itself: a PDF in the list would be printed over its own file.
    if (PdfWouldReplaceSource(source, outputPath))
        return finish(DocumentResult::Status::Failed, QStringLiteral("its PDF would replace the document itself"));
    if (m_settings.skipUpToDate && PdfIsUpToDate(source, outputPath))
        return finish(DocumentResult::Status::Skipped, QStringLiteral("its PDF is newer than the document"));
    if (m_settings.makeFolders)
        QDir().mkpath(QFileInfo(outputPath).absolutePath());
    // A PDF that cannot be written is known now, without a round trip through the office.
    if (const QString problem = PdfFolderProblem(outputPath); !problem.isEmpty())
        return finish(DocumentResult::Status::Failed, problem);

    if (!JobNameCanCarry(FileNameOf(source)))
        return finish(DocumentResult::Status::Failed,
                      QStringLiteral("its file name holds a control character, which a print job's name cannot carry"));

    // A printing system that has not answered for two documents in a row is not asked again for every other one.
    if (m_silentInARow >= SilentAttempts)
        return finish(DocumentResult::Status::Failed,
                      QStringLiteral("the printer cannot be reached: ") + NoAnswerFromPrintingSystem);

    // A fresh office now and then keeps its memory from growing over a long batch.
    if (lane.wordApp && m_settings.freshOfficeAfter > 0 && lane.printed >= m_settings.freshOfficeAfter) {
        try {
            QuitWordApp(lane.wordApp, *s.clock);
        } catch (const AppError&) {
        }
        lane.wordApp.reset();
        lane.printed = 0;
    }
    if (m_wordPath && !lane.wordApp && !startOffice(lane, trap, result)) {
        if (m_noOffice) {
            m_shared.releasePdf(outputPath); // the run ends as NoOffice: this document is not reported
            return nullptr;
        }
        return finish(result.status, result.reason);
    }

    // One document of a job name at a time: the printer tells the run's jobs apart by their names.
    const QString jobName = FileNameOf(source);
    while (!m_shared.tryTakeName(jobName)) {
        // The lane's own document behind may hold the name: it is proven first, so that no lane waits holding one.
        if (behind && *behind) {
            proveDocument(lane, **behind, trap, outcome);
            behind->reset();
            continue;
        }
        DoEventsWaiting(JobPollMs); // the run's thread goes on answering the other lanes meanwhile
    }
    // The document's time starts once its office is ready. What is at the output path before the job, and the
    // newest job before the print: the document's PDF and jobs are the ones that come after.
    auto printed = std::make_unique<Printed>();
    printed->jobName = jobName;
    printed->handshake =
        std::make_unique<JobHandshake>(*s.printers, *s.clock, PdfPrinterQueue, m_limitSeconds, jobName);
    printed->handshake->begin(m_shared.jobFloor());
    printed->pdfBefore = IdentifyFile(outputPath);
    trap.step(122, [&] {
        // The one slot is the window's procedure; lanes at once would only overwrite each other's value in it.
        if (m_settings.lanes <= 1)
            WriteJobSettings(registry, outputPath);
        BindDocumentJobs(registry, jobName, outputPath);
        showBusy();
    });
    if (m_settings.waitBeforePrint)
        trap.step(124, [&] { WaitSeconds(*s.clock, 0.5); });

    QString& officeFailure = printed->officeFailure;
    Spooled& spooled = printed->spooled;
    const auto busy = [this] { showBusy(); };
    if (!lane.wordApp) {
        // The stand-in returns once it has handed its job over; one that failed or was ended has none.
        if (!trap.step(126, [&] {
                busy();
                PrintWithWordPad(registry, *s.shell, *s.clock, source, busy, m_limitSeconds, &officeFailure);
            })) {
            spooled = Spooled::No;
        } else {
            officeFailure.clear();
        }
    } else {
        ++lane.printed;
        trap.step(126, [&] {
            busy();
            const PrintOutcome outcomeOfPrint =
                PrintWithWord(lane.wordApp, source, trap, 126, status, lane.stepCounter, *s.clock, m_limitSeconds);
            officeFailure = outcomeOfPrint.reason;
            if (outcomeOfPrint.stepFailed)
                spooled = Spooled::No;
            if (outcomeOfPrint.rendererLost)
                lane.wordApp.reset(); // ends the lost office
        });
    }
    printed->result = result;
    printed->started = started;
    return printed;
}

void ExportRun::proveDocument(Lane& lane, Printed& printed, ErrorTrap& trap, RunOutcome& outcome)
{
    RegistryStore& registry = *m_registry;
    DocumentResult& result = printed.result;
    const QString& outputPath = result.pdf;
    const QString& jobName = printed.jobName;
    lane.document = result.source;
    const auto finish = [&](DocumentResult::Status state, const QString& reason) {
        finishDocument(result, state, reason, printed.started, outcome);
    };
    // The next job's values must wait until this document's jobs have ended.
    JobResult job;
    const bool silent = printed.officeFailure.contains(NoAnswerFromPrintingSystem);
    if (silent) {
        // The office found the printing system mute before it printed: there is no job to wait for.
        job.kind = JobResult::Kind::QueueUnreadable;
        job.reason = printed.officeFailure;
    } else {
        trap.step(128, [&] { job = printed.handshake->wait(printed.spooled, [this] { return bool(m_interrupted); }); });
    }
    if (job.lastJobId > 0)
        m_shared.noteJob(job.lastJobId);
    UnbindDocumentJobs(registry, jobName);
    m_shared.releaseName(jobName);
    showBusy();

    QString pdfFailure = PdfNotNewReason(outputPath, printed.pdfBefore);
    if (job.parts > 1) {
        if (job.kind == JobResult::Kind::Completed && pdfFailure.isEmpty()) {
            pdfFailure = joinParts(outputPath, job.parts);
        } else {
            // Some pages would be missing: no part of the document passes for the whole.
            RemoveParts(outputPath, job.parts);
            if (pdfFailure.isEmpty())
                QFile::remove(outputPath);
        }
    }
    QString failure = DocumentFailure(printed.officeFailure, job, pdfFailure);
    if (failure.contains(NoAnswerFromPrintingSystem))
        ++m_silentInARow;
    else
        m_silentInARow = 0;
    if (!failure.isEmpty() && m_interrupted)
        failure = QStringLiteral("the run was interrupted");
    if (!failure.isEmpty())
        return finish(DocumentResult::Status::Failed, failure);
    GivePdfOwnerMode(outputPath, result.source);
    finish(DocumentResult::Status::Converted, QString());
}

void ExportRun::showBusy()
{
    onRunThread([this] { m_observer.setBusy(true); });
}

void ExportRun::finishDocument(DocumentResult& result, DocumentResult::Status status, const QString& reason,
                               double started, RunOutcome& outcome)
{
    result.status = status;
    result.reason = reason;
    result.seconds = m_services.clock->monotonicSeconds() - started;
    if (result.status == DocumentResult::Status::Failed)
        m_shared.releasePdf(result.pdf);
    else
        m_shared.keepPdf(result.pdf);
    onRunThread([&] {
        outcome.documents << result;
        m_observer.documentFinished(result);
    });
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
    QString problem;
    try {
        const std::unique_ptr<ChildProcess> qpdf = m_services.shell->startWatchedProcess(argv);
        if (!WaitUntil(*m_services.clock, JoinLimitSeconds, [&] { return qpdf->hasEnded(); })) {
            qpdf->kill();
            problem = QStringLiteral("joining them took too long");
        } else if (qpdf->exitCode() != 0 && qpdf->exitCode() != 3) { // 3: done, with warnings
            const QString said = qpdf->errorOutput().simplified();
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
    RemoveParts(pdf, parts);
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
    EndRunSteering(*m_registry);
}

void ExportRun::interrupt()
{
    m_interrupted = true;
    // Calls blocked in the offices return at once.
    std::lock_guard<std::mutex> guard(m_lanesLock);
    for (Lane* lane : std::as_const(m_lanes)) {
        if (lane->wordApp)
            lane->wordApp->terminateServer();
    }
}

void ExportRun::abandon()
{
    // The hidden offices must not outlive us, even while a call is in them.
    interrupt();
    if (m_mainLane)
        m_mainLane->wordApp.reset();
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

QString StatusWord(DocumentResult::Status status)
{
    switch (status) {
    case DocumentResult::Status::Converted:
        return QStringLiteral("converted");
    case DocumentResult::Status::Skipped:
        return QStringLiteral("skipped");
    case DocumentResult::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}
