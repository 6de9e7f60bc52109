#include "app/Form1.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    LinuxServices services(QCoreApplication::applicationDirPath());
    Form1 form(services.services());
    if (!form.Form_Load())
        return 1;
    form.show();
    return app.exec();
}
