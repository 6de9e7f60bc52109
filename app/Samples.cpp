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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString SnapshotKey = QStringLiteral("Snapshot");

QString programSampleFolder(const Services& services)
{
    return services.programFolder + Sep() + QStringLiteral("Samples") + Sep();
}

// An installed program's samples lie in a folder the user cannot write, where no PDF can go next to them.
bool programSamplesUsable(const QString& folder)
{
    const QFileInfo info(folder);
    return !info.isDir() || info.isWritable();
}

// The user's copy is made whole or not at all: in a folder of its own, renamed into place when complete.
bool copySamples(const QString& from, const QString& to)
{
    const QString parent = QFileInfo(QDir::cleanPath(to)).path();
    if (!QDir().mkpath(parent))
        return false;
    QTemporaryDir partial(parent + QStringLiteral("/.Samples-XXXXXX"));
    if (!partial.isValid())
        return false;
    const QFileInfoList files =
        QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString copy = partial.filePath(file.fileName());
        if (!QFile::copy(file.filePath(), copy))
            return false;
        // The copies are the user's own documents now.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!QDir().rename(partial.path(), QDir::cleanPath(to)))
        return QFileInfo(to).isDir(); // another start made it meanwhile
    partial.setAutoRemove(false);
    return true;
}

} // namespace

QString UserSampleFolder()
{
    return QDir::toNativeSeparators(QDir::cleanPath(XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) +
                                                    QStringLiteral("/Velmorin/Samples"))) +
           Sep();
}

QString SampleFolder(const Services& services)
{
    const QString own = programSampleFolder(services);
    if (programSamplesUsable(own))
        return own;
    const QString copy = UserSampleFolder();
    // Copied once: what the user later removes from the copy stays removed.
    if (QFileInfo(copy).isDir() || copySamples(own, copy))
        return copy;
    return own; // no copy to be had: the samples still load, for results saved to a folder
}

void PrepareSamples(Services& services)
{
    const QString folder = SampleFolder(services);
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
    QStringList pieces = plain.isEmpty() ? QStringList() : plain.split(QLatin1Char('|'));
    // A list recorded before the program's own folder became unwritable (or by an older version) names the samples
    // there; the user's copy stands in for them.
    const QString own = programSampleFolder(services);
    const QString folder = SampleFolder(services);
    if (folder != own) {
        for (QString& piece : pieces) {
            if (piece.startsWith(own))
                piece = folder + piece.mid(own.size());
        }
    }
    for (const QString& piece : pieces) {
        if (FileIsPresent(piece) && !ListHasItem(list, piece))
            list.append(piece);
    }
    const QString question = QStringLiteral("Would you like this software to open the folder where these sample "
                                            "files are stored (so that you can view them before working with them)?");
    if (MsgBox(*services.dialogs, owner, question, MsgButtons::YesNo, MsgIcon::None) == MsgAnswer::Yes)
        services.shell->open(folder);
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
