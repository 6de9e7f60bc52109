#pragma once

#include "convert/DocumentPdf.h"
#include "convert/RunLanes.h"
#include "convert/RunReport.h"
#include "platform/Automation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DefaultPrinterKeeper;
class Dialogs;
class ErrorTrap;
class StatusDisplay;
class QObject;
class QWidget;
struct Services;

/** How one document of a run ended. */
struct DocumentResult
{
    enum class Status { Converted, Failed, Skipped };
    qsizetype index = 0; // its place in the list, from 1
    QString source;
    QString pdf; // where its PDF went, or was to go
    Status status = Status::Failed;
    QString reason;     // why it failed or was skipped; empty when converted
    double seconds = 0; // from its start to its end
};

/** "converted", "failed" or "skipped": the status as reports and progress lines name it. */
QString StatusWord(DocumentResult::Status status);

/**
 * The client of a run (the window, the command line): where the documents come from, where the PDFs go, and where
 * the run shows how it goes. Every call comes on the thread that runs the run.
 */
class ExportObserver
{
public:
    virtual ~ExportObserver() = default;

    /** How many documents there are now; the run takes its bound once and reads this again for the percentage. */
    virtual qsizetype documentCount() = 0;
    /** The document at `index` (from 1) as the run reaches it. Throws AppError when it is no longer there. */
    virtual QString documentAt(qsizetype index) = 0;
    /** Whether the PDFs have a place to go; false ends the run before it starts. */
    virtual bool destinationExists() = 0;
    /** Where the PDF of document `index` goes, formed afresh for each document. Throws AppError on failure. */
    virtual QString outputPathFor(qsizetype index, const QString& source) = 0;

    /** The run's status text and repaint, through which the renderers show their heartbeat too. */
    virtual StatusDisplay& status() = 0;
    /** The busy pointer, set at the run's points; false when the run is over. */
    virtual void setBusy(bool busy) { Q_UNUSED(busy); }
    /** The percentage of the run, from 0 to 100. */
    virtual void setPercent(double percent) { Q_UNUSED(percent); }
    /** A message that ends the run before it starts ("No files added.", "Folder does not exist. ..."). */
    virtual void message(const QString& text) = 0;

    /** A document's turn has come (its PDF path is known). */
    virtual void documentStarted(const DocumentResult& document) { Q_UNUSED(document); }
    /** A document is done: converted, failed or skipped. */
    virtual void documentFinished(const DocumentResult& result) { Q_UNUSED(result); }
    /** An error that an attended run shows in a box; an unattended run hands it here instead. */
    virtual void errorNotShown(const QString& text) { Q_UNUSED(text); }
};

/** What a client asks of a run beyond the window's own procedure. */
struct ExportSettings
{
    /** No box during the run: the error trap's steps go into the report and the final box. */
    bool unattended = false;
    /** The window's fixed wait before each print (the command line relies on the job handshake alone). */
    bool waitBeforePrint = true;
    /** Skip a document whose PDF exists and is newer than the document. */
    bool skipUpToDate = false;
    /** Create a PDF's folder when it is missing. */
    bool makeFolders = false;
    /** No stand-in: the office starts when the first document needs it, and a run whose office cannot be
        started at all ends as NoOffice (the command line). */
    bool requireOffice = false;
    /** Seconds a document may take; 0 takes the setting "DocumentTimeLimit". */
    double timeLimitSeconds = 0;
    /** Documents converted at once, each lane with an office of its own. With one lane the run keeps the window's
        procedure exactly (the one "OutputFile" slot included); with more the printer takes each job by its name. */
    int lanes = 1;
    /** A lane's office prints the next document while the printer still writes the PDF of the one before (the
        command line); otherwise each document's jobs end before the next one begins, as the window's procedure has
        it. Several lanes always overlap. */
    bool overlapJobs = false;
    /** A lane's office is replaced by a fresh one after this many documents (0: never), so that the office's memory
        does not grow over a long batch. */
    int freshOfficeAfter = 0;
    /** Where the run's report goes; empty: RunReportPath(). */
    QString reportPath;
    /** The window that owns the run's boxes (none for the command line). */
    QWidget* owner = nullptr;
};

