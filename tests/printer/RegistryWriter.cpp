// registry_writer <user-folder> <count>: writes "OutputFile" <count> times through FileRegistryStore,
// alternating a short and a long path, so that a reader in another process can look for half-written files.

#include "registry/FileRegistryStore.h"

#include <QString>

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    FileRegistryStore store(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[1]) + QStringLiteral("/m"));
    const int count = std::atoi(argv[2]);
    const QString longPath = QStringLiteral("/long/") + QString(20000, QLatin1Char('x')) + QStringLiteral(".pdf");
    for (int i = 0; i < count; ++i) {
        RegKey key = 0;
        if (store.createKey(Hive::CurrentUser, QStringLiteral("Software\\Tamberlyn PDF Writer"), &key) != RegOk)
            return 1;
        const QString path = i % 2 ? longPath : QStringLiteral("/short/%1.pdf").arg(i);
        if (store.setStringValue(key, QStringLiteral("OutputFile"), path) != RegOk)
            return 1;
        store.closeKey(key);
    }
    return 0;
}
