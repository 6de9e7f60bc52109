// Times the office behind "Word.Application": start-up and quit, and seconds per document (open + print until
// spooled + close) on the given RTF files, beside one `soffice --headless --convert-to pdf` over the same files;
// the cost of handing each office call to the worker thread; and how long the window's events wait while the office
// lays out and prints a 300-page document, through PrintWithWord and, for comparison, with the calls made on the
// window's thread. Prints to the default printer; each job's PDF goes into a temporary folder.
// Run: build/bin/bench_office [FILE...]   (default: the office test documents)
#include "convert/AutomationWorker.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "platform/Dialogs.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/office/WordApplication.h"
#include "registry/FileRegistryStore.h"
#include "util/ErrorTrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Number of times the office is started and quit to average its start-up cost.
constexpr int StartRounds = 3;

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// Opens the file and prints it, then polls every 10 ms until BackgroundPrintingStatus is no longer
// above zero, and then closes the active document. The optional between callback runs once after
// opening and again at each poll, which lets a caller keep the window's events moving.
void printOne(WordApplication& word, const QString& file, const std::function<void()>& between = {})
{
    variantToObject(word.get(QStringLiteral("Documents")))->call(QStringLiteral("Open"), {file, Variant(), true});
    if (between)
        between();
    word.call(QStringLiteral("PrintOut"), {true});
    while (variantToInt(word.get(QStringLiteral("BackgroundPrintingStatus"))) > 0) {
        if (between)
            between();
        QThread::msleep(10);
    }
    variantToObject(word.get(QStringLiteral("ActiveDocument")))->call(QStringLiteral("Close"), {std::int32_t(0)});
}

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes the values by copy because it sorts them. A quantile q picks the element at floor(q·n),
// capped at the last one: for 20 000 values the median is element 10 000 and p99 is element 19
// 800.
void printSpread(const char* what, std::vector<double> values, const char* unit)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * values.size()))]; };
    std::printf("%s: n %zu, mean %.1f %s, median %.1f, p99 %.1f, max %.1f %s\n", what, values.size(),
                sum / values.size(), unit, at(0.5), at(0.99), values.back(), unit);
}

// Hand-off cost: the same call made directly and through the worker (the window's thread waits for it).
void benchHandOff(SystemClock& clock, const std::shared_ptr<WordApplication>& word)
{
    // Each round times the direct read and the worker read back to back, so both see the same
    // office state and system load.
    constexpr int Rounds = 20000;
    std::vector<double> direct;
    std::vector<double> worker;
    const QString member = QStringLiteral("BackgroundSavingStatus");
    for (int i = 0; i < Rounds; ++i) {
        auto t = Clock::now();
        word->get(member);
        direct.push_back(micros(Clock::now() - t));
        t = Clock::now();
        // The deadline passed is 60 s after the clock's current monotonic time.
        GetOnWorker(word, member, clock, clock.monotonicSeconds() + 60);
        worker.push_back(micros(Clock::now() - t));
    }
    printSpread("status read, direct", direct, "us");
    printSpread("status read through the worker", worker, "us");
    std::vector<double> empty;
    for (int i = 0; i < Rounds; ++i) {
        const auto t = Clock::now();
        // A call that does nothing, so its time is only the hand-off to the worker thread and the
        // wait for its result.
        RunOnAutomationWorker([] { return Variant(); }, clock, clock.monotonicSeconds() + 60);
        empty.push_back(micros(Clock::now() - t));
    }
    printSpread("empty call through the worker (the hand-off alone)", empty, "us");
}

// Writes an RTF with the given number of chapters, each a bold heading followed by nine
// paragraphs. Returns the path, or an empty string when the file cannot be opened.
QString writeLongRtf(const QString& path, int pages)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The header has one font table entry, Times New Roman, at \fs22; RTF counts this size in
    // half-points, so it is 11 pt.
    f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs22\n");
    for (int page = 1; page <= pages; ++page) {
        f.write(QStringLiteral("{\\b Chapter %1}\\par\n").arg(page).toLatin1());
        for (int para = 0; para < 9; ++para) {
            f.write("Lanternwick quarterly figures, section ");
            f.write(QByteArray::number(para));
            f.write(": the ledgers of the northern warehouses were reconciled against the shipping manifests, and "
                    "every discrepancy above the agreed tolerance was traced to its invoice and its carrier. "
                    "{\\i Remarks} follow in the appendix.\\par\n");
        }
        // A page break goes between chapters only, so 300 chapters give 299 breaks.
        if (page < pages)
            f.write("\\page\n");
    }
    f.write("}\n");
    return path;
}

// Answers every message box with Ok after echoing its text to stderr, and gives empty results for
// the input, file and folder dialogs.
class NoDialogs final : public Dialogs
{
public:
    MsgAnswer messageBox(QWidget*, const QString& text, const QString&, MsgButtons, MsgIcon) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// Status updates from PrintWithWord are dropped.
class NoStatus final : public StatusDisplay
{
public:
    void setStatusText(const QString&) override {}
    void refresh() override {}
};

// Posts an event every 10 ms from another thread, as input would arrive, and records how long each waited until the
// window's thread handled it.
class InputProbe final : public QObject
{
public:
    // A user event that carries the moment it was posted.
    struct Stamped : QEvent
    {
        explicit Stamped(Clock::time_point t) : QEvent(QEvent::User), sent(t) {}
        Clock::time_point sent;
    };

