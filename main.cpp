#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/ExportCommand.h"
#include "app/Form1.h"
#include "app/SkinFramework.h"
#include "platform/linux/ExitSignals.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

#include <cstdio>

namespace {

// `velmorin --export ...`: no window, no display.
int runExport(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORIN_VERSION));
    QString error;
    const std::optional<ExportCommand> command = ParseExportCommand(QCoreApplication::arguments().mid(1), &error);
    if (!command) {
        std::fprintf(stderr, "velmorin: %s\nTry \"velmorin --help\".\n", error.toLocal8Bit().constData());
        return ExitStatus::Usage;
    }
    ExitSignals exitSignals;
    LinuxServices services(QCoreApplication::applicationDirPath());
    ExportCommandRunner runner(*command, services.services(), stderr);
    // Ctrl+C, the end of the session or a plain kill end the run, with its closing steps.
    QObject::connect(&exitSignals, &ExitSignals::received, &app, [&runner](int signal) { runner.interrupt(signal); });
    return runner.run();
}

} // namespace

int main(int argc, char* argv[])
{
    if (const int code = AnswerInfoOption(argc, argv, VELMORIN_VERSION); code >= 0)
        return code;
    if (WantsExport(argc, argv))
        return runExport(argc, argv);
    if (const int code = RefuseWithoutDisplay(argc, argv); code >= 0)
        return code;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORIN_VERSION));
    ExitSignals exitSignals;
    LinuxServices services(QCoreApplication::applicationDirPath());
    SkinFramework skin;
    services.services().skin = &skin;
    Form1 form(services.services());
    // Ctrl+C, the end of the session or a plain kill end the program as closing its window does.
    QObject::connect(&exitSignals, &ExitSignals::received, &form, &Form1::endBySignal);
    if (!form.Form_Load())
        return 1;
    form.AddStartupFiles(QCoreApplication::arguments().mid(1)); // "Open With": the files named on the command line
    form.show();
    return app.exec();
}
