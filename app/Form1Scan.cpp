// "Add All RTF Files In Folder" and the sample files.
#include "app/Form1.h"

#include "app/Samples.h"
#include "filelist/FileListView.h"
#include "filelist/FolderBrowse.h"
#include "filelist/FolderScan.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"
#include "util/AppTitle.h"
#include "util/ErrorTrap.h"
#include "util/Paths.h"
#include "util/Settings.h"

namespace {

// A missing file system service throws AppError 429, so the scan's step fails with an error rather
// than dereferencing null.
FileSystem& fileSystemOf(Services& services)
{
    if (!services.fileSystem)
        throw AppError(429, QStringLiteral("ActiveX component can't create object"));
    return *services.fileSystem;
}

} // namespace

void Form1::PushButton4_Click()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.PushButton4_Click "));
    SettingsStore& settings = *m_services.settings;
    QString ext;
    trap.step(100, [&] {
        const QString prompt = QStringLiteral("Enter file extension to load:") + QLatin1Char('\r') + QLatin1Char('\r')
            + QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
        // The prompt is pre-filled with the last extension stored under "Extension", or "rtf" when
        // none is stored.
        ext = m_services.dialogs->inputBox(this, prompt, AppTitle(),
                                           ReadSetting(settings, QStringLiteral("Extension"), "rtf"));
    });
    // Only a non-empty answer is stored; an empty one, as from cancelling, ends the handler before
    // the folder dialog.
    if (!ext.isEmpty())
        trap.step(102, [&] { WriteSetting(settings, QStringLiteral("Extension"), ext); });
    if (ext.isEmpty())
        return;
    QString lastFolder;
    trap.step(106, [&] { lastFolder = ReadSetting(settings, QStringLiteral("LastFolder"), ""); });
    QString folder;
    trap.step(108, [&] {
        folder = BrowseForFolder(*m_services.dialogs, this, QStringLiteral("Please select folder:"), lastFolder);
    });
    if (folder.isEmpty())
        return;
    trap.step(112, [&] { WriteSetting(settings, QStringLiteral("LastFolder"), folder); });
    // While the hourglass shows, removal and "Clear List" do nothing, since they check for it, so
    // the list is not cut while the scan appends to it.
    trap.step(114, [&] { setMousePointer(Pointer::Hourglass); });

    // Each folder's files are added as the walk reaches it; one failing file skips only that file.
    const QString pattern = QStringLiteral("*.") + ext;
    trap.step(116, [&] {
        ScanContext context{fileSystemOf(m_services), *m_services.dialogs, m_services.settings, this, {}};
        // The callback runs once per folder the walk reaches, with that folder's path and files.
        GetSubDirectories2016(folder, pattern, context, [&](const ScannedFolder& scanned) {
            const QString clean = CleanPath(scanned.path);
            for (const FolderEntry& file : scanned.files) {
                trap.step(128, [&] {
                    // When ScanEntryPath yields nothing, the file is left out of the list without
                    // a message.
                    if (const auto path = ScanEntryPath(clean, file))
                        ListView1->append(*path);
                });
            }
        });
    });
    // This step runs whether or not the scan step succeeded, so the pointer never stays an
    // hourglass.
    trap.step(132, [&] { setMousePointer(Pointer::Default); });
}

void Form1::PushButton6_Click()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.PushButton6_Click "));
    // Reading the snapshot, adding the files and the folder question all run in this one step, so
    // a failure anywhere stops the rest.
    trap.step(100, [&] { LoadSampleFiles(*ListView1, m_services, this); });
}
