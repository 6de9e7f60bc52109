#include "platform/ProcessIdentity.h"

#include <QFile>

#include <unistd.h>

QString ThisProcessIdentity()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return QString::number(::getpid());
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses: count from its last ")".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int StartField = 22 - 3; // fields[0] is field 3
    const QByteArray start = fields.size() > StartField ? fields[StartField] : QByteArray("0");
    return QStringLiteral("%1 %2").arg(::getpid()).arg(QString::fromLatin1(start));
}
