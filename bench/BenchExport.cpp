// Converts the given RTF files through Velmorin's export run — the real window, office, queue and printer, with
// the message boxes answered by the program itself — and prints the wall time, the run's own CPU time, and the
// fixed waits the run contains.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_export OUTDIR FILE...
//
// With --notice JOBS it prints one-page jobs straight to the PDF printer and measures, for each, the time from
// the job's end in the queue (seen by a second connection that looks every millisecond) to the run's printer
// wait noticing it.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_export --notice 20
#include "app/Form1.h"
#include "convert/JobHandshake.h"
#include "convert/PrinterSteering.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/cups/CupsPrinters.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* const Page = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                         "/Times-Roman findfont 12 scalefont setfont\n"
                         "72 760 moveto (Velmorin benchmark page: the printer handshake.) show\nshowpage\n%%EOF\n";

int measureNotice(int jobs)
{
    LinuxServices real(QCoreApplication::applicationDirPath());
    Services& s = real.services();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.ps"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(Page) < 0)
        return 1;
    file.close();
    QList<double> delays;
    int failed = 0;
    for (int i = 0; i < jobs; ++i) {
        WriteJobSettings(*s.registry, dir.filePath(QStringLiteral("notice-%1.pdf").arg(i)));
        JobHandshake handshake(*s.printers, *s.clock, PdfPrinterQueue, 120.0);
        handshake.begin();
        const int after = s.printers->newestJobId();
        // The reference: its own connection to the scheduler (libcups keeps one a thread), looking every millisecond.
        std::atomic<double> ended{-1.0};
        std::atomic<bool> stop{false};
        std::thread reference([&] {
            CupsPrinters own;
            const QString user = own.userName();
            while (!stop) {
                for (const PrintJob& job : own.jobsAfter(after)) {
                    if (job.queue == PdfPrinterQueue && job.user == user && job.isFinal()) {
                        ended = steadySeconds();
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QProcess lp;
        lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), PdfPrinterQueue, page});
        lp.waitForFinished();
        const JobResult result = handshake.wait(Spooled::Yes);
        const double noticed = steadySeconds();
        stop = true;
        reference.join();
        if (result.kind != JobResult::Kind::Completed || ended < 0) {
            ++failed;
            continue;
        }
        delays << std::max(0.0, noticed - ended) * 1000.0;
    }
    std::sort(delays.begin(), delays.end());
    if (delays.isEmpty()) {
        std::printf("notice_jobs 0\nnotice_failed %d\n", failed);
        return 1;
    }
    const auto at = [&](double share) { return delays.at(std::min<qsizetype>(delays.size() - 1, delays.size() * share)); };
    std::printf("notice_jobs %lld\nnotice_failed %d\nnotice_ms_median %.1f\nnotice_ms_p90 %.1f\nnotice_ms_max %.1f\n",
                static_cast<long long>(delays.size()), failed, at(0.5), at(0.9), delays.last());
    return failed == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--notice")
        return measureNotice(std::max(1, std::atoi(argv[2])));
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_export OUTDIR FILE... | bench_export --notice JOBS\n");
        return 2;
    }
    LinuxServices real(QCoreApplication::applicationDirPath());
    QTemporaryDir settingsDir;
    QSettingsStore settings(settingsDir.path());
    FakeDialogs dialogs;
    Services services = real.services();
    services.settings = &settings;
    services.dialogs = &dialogs;
    Form1 form(services);
    form.setEndProcess([] {});
    if (!form.Form_Load())
        return 1;
    form.Text1->setText(QString::fromLocal8Bit(argv[1]));
    form.setOptionValue(form.Option1, true);
    for (int i = 2; i < argc; ++i)
        form.ListView1->append(QString::fromLocal8Bit(argv[i]));
    const int documents = argc - 2;

    dialogs.reset();
    QElapsedTimer wall;
    const double cpuBefore = cpuSeconds();
    wall.start();
    form.PushButton2_Click();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("documents %d\nseconds %.3f\ncpu %.3f\nfixed_waits %.3f\n", documents, seconds, cpu, 0.5 * documents);
    const QStringList messages = dialogs.messages();
    std::printf("result %s\n", messages.isEmpty() ? "(none)" : qPrintable(messages.last().section(QLatin1Char('\r'), 0, 0)));
    return messages.isEmpty() || messages.last() != QLatin1String("Done.") ? 1 : 0;
}
