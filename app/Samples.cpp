#include "app/Samples.h"

#include "filelist/FileListView.h"
#include "filelist/FolderScan.h"
#include "filelist/ListOps.h"
#include "platform/AppError.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "util/EventPump.h"
#include "util/MsgBox.h"
#include "util/Paths.h"
#include "util/Settings.h"

namespace {

const QString SnapshotKey = QStringLiteral("Snapshot");

QString sampleFolder(const Services& services)
{
    return services.programFolder + Sep() + QStringLiteral("Samples") + Sep();
}

} // namespace

void PrepareSamples(Services& services)
{
    const QString folder = sampleFolder(services);
    QStringList names;
    if (FolderExists(folder)) {
        if (!services.fileSystem)
            throw AppError(429, QStringLiteral("ActiveX component can't create object"));
        names = ListFilesInFolder(*services.fileSystem, folder, QStringLiteral("*.*"));
    }
    QStringList paths;
    for (const QString& name : names)
        paths << folder + name;
    WriteSetting(*services.settings, SnapshotKey, ScrambleText(paths.join(QLatin1Char('|')), SampleKey));
}

void LoadSampleFiles(FileListView& list, Services& services, QWidget* owner)
{
    const QString stored = ReadSetting(*services.settings, SnapshotKey, false);
    const QString plain = UnscrambleText(stored, SampleKey);
    const QStringList pieces = plain.isEmpty() ? QStringList() : plain.split(QLatin1Char('|'));
    for (const QString& piece : pieces) {
        if (FileIsPresent(piece) && !ListHasItem(list, piece))
            list.append(piece);
    }
    const QString question = QStringLiteral("Would you like this software to open the folder where these sample "
                                            "files are stored (so that you can view them before working with them)?");
    if (MsgBox(*services.dialogs, owner, question, MsgButtons::YesNo, MsgIcon::None) == MsgAnswer::Yes)
        services.shell->open(sampleFolder(services));
}

QByteArray ScrambleBytes(const QByteArray& bytes, const QByteArray& key)
{
    if (key.isEmpty())
        throw AppError(5, QStringLiteral("Invalid procedure call or argument"));
    QByteArray out(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        DoEvents();
        int v = quint8(bytes[i]) + quint8(key[i % key.size()]);
        if (v > 255)
            v -= 255;
        out[i] = char(v);
    }
    return out;
}

QByteArray UnscrambleBytes(const QByteArray& bytes, const QByteArray& key)
{
    if (key.isEmpty())
        throw AppError(5, QStringLiteral("Invalid procedure call or argument"));
    QByteArray out(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        DoEvents();
        int v = quint8(bytes[i]) - quint8(key[i % key.size()]);
        if (v < 1)
            v += 255;
        out[i] = char(v);
    }
    return out;
}

QString ScrambleText(const QString& text, const QString& key)
{
    // One character per scrambled byte keeps the stored form a plain text value.
    return QString::fromLatin1(ScrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(const QString& text, const QString& key)
{
    return QString::fromUtf8(UnscrambleBytes(text.toLatin1(), key.toUtf8()));
}
