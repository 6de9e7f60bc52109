#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/Form1.h"
#include "app/SkinFramework.h"
#include "platform/linux/ExitSignals.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const int code = AnswerInfoOption(argc, argv, VELMORIN_VERSION); code >= 0)
        return code;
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
