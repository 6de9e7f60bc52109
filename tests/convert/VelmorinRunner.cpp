// The program as its main builds it (real window, real services, the same handling of termination signals), with
// a run started at once, for tests that end it from outside while its office works. Only the message boxes answer
// by themselves and the settings are private. It prints every status text of the run on a line of its own.
//   velmorin-runner SETTINGS_FOLDER OUTPUT_FOLDER FILE...
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/linux/ExitSignals.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ExitSignals exitSignals;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: velmorin-runner SETTINGS_FOLDER OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    LinuxServices platform(QStringLiteral(VELMORIN_BIN_DIR));
    FakeDialogs dialogs;
    QSettingsStore settings(args.at(1));
    Services services = platform.services();
    services.dialogs = &dialogs;
    services.settings = &settings;
    Form1 form(services);
    QObject::connect(&exitSignals, &ExitSignals::received, &form, &Form1::endBySignal);
    if (!form.Form_Load())
        return 1;
    form.Text1->setText(args.at(2));
    form.setOptionValue(form.Option1, true);
    for (const QString& file : args.mid(3))
        form.ListView1->append(file);
    QObject::connect(form.ProgressBar1, &ProgressBar::barTextSet, &form, [](const QString& text) {
        std::printf("%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    form.show();
    QTimer::singleShot(0, &form, [&] {
        form.PushButton2->click();
        form.close();
    });
    return app.exec();
}