/** How a run ended, and what it did. */
struct RunOutcome
{
    enum class End {
        NoFiles,     // nothing in the list ("No files added.")
        NoFolder,    // the output folder does not exist
        Finished,    // every document had its turn
        Interrupted, // interrupt() ended it early
        NoOffice,    // requireOffice, and the office could not be started
    };
    End end = End::Finished;
    qsizetype total = 0;             // the bound taken when the loop began
    QList<DocumentResult> documents; // every document that had its turn, in order
    QList<FailedDocument> failed;
    QStringList unshownErrors; // the boxes an unattended run did not show
    QString reportPath;
    QString reportError;   // why the report could not be written; empty when it was
    QString officeProblem; // NoOffice: why the office could not be started
    /** The one folder that every PDF of the run went to, when there is one. */
    QString commonFolder;
};

/**
 * The batch export run, one engine for the window and the command line: for each document in list order it forms
 * the PDF path, steers the PDF printer to it, has the office print the document and proves the PDF by its job and
 * its file. The default printer is the PDF printer for the length of the run and comes back afterwards, whatever
 * happens. Runs on the thread that calls run(), delivering that thread's events while it waits.
 */
class ExportRun final
{
public:
    ExportRun(Services& services, ExportObserver& observer, ExportSettings settings = {});
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    /** The whole run, from the test for documents to the report. The final box is the client's. */
    RunOutcome run();

    /** Ends the run soon (a termination signal): the office is ended at once, the document at work fails as
        interrupted, and the run goes straight to its closing steps (default printer, report). */
    void interrupt();
    /** Whether interrupt() was called. */
    bool interrupted() const { return m_interrupted; }

    /** The process is ending in the middle of the run (the window is closing): ends the office at once and gives
        the default printer back; the run does not go on. Never throws. */
    void abandon();

private:
    class Unattended;
    class LaneDialogs;
    struct Lane;

    void runLanes(qsizetype bound, ErrorTrap& trap, RunOutcome& outcome);
    struct Printed;

    /** One document: printed, then proven by its jobs and its PDF. */
    void convertDocument(Lane& lane, qsizetype index, ErrorTrap& trap, RunOutcome& outcome);
    /** A lane's documents, each proven while the lane's office prints the next. */
    void convertLaneDocuments(Lane& lane, qsizetype bound, ErrorTrap& trap, RunOutcome& outcome);
    /** The document up to its print; nothing when it is done with already (skipped, or failed before printing).
        `behind`, the lane's document still to be proven, is proven first when it holds the job name needed. */
    std::unique_ptr<Printed> printDocument(Lane& lane, qsizetype index, ErrorTrap& trap, RunOutcome& outcome,
                                           std::unique_ptr<Printed>* behind = nullptr);
    /** Waits for the printed document's jobs and proves its PDF. */
    void proveDocument(Lane& lane, Printed& printed, ErrorTrap& trap, RunOutcome& outcome);
    bool startOffice(Lane& lane, ErrorTrap& trap, DocumentResult& result);
    /** Ends a document started at `started` (monotonic seconds) with its status and reason, and tells the client. */
    void finishDocument(DocumentResult& result, DocumentResult::Status status, const QString& reason, double started,
                        RunOutcome& outcome);
    /** Tells the client, from the run's thread, that the run is at work. */
    void showBusy();
    void endLane(Lane& lane);
    QString joinParts(const QString& pdf, int parts);
    void endSteering();
    /** Runs `work` on the thread of run(): every call of the client and every box comes from there. */
    void onRunThread(const std::function<void()>& work);

    Services& m_services;
    ExportObserver& m_observer;
    ExportSettings m_settings;
    std::unique_ptr<Unattended> m_unattended;
    std::unique_ptr<LaneDialogs> m_laneDialogs;
    Dialogs* m_dialogs = nullptr; // where the run's boxes go
    std::unique_ptr<LockedRegistry> m_registry;
    RunLanes m_shared;
    QObject* m_runThread = nullptr; // a QObject living on the thread of run()

    double m_limitSeconds = 120;
    bool m_wordPath = false;                  // the office could be started at the run's start
    std::atomic<bool> m_officeStarted{false}; // an office of this run has started
    std::atomic<bool> m_noOffice{false};      // requireOffice, and no office could be started
    QString m_noOfficeReason;
    std::atomic<qsizetype> m_next{1};   // the next document a lane takes
    std::atomic<int> m_silentInARow{0}; // documents in a row the printing system gave no answer for

    std::mutex m_lanesLock; // the lanes at work, for interrupt() and abandon()
    QList<Lane*> m_lanes;
    std::unique_ptr<Lane> m_mainLane;

    QString m_savedPrinter;
    bool m_switchedPrinter = false;
    bool m_steering = false;
    std::unique_ptr<DefaultPrinterKeeper> m_printerKeeper;
    std::atomic<bool> m_interrupted{false};
};