    // Clears earlier delays and the stop flag before the thread starts, so one probe can be reused
    // for the second measurement.
    void start()
    {
        delays.clear();
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // postEvent may be called from any thread. The event queues for the probe's thread
                // and is handled only when that thread processes events.
                QCoreApplication::postEvent(this, new Stamped(Clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // Joins the posting thread, then delivers the events still queued so that every posted event
    // is counted.
    void stop()
    {
        m_stop = true;
        m_thread.join();
        QCoreApplication::processEvents();
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Delay in milliseconds between posting and handling.
        delays.push_back(micros(Clock::now() - static_cast<Stamped*>(e)->sent) / 1000.0);
        return true;
    }

    std::vector<double> delays;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void reportLatency(const char* how, const std::vector<double>& delays, double seconds)
{
    // Counts events that waited longer than 100 ms.
    const auto late = std::count_if(delays.begin(), delays.end(), [](double d) { return d > 100.0; });
    printSpread(how, delays, "ms");
    std::printf("  document took %.1f s; events waiting over 100 ms: %lld\n", seconds, qlonglong(late));
}

// The window's event latency while the office opens, lays out, prints and closes a long document.
void benchLatency(SystemClock& clock, FileRegistryStore& registry, const QString& longDoc, const QTemporaryDir& out)
{
    InputProbe probe;
    NoDialogs dialogs;
    ErrorTrap trap(dialogs, nullptr, nullptr, QStringLiteral("bench "));
    NoStatus status;
    std::int32_t counter = 0;

    auto word = WordApplication::create();
    // Each job gets its own output file, written into the settings before the print starts.
    WriteJobSettings(registry, out.filePath(QStringLiteral("long-worker.pdf")));
    probe.start();
    QElapsedTimer t;
    t.start();
    const PrintOutcome outcome = PrintWithWord(word, longDoc, trap, 100, status, counter, clock, 600);
    const double viaWorker = seconds(t);
    probe.stop();
    // A failed document is reported, but the delays gathered are still printed.
    if (outcome.stepFailed)
        std::printf("  (the document failed: %s)\n", qPrintable(outcome.reason));
    reportLatency("event delay, 300 pages through PrintWithWord", probe.delays, viaWorker);

    // The same calls on the window's thread, as they were made before.
    WriteJobSettings(registry, out.filePath(QStringLiteral("long-direct.pdf")));
    probe.start();
    t.restart();
    // The same instance prints again, now straight from this thread. Events are pumped only after
    // opening and at each status poll, so the probe sees how long each office call holds the
    // thread.
    printOne(*word, longDoc, [] { QCoreApplication::processEvents(); });
    const double direct = seconds(t);
    probe.stop();
    reportLatency("event delay, 300 pages with the calls on the window's thread", probe.delays, direct);
    // Quits the instance created in this function; main quit its own instance before calling here.
    QuitWordApp(word, clock);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Files come from the arguments; with none, every .rtf file in the office test data folder is
    // used.
    QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        const QDir data(QStringLiteral(VELMORIN_SOURCE_DIR "/tests/data/office"));
        for (const QString& name : data.entryList({QStringLiteral("*.rtf")}, QDir::Files))
            files << data.filePath(name);
    }
    // One temporary folder receives every PDF, including the converter's output under "converted".
    QTemporaryDir out;
    FileRegistryStore registry;
    try {
        double total = 0;
        for (int i = 0; i < StartRounds; ++i) {
            QElapsedTimer t;
            t.start();
            auto word = WordApplication::create();
            // Start time is taken at creation; quit time is the rest of the round.
            const double started = seconds(t);
            word->call(QStringLiteral("quit"), {});
            std::printf("office start %.2f s, quit %.2f s\n", started, seconds(t) - started);
            total += seconds(t);
        }
        std::printf("office start + quit, mean of %d: %.2f s\n", StartRounds, total / StartRounds);

        // A single instance serves all the documents and the hand-off benchmark, and is then quit.
        auto word = WordApplication::create();
        QElapsedTimer all;
        all.start();
        for (const QString& file : std::as_const(files)) {
            // Each output PDF is named after the input file's complete base name.
            WriteJobSettings(registry, out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf")));
            QElapsedTimer t;
            t.start();
            printOne(*word, file);
            std::printf("%-40s open + print + close %.2f s\n", qPrintable(QFileInfo(file).fileName()), seconds(t));
        }
        // The mean covers the whole loop, including the settings writes and the console output.
        std::printf("per document through Word.Application: %.2f s\n", seconds(all) / files.size());
        SystemClock clock;
        benchHandOff(clock, word);
        word->call(QStringLiteral("quit"), {});
        benchLatency(clock, registry, writeLongRtf(out.filePath(QStringLiteral("long report.rtf")), 300), out);
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_office: %s\n", qPrintable(e.description()));
        return 1;
    }

    QTemporaryDir profile;
    QProcess convert;
    // A fresh profile folder, given as a file URL, keeps the converter from sharing or changing a
    // user profile.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     out.filePath(QStringLiteral("converted"))};
    args += files;
    QElapsedTimer t;
    t.start();
    convert.start(QStringLiteral("soffice"), args);
    // Waits with no time limit; the converter handles all the files in one process.
    convert.waitForFinished(-1);
    // The per-file figure divides the total, the converter's start-up included, by the file count.
    std::printf("soffice --convert-to pdf, %lld files in one process: %.2f s (%.2f s per file, start included)\n",
                qlonglong(files.size()), seconds(t), seconds(t) / files.size());
    return 0;
}
