#pragma once
// A simulated office and PDF printer for tests of the export run: jobs, their names and the printer's steering
// by the registry, as the real ones behave.

#include "convert/JobBinding.h"
#include "fakes/FakeServices.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

inline const QString JobKey = QStringLiteral("HKCU\\Software\\Tamberlyn PDF Writer");

/**
 * A spooler with the PDF printer's queue. A job printed while the PDF printer is the default goes to its queue,
 * shows up after `hiddenLooks` looks at the spooler (calls of jobsAfter), stays processing for `pollsPerJob` more
 * and then writes its PDF where the registry steers it at that moment, as the real printer reads it per job (by the
 * job's name while a run is marked, else by "OutputFile"); `faults` make the job of a PDF name go wrong. A job
 * printed elsewhere goes to another queue. A document named in `splits` comes as that many jobs, "a.rtf",
 * "a.rtf 1", ..., as the office splits a document whose pages change orientation.
 */
class SimPrinter final : public Printers
{
public:
    enum class Fault { Abort, KeepOld, WriteEmpty, WriteNotPdf, SendElsewhere, NeverEnd };

    explicit SimPrinter(MemoryRegistry& registry) : m_registry(registry) {}
    QStringList deviceNames() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return names;
    }
    QString defaultPrinter() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return current;
    }
    QString defaultDestination() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        calls << QStringLiteral("default");
        return current;
    }
    void setDefaultPrinter(const QString& name) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        calls << QStringLiteral("set:") + name;
        if (!name.isEmpty() && !queues.contains(name))
            throw AppError(440, QStringLiteral("Printer not found: %1").arg(name));
        current = name;
    }
    QString userName() override { return QStringLiteral("user1"); }
    int newestJobId() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_nextId - 1;
    }
    QList<PrintJob> jobsAfter(int afterId) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        QList<PrintJob> out;
        // Job IDs run on from FirstId, one a job.
        for (qsizetype i = std::max(0, afterId + 1 - FirstId); i < m_jobs.size(); ++i) {
            Job& job = m_jobs[i];
            if (job.hiddenLooks > 0) {
                --job.hiddenLooks;
                continue;
            }
            if (!job.job.isFinal() && --job.looksLeft <= 0)
                finish(job);
            out << job.job;
        }
        return out;
    }
    void cancelJob(const QString& queue, int id) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        cancelled << QStringLiteral("%1-%2").arg(queue).arg(id);
        for (Job& job : m_jobs) {
            if (job.job.id == id)
                job.job.state = PrintJob::State::Canceled;
        }
    }

    /** The office prints a document: one job, or several for a split one. */
    void print(const QString& name)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const int jobs = splits.value(name, 1);
        for (int part = 0; part < jobs; ++part)
            submit(part == 0 ? name : QStringLiteral("%1 %2").arg(name).arg(part));
    }

    void submit(const QString& name)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        Job job;
        job.job.id = m_nextId++;
        job.job.name = name;
        job.job.user = QStringLiteral("user1");
        job.job.queue = current == PdfQueue ? PdfQueue : QStringLiteral("Office_Laser");
        job.hiddenLooks = hiddenLooks;
        job.looksLeft = pollsPerJob;
        if (faults.value(QFileInfo(targetOf(name)).fileName()) == Fault::SendElsewhere)
            job.job.queue = QStringLiteral("Office_Laser");
        if (faults.value(QFileInfo(targetOf(name)).fileName()) == Fault::NeverEnd)
            job.looksLeft = 1 << 30;
        if (job.job.queue != PdfQueue)
            job.job.state = PrintJob::State::Completed; // printed on paper: no PDF
        m_jobs << job;
    }
    bool allEnded() const
    {
        return std::all_of(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return job.job.isFinal(); });
    }

    const QString PdfQueue = QStringLiteral("Tamberlyn_PDF_Writer");
    QStringList names{QStringLiteral("Office Laser"), QStringLiteral("Tamberlyn PDF Writer")};
    QStringList queues{QStringLiteral("Office_Laser"), QStringLiteral("Office_Laser/draft"), PdfQueue};
    QString current = QStringLiteral("Office_Laser");
    QStringList calls;
    QStringList written; // the "OutputFile" each job read
    QStringList cancelled;
    QHash<QString, Fault> faults; // by PDF file name
    QHash<QString, int> splits;   // jobs per document name
    int hiddenLooks = 0;
    int pollsPerJob = 0;

private:
    struct Job
    {
        PrintJob job;
        int hiddenLooks = 0;
        int looksLeft = 0;
    };

    /** Where the printer writes a job of this name now: by the run's binding while a run is marked, else by the
        one slot. */
    QString targetOf(const QString& name) const
    {
        std::lock_guard<std::recursive_mutex> guard(m_registry.lock);
        const QMap<QString, QString> values = m_registry.keys.value(JobKey);
        if (values.contains(QStringLiteral("Run"))) {
            const QMap<QString, QString> jobs = m_registry.keys.value(JobKey + QStringLiteral("\\Jobs"));
            if (jobs.contains(name))
                return jobs.value(name);
            for (auto it = jobs.begin(); it != jobs.end(); ++it) {
                if (const int part = JobPartOf(name, it.key()); part > 0)
                    return PartPath(it.value(), part);
            }
            return QStringLiteral("~/PDF/") + name;
        }
        return values.value(QStringLiteral("BypassSaveAs")) == QLatin1String("1")
                   ? values.value(QStringLiteral("OutputFile"))
                   : QStringLiteral("~/PDF/") + name;
    }

    void finish(Job& job)
    {
        const QString path = targetOf(job.job.name);
        written << path;
        job.job.state = PrintJob::State::Completed;
        QFile pdf(path);
        const auto fault = faults.constFind(QFileInfo(path).fileName());
        if (fault == faults.constEnd()) {
            QFile::remove(path); // a new file, as the printer's rename makes it
            if (pdf.open(QIODevice::WriteOnly))
                pdf.write("%PDF-1.4\n% " + job.job.name.toUtf8() + '\n'); // which job wrote it
            return;
        }
        switch (*fault) {
        case Fault::Abort:
            job.job.state = PrintJob::State::Aborted;
            job.job.message = QStringLiteral("The folder for the PDF does not exist");
            return;
        case Fault::KeepOld:
            return;
        case Fault::WriteEmpty:
            pdf.open(QIODevice::WriteOnly);
            return;
        case Fault::WriteNotPdf:
            if (pdf.open(QIODevice::WriteOnly))
                pdf.write("<html>");
            return;
        default:
            return;
        }
    }

    static constexpr int FirstId = 100;
    mutable std::recursive_mutex m_lock; // lanes look and offices print at once
    MemoryRegistry& m_registry;
    QList<Job> m_jobs;
    int m_nextId = FirstId;
};

