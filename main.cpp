#include "app/Form1.h"
#include "app/SkinFramework.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    LinuxServices services(QCoreApplication::applicationDirPath());
    SkinFramework skin;
    services.services().skin = &skin;
    Form1 form(services.services());
    if (!form.Form_Load())
        return 1;
    form.show();
    return app.exec();
}
