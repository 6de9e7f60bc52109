// Converts the given RTF files through Velmorin's export run — the real window, office, queue and printer, with
// the message boxes answered by the program itself — and prints the wall time, the run's own CPU time, and the
// fixed waits the run contains.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_export OUTDIR FILE...
#include "app/Form1.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_export OUTDIR FILE...\n");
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