class FakeNetwork final : public AutomationObject
{
public:
    explicit FakeNetwork(Printers& printers) : m_printers(printers) {}
    Variant get(const QString& member) override { throw AppError(438, member); }
    Variant call(const QString& member, const QVector<Variant>& args) override
    {
        if (member != QLatin1String("SetDefaultPrinter"))
            throw AppError(438, member);
        m_printers.setDefaultPrinter(std::get<QString>(args.value(0)));
        return {};
    }

private:
    Printers& m_printers;
};

/** Word as the run sees it; the log is shared by every instance. */
struct WordScript
{
    QStringList log;
    QStringList failOpen;   // file names that cannot be opened
    QString dieOn;          // file name whose status read fails (the office died)
    int printingPasses = 0; // status reads answering 1 before 0
    std::function<void(const QString&)> onOpen;
    int created = 0;
    QString hangOn;               // file name whose call to `hangIn` never returns until the office is ended
    QString hangIn;               // "Open", "PrintOut" or "BackgroundPrintingStatus"
    std::function<void()> onHang; // runs on the calling (worker) thread as the call hangs
    std::atomic<int> terminations{0};
    std::mutex lock; // lanes' offices write the log at once

    void note(const QString& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        log << line;
    }
};

class FakeWord final : public AutomationObject, public std::enable_shared_from_this<FakeWord>
{
public:
    FakeWord(WordScript& script, SimPrinter& printer) : m_script(script), m_printer(printer)
    {
        std::lock_guard<std::mutex> guard(script.lock);
        ++script.created;
    }
    Variant get(const QString& member) override
    {
        if (member == QLatin1String("Documents") || member == QLatin1String("ActiveDocument"))
            return AutomationObjectPtr(shared_from_this());
        if (member == QLatin1String("BackgroundPrintingStatus")) {
            hangIf(member);
            if (m_dead)
                throw AppError(ServerGoneError, QStringLiteral("The office has ended"));
            m_script.note(QStringLiteral("printing?"));
            return std::int32_t(m_passes-- > 0 ? 1 : 0);
        }
        if (member == QLatin1String("BackgroundSavingStatus"))
            return std::int32_t(0);
        throw AppError(438, member);
    }
    Variant call(const QString& member, const QVector<Variant>& args) override
    {
        if (m_dead)
            throw AppError(ServerGoneError, QStringLiteral("The office has ended"));
        if (member == QLatin1String("Open")) {
            const QString path = std::get<QString>(args.value(0));
            m_script.note(QStringLiteral("open:") + path);
            if (m_script.onOpen)
                m_script.onOpen(path);
            m_current = QFileInfo(path).fileName();
            hangIf(member);
            m_open = !m_script.failOpen.contains(QFileInfo(path).fileName());
            if (!m_open)
                throw AppError(440, QStringLiteral("cannot open %1").arg(path));
            if (QFileInfo(path).fileName() == m_script.dieOn)
                m_dead = true;
            m_passes = m_script.printingPasses;
            return AutomationObjectPtr(shared_from_this());
        }
        if (member == QLatin1String("PrintOut")) {
            if (!m_open)
                throw AppError(4248, QStringLiteral("This command is not available because no document is open."));
            m_script.note(QStringLiteral("print"));
            hangIf(member);
            m_printer.print(m_current);
            return {};
        }
        if (member == QLatin1String("Close")) {
            m_script.note(QStringLiteral("close"));
            m_open = false;
            return {};
        }
        if (member == QLatin1String("quit")) {
            m_script.note(QStringLiteral("quit"));
            return {};
        }
        throw AppError(438, member);
    }

    void terminateServer() override
    {
        ++m_script.terminations;
        m_dead = true;
        std::lock_guard<std::mutex> guard(m_lock);
        m_terminated = true;
        m_ended.notify_all();
    }

private:
    void hangIf(const QString& member)
    {
        if (m_current != m_script.hangOn || member != m_script.hangIn)
            return;
        if (m_script.onHang)
            m_script.onHang();
        std::unique_lock<std::mutex> guard(m_lock);
        m_ended.wait(guard, [this] { return m_terminated; });
        m_dead = true;
        throw AppError(ServerGoneError, QStringLiteral("The office has ended"));
    }

    WordScript& m_script;
    SimPrinter& m_printer;
    bool m_open = false;
    std::atomic<bool> m_dead{false}; // a terminated office fails every later call
    int m_passes = 0;
    QString m_current;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_terminated = false;
};
