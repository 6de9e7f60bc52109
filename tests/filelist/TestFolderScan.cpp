/*
 * Checks the folder-scanning layer: its name order, unsafe-character and wildcard rules, how
 * PosixFileSystem turns real files, links and permissions into FolderEntry values and AppError
 * numbers, and how FolderTree and GetSubDirectories2016 walk a tree. Trees are built in a
 * QTemporaryDir with MakeScanTree. Most walks use ScanFileSystem, which can refuse a listing,
 * records each folder it lists and can enforce a path length limit. Permission tests run their
 * checks through asOrdinaryUser and reset the modes afterwards, so the temporary folder can still
 * be removed.
 */
#include "filelist/FolderScan.h"

#include "ScanFileSystem.h"
#include "ScanTree.h"
#include "fakes/FakeDialogs.h"
#include "platform/linux/files/PosixFileSystem.h"
#include "util/Paths.h"

#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestFolderScan final : public QObject
{
    Q_OBJECT

private slots:
    void nameOrderIgnoresCase_data();
    void nameOrderIgnoresCase();
    void unsafeNames_data();
    void unsafeNames();
    void wildcard_data();
    void wildcard();
    void attributesMapFromTheFileSystem_data();
    void attributesMapFromTheFileSystem();
    void missingPathHasNoAttributes();
    void listingsSplitFoldersFromFiles();
    void listingComesInNameOrder();
    void listingLooksOnlyAtWantedFiles();
    void listingAMissingFolderFailsWithPathNotFound();
    void listingAnUnreadableFolderFailsWithPermissionDenied();
    void filesOfAFolderThatCannotBeSearchedDoNotOpen();
    void openTestNeedsNoReadAccess_data();
    void openTestNeedsNoReadAccess();
    void onlyTheTopIsRoot();
    void linkToTheTopIsRoot();
    void linkAndTargetShareAnIdentity();
    void listFilesKeepsHiddenAndSkipsFolders();
    void listFilesInMissingFolderIsEmpty();
    void failedListingDropsOnlyForRefusalOrMissing_data();
    void failedListingDropsOnlyForRefusalOrMissing();
    void symlinkLoopEndsWithEachFolderOnce();
    void hundredLevelTreeIsFoundWhole();
    void eachFolderIsReadOnce();
    void windowsPathLimitKeepsLongFolderButDoesNotEnterIt();
};

namespace {

// Names of a listing, in the order given.
QStringList namesOf(const QList<FolderEntry>& entries)
{
    QStringList names;
    for (const FolderEntry& e : entries)
        names << e.name;
    return names;
}

// A name filter that accepts every file, for listings that need all entries.
const auto everything = [](const QString&) { return true; };

// Runs `check` as an ordinary user (nobody) when the test runs as root, for whom no folder is closed; its
// result is what `check` returns (0 for as expected), or -1 when it could not run.
int asOrdinaryUser(const QString& tree, const std::function<int()>& check)
{
    if (geteuid() != 0)
        return check();
    // QTemporaryDir creates its folder for the owner only, so it is opened to others here;
    // otherwise the dropped-privilege child could not reach anything inside.
    if (chmod(QFile::encodeName(tree).constData(), 0755) != 0)
        return -1;
    // The check runs in a forked child, so nothing it changes reaches the parent; its result comes
    // back only as an exit status, and WEXITSTATUS keeps only its low 8 bits.
    const pid_t child = fork();
    if (child == 0) {
        // setgroups and setgid must come before setuid, because once the user id is dropped the
        // process may no longer change groups; exit code 100 marks a failed drop.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(check());
    }
    int status = 0;
    // A failed fork, a failed wait or a child that did not exit normally all give -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool isRoot(FileSystem& fs, const QString& path)
{
    try {
        return fs.entry(path).isRoot;
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

void TestFolderScan::nameOrderIgnoresCase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("before");
    QTest::newRow("a before B") << "a" << "B" << true;
    QTest::newRow("B after a") << "B" << "a" << false;
    // Compared upper-cased, "ALPHA" starts with 'A' (65), which sorts before '_' (95);
    // lower-cased, '_' would come before 'a' (97).
    QTest::newRow("upper-cased: letters before underscore") << "alpha" << "_draft" << true;
    QTest::newRow("dot before letters") << ".h.rtf" << "a.rtf" << true;
    QTest::newRow("shorter first") << "doc" << "Doc1" << true;
    // Names that differ only in case still get a strict, fixed order, with upper case first, and a
    // name is never before itself.
    QTest::newRow("equal but for case: fixed order") << "A.rtf" << "a.rtf" << true;
    QTest::newRow("equal but for case, reversed") << "a.rtf" << "A.rtf" << false;
    QTest::newRow("same name") << "a.rtf" << "a.rtf" << false;
    QTest::newRow("accented letters by case") << "é" << "Ê" << true;
}

void TestFolderScan::nameOrderIgnoresCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, before);
    QCOMPARE(NameBefore(a, b), before);
}

void TestFolderScan::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    // Control codes 1 to 31, 127 and 128 to 159, and '?', count as unsafe; 126, 160 and above, and
    // letters of any script do not, and neither does an empty name.
    QTest::newRow("plain") << QStringLiteral("Reports 2021") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("tab") << QStringLiteral("a\tb") << true;
    QTest::newRow("code 1") << QString(QChar(1)) << true;
    QTest::newRow("code 31") << QStringLiteral("x") + QChar(31) << true;
    QTest::newRow("tilde 126") << QStringLiteral("~old") << false;
    QTest::newRow("code 127") << QString(QChar(127)) << true;
    QTest::newRow("code 133") << QStringLiteral("a") + QChar(0x85) << true;
    QTest::newRow("code 159") << QString(QChar(0x9f)) << true;
    QTest::newRow("code 160") << QString(QChar(0xa0)) << false;
    QTest::newRow("question mark") << QStringLiteral("what?") << true;
    QTest::newRow("accented") << QStringLiteral("Résumé") << false;
    QTest::newRow("greek") << QStringLiteral("Έγγραφα") << false;
    QTest::newRow("cyrillic") << QStringLiteral("Документы") << false;
    QTest::newRow("cjk") << QStringLiteral("文書") << false;
}

void TestFolderScan::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(HasUnsafeChars(name), unsafe);
}

void TestFolderScan::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // Matching ignores case on both sides, '?' stands for exactly one character, '*' may match
    // nothing (".rtf" matches), and the text after the last star must end the name.
    QTest::newRow("extension") << "*.rtf" << "a.rtf" << true;
    QTest::newRow("other extension") << "*.rtf" << "a.txt" << false;
    QTest::newRow("upper-case name") << "*.rtf" << "a.RTF" << true;
    QTest::newRow("mixed-case name") << "*.rtf" << "c.Rtf" << true;
    QTest::newRow("upper-case pattern") << "*.RTF" << "b.rtf" << true;
    QTest::newRow("question mark, case ignored") << "*.R?F" << "a.rtf" << true;
    QTest::newRow("longer extension") << "*.rtf" << "a.rtfx" << false;
    QTest::newRow("later extension") << "*.rtf" << "a.rtf.bak" << false;
    QTest::newRow("dot name") << "*.rtf" << ".rtf" << true;
    QTest::newRow("two dots") << "*.rtf" << "a.b.rtf" << true;
    // "*.*" also matches names with no dot.
    QTest::newRow("star dot star, no dot") << "*.*" << "README" << true;
    QTest::newRow("star dot star, hidden") << "*.*" << ".profile" << true;
    QTest::newRow("question mark") << "*.r?f" << "a.rtf" << true;
    QTest::newRow("inner star") << "*.d*c" << "a.doc" << true;
    // A typed blank is kept in the pattern, so "*. rtf" no longer fits "a.rtf".
    QTest::newRow("space typed") << "*. rtf" << "a.rtf" << false;
}

void TestFolderScan::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(MatchesWildcard(pattern, name), matches);
}

void TestFolderScan::attributesMapFromTheFileSystem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<bool>("exactWhenListed"); // a folder's reading need not look up a plain file's read-only bit
    // The rows differ by single bits: 32 to 34 for a dot name, 32 to 33 for read-only, 16 to 18
    // for a hidden folder, and links start from 1024.
    QTest::newRow("file: archive") << "a.rtf" << false << 32 << false;
    QTest::newRow("dot file: hidden archive") << ".a.rtf" << false << 34 << true;
    QTest::newRow("read-only file") << "r.rtf" << true << 33 << false;
    QTest::newRow("read-only dot file") << ".r.rtf" << true << 35 << true;
    QTest::newRow("folder") << "d/" << false << 16 << true;
    QTest::newRow("dot folder: hidden") << ".d/" << false << 18 << true;
    QTest::newRow("read-only folder") << "d/" << true << 17 << true;
    QTest::newRow("link to folder") << "l->t/" << false << 1040 << true;
    QTest::newRow("link to file") << "l->t/f" << false << 1056 << true;
    QTest::newRow("broken link") << "l->nowhere" << false << 1024 << true;
}

void TestFolderScan::attributesMapFromTheFileSystem()
{
    QFETCH(QString, entry);
    QFETCH(bool, readOnly);
    QFETCH(int, attributes);
    QFETCH(bool, exactWhenListed);
    QTemporaryDir tmp;
    // t/f is always created so the link rows have a folder and a file to point at.
    QVERIFY(MakeScanTree(tmp.path(), {QStringLiteral("t/f"), entry}));
    // The name is the part before "->" with any trailing slash removed, so "l->t/" checks "l" and
    // "d/" checks "d".
    QString name = entry.section(QStringLiteral("->"), 0, 0);
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QString path = tmp.path() + QLatin1Char('/') + name;
    if (readOnly)
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0444) == 0);
    PosixFileSystem fs;
    QCOMPARE(fs.entry(path).attributes, attributes);
    // A trailing slash does not make entry follow a link to a folder.
    QCOMPARE(fs.entry(path + QLatin1Char('/')).attributes, attributes); // the entry itself, not a link's target
    // Reading the folder finds the bits relative to it.
    const QList<FolderEntry> entries = fs.readFolder(tmp.path(), everything);
    const qsizetype at = namesOf(entries).indexOf(name);
    QVERIFY(at >= 0);
    // For rows whose read-only bit the listing may leave out, that bit is masked away on both
    // sides before comparing.
    const int mask = exactWhenListed ? ~0 : ~FileAttr::ReadOnly;
    QCOMPARE(entries[at].attributes & mask, attributes & mask);
}

void TestFolderScan::missingPathHasNoAttributes()
{
    PosixFileSystem fs;
    try {
        fs.entry(QStringLiteral("/nonexistent/velmorin"));
        QFAIL("no error");
    } catch (const AppError& e) {
        // A missing path raises AppError 53 rather than returning empty attributes.
        QCOMPARE(e.number(), 53);
    }
}

void TestFolderScan::listingsSplitFoldersFromFiles()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"sub/", ".hid/", "a.rtf", ".h.rtf", "link->sub", "flink->a.rtf"}));
    PosixFileSystem fs;
    QStringList folders;
    QStringList files;
    // A trailing slash on the folder path is accepted.
    for (const FolderEntry& e : fs.readFolder(tmp.path() + QLatin1Char('/'), everything))
        (e.isFolder ? folders : files) << e.name;
    // A link counts as a folder or a file by what it points to, and dot entries are kept.
    QCOMPARE(folders, QStringList({".hid", "link", "sub"}));
    QCOMPARE(files, QStringList({".h.rtf", "a.rtf", "flink"}));
}

void TestFolderScan::listingComesInNameOrder()
{
    // Created out of order on the real file system (ext4 lists by hash, tmpfs newest first).
    const QStringList created{"m.rtf", "B.rtf", "zeta/", "z.rtf", "a.rtf", "Alpha/", "Y.rtf", "c.rtf", "_x.rtf", "10.rtf"};
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), created));
    PosixFileSystem fs;
    QCOMPARE(namesOf(fs.readFolder(tmp.path(), everything)),
             QStringList({"10.rtf", "a.rtf", "Alpha", "B.rtf", "c.rtf", "m.rtf", "Y.rtf", "z.rtf", "zeta", "_x.rtf"}));
    // ListFilesInFolder keeps the same order but drops the folders "Alpha" and "zeta".
    QCOMPARE(ListFilesInFolder(fs, tmp.path(), QStringLiteral("*.rtf")),
             QStringList({"10.rtf", "a.rtf", "B.rtf", "c.rtf", "m.rtf", "Y.rtf", "z.rtf", "_x.rtf"}));
}

void TestFolderScan::listingLooksOnlyAtWantedFiles()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", "b.txt", "sub/", "l->sub", "f->a.rtf"}));
    PosixFileSystem fs;
    QStringList asked;
    const QList<FolderEntry> listed = fs.readFolder(tmp.path(), [&](const QString& name) {
        asked << name;
        return name.endsWith(QLatin1String(".rtf"));
    });
    // Sorted because the order in which the filter is called is not part of the contract.
    asked.sort();
    QCOMPARE(asked, QStringList({"a.rtf", "b.txt", "f"})); // folders and links to them are not asked about
    // "f" is rejected because its own name lacks ".rtf", even though it points at a.rtf; folders
    // are listed without being asked about.
    QCOMPARE(namesOf(listed), QStringList({"a.rtf", "l", "sub"}));
}

void TestFolderScan::listingAMissingFolderFailsWithPathNotFound()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"file.rtf"}));
    PosixFileSystem fs;
    // Both a missing folder and a path that names a file raise 76.
    for (const QString& path : {QStringLiteral("/nonexistent/velmorin/"), tmp.path() + QStringLiteral("/file.rtf")}) {
        try {
            fs.readFolder(path, everything);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.number(), 76);
        }
    }
}

void TestFolderScan::listingAnUnreadableFolderFailsWithPermissionDenied()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"locked/x.rtf"}));
    const QByteArray locked = QFile::encodeName(tmp.path() + QStringLiteral("/locked"));
    QVERIFY(chmod(locked.constData(), 0) == 0);
    const int number = asOrdinaryUser(tmp.path(), [&] {
        PosixFileSystem fs;
        try {
            fs.readFolder(QFile::decodeName(locked), everything);
        } catch (const AppError& e) {
            return e.number();
        }
        return 0;
    });
    // The mode is reset before the compare, since a failing QCOMPARE returns at once and would
    // leave a folder that cannot be removed.
    chmod(locked.constData(), 0700);
    QCOMPARE(number, 70);
}

void TestFolderScan::filesOfAFolderThatCannotBeSearchedDoNotOpen()
{
    // Listed but not searchable (r--): its names show, yet none of them can be opened.
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"closed/a.rtf", "closed/.h.rtf", "closed/sub/", "open/b.rtf"}));
    const QByteArray closed = QFile::encodeName(tmp.path() + QStringLiteral("/closed"));
    // 0744 gives other users read but not search access, which is what nobody gets inside
    // asOrdinaryUser.
    QVERIFY(chmod(closed.constData(), 0744) == 0);
    const int result = asOrdinaryUser(tmp.path(), [&] {
        PosixFileSystem fs;
        const QList<FolderEntry> shut = fs.readFolder(QFile::decodeName(closed), everything);
        if (namesOf(shut) != QStringList({".h.rtf", "a.rtf"}))
            return 1; // the subfolder cannot be reached, the files still show
        for (const FolderEntry& e : shut) {
            if (e.canOpen)
                return 2;
        }
        const QList<FolderEntry> open = fs.readFolder(tmp.path() + QStringLiteral("/open"), everything);
        // Distinct return codes 1, 2 and 3 show which of the checks failed.
        return open.size() == 1 && open[0].canOpen ? 0 : 3;
    });
    chmod(closed.constData(), 0700);
    QCOMPARE(result, 0);
}

void TestFolderScan::openTestNeedsNoReadAccess_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("opens");
    QTest::newRow("file") << "a.rtf" << "a.rtf" << true;
    // "locked" has mode 0, yet it still counts as openable, so the test needs no read permission;
    // folders, missing paths and broken links do not count.
    QTest::newRow("unreadable file") << "a.rtf" << "locked" << true;
    QTest::newRow("folder") << "d/" << "d" << false;
    QTest::newRow("missing") << "a.rtf" << "b.rtf" << false;
    QTest::newRow("link to file") << "l->a.rtf" << "l" << true;
    QTest::newRow("link to folder") << "l->d" << "l" << false;
    QTest::newRow("broken link") << "l->gone" << "l" << false;
    QTest::newRow("empty path") << "a.rtf" << "" << false;
}

void TestFolderScan::openTestNeedsNoReadAccess()
{
    QFETCH(QString, entry);
    QFETCH(QString, probe);
    QFETCH(bool, opens);
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", "d/", "locked", entry}));
    QVERIFY(chmod(QFile::encodeName(tmp.path() + QStringLiteral("/locked")).constData(), 0) == 0);
    PosixFileSystem fs;
    // An empty probe is passed as a null QString rather than the temporary folder's own path.
    QCOMPARE(FileCanBeOpened(fs, probe.isEmpty() ? QString() : tmp.path() + QLatin1Char('/') + probe), opens);
    // The same answer from the folder's reading, relative to the open folder.
    for (const FolderEntry& e : fs.readFolder(tmp.path(), everything)) {
        if (e.name == probe)
            QCOMPARE(e.canOpen, opens);
    }
}

void TestFolderScan::onlyTheTopIsRoot()
{
    QTemporaryDir tmp;
    PosixFileSystem fs;
    QVERIFY(isRoot(fs, QStringLiteral("/")));
    // A doubled slash still names the top of the file system.
    QVERIFY(isRoot(fs, QStringLiteral("//")));
    QVERIFY(!isRoot(fs, tmp.path()));
    QVERIFY(!isRoot(fs, QStringLiteral("/nonexistent/velmorin")));
}

void TestFolderScan::linkToTheTopIsRoot()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"top->/", "d/"}));
    PosixFileSystem fs;
    // A link whose target is "/" counts as root, both through entry and in the folder's listing.
    QVERIFY(isRoot(fs, tmp.path() + QStringLiteral("/top/")));
    QStringList roots;
    for (const FolderEntry& e : fs.readFolder(tmp.path(), everything)) {
        if (e.isRoot)
            roots << e.name;
    }
    QCOMPARE(roots, QStringList{"top"});
}

void TestFolderScan::linkAndTargetShareAnIdentity()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a/", "b/", "l->a"}));
    PosixFileSystem fs;
    const FolderId a = fs.entry(tmp.path() + QStringLiteral("/a/")).id;
    QVERIFY(a.known);
    // The link and its target report the same FolderId, while the sibling folder b reports a
    // different one.
    QCOMPARE(fs.entry(tmp.path() + QStringLiteral("/l/")).id, a);
    QVERIFY(fs.entry(tmp.path() + QStringLiteral("/b")).id != a);
    const QList<FolderEntry> listed = fs.readFolder(tmp.path(), everything);
    QCOMPARE(namesOf(listed), QStringList({"a", "b", "l"}));
    // listed[2] is "l" by name order, and its id matches the folder it points to.
    QCOMPARE(listed[2].id, a);
}

void TestFolderScan::listFilesKeepsHiddenAndSkipsFolders()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", ".b.rtf", "c.txt", "d.rtf/", "e.rtf->gone", "f.rtf->a.rtf"}));
    ScanFileSystem fs;
    // A folder named "d.rtf" and the broken link "e.rtf" are left out; the link to a file and the
    // dot file stay in.
    QCOMPARE(ListFilesInFolder(fs, tmp.path(), QStringLiteral("*.rtf")), QStringList({".b.rtf", "a.rtf", "f.rtf"}));
    QCOMPARE(ListFilesInFolder(fs, tmp.path() + QLatin1Char('/'), QStringLiteral("*.*")),
             QStringList({".b.rtf", "a.rtf", "c.txt", "f.rtf"}));
}

void TestFolderScan::listFilesInMissingFolderIsEmpty()
{
    ScanFileSystem fs;
    // A missing folder gives an empty list instead of an error.
    QVERIFY(ListFilesInFolder(fs, QStringLiteral("/nonexistent/velmorin"), QStringLiteral("*.*")).isEmpty());
}

void TestFolderScan::failedListingDropsOnlyForRefusalOrMissing_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("permission denied") << 70 << true;
    QTest::newRow("path not found") << 76 << true;
    QTest::newRow("other failure") << 75 << false;
}

void TestFolderScan::failedListingDropsOnlyForRefusalOrMissing()
{
    QFETCH(int, errorNumber);
    QFETCH(bool, dropped);
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a/x/", "b/y/", "c/z/"}));
    ScanFileSystem fs;
    // Listing b now fails with the given error number.
    fs.refuseListing(tmp.path() + QStringLiteral("/b"), errorNumber);
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    const QStringList tree = FolderTree(tmp.path(), context);
    const QString r = tmp.path() + QLatin1Char('/');
    // The tree is breadth-first with trailing slashes: the root, then a, b and c, then their
    // children; y never appears because b's listing fails.
    QStringList expected{r, r + "a/", r + "b/", r + "c/", r + "a/x/", r + "c/z/"};
    if (dropped)
        expected.removeAll(r + "b/");
    QCOMPARE(tree, expected);
    QVERIFY(dialogs.shown.isEmpty()); // a failed listing is no error box
}

void TestFolderScan::symlinkLoopEndsWithEachFolderOnce()
{
    QTemporaryDir tmp;
    // up and top point back at the root, twin at a/b and self at c, so a walk that followed links
    // blindly would never end.
    QVERIFY(MakeScanTree(tmp.path(), {"a/b/up->..", "a/top->..", "c/twin->../a/b", "c/self->."}));
    ScanFileSystem fs;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    const QStringList tree = FolderTree(tmp.path(), context);
    const QString r = tmp.path() + QLatin1Char('/');
    // Links to folders already seen are not entered again, so each real folder appears once,
    // breadth-first.
    QCOMPARE(tree, QStringList({r, r + "a/", r + "c/", r + "a/b/"}));
}

void TestFolderScan::hundredLevelTreeIsFoundWhole()
{
    QTemporaryDir tmp;
    QString relative;
    QStringList tree;
    for (int level = 0; level < 100; ++level) {
        relative += QStringLiteral("d%1/").arg(level);
        tree << relative + QStringLiteral("x%1.rtf").arg(level);
    }
    QVERIFY(MakeScanTree(tmp.path(), tree));
    // The tree's deepest path exceeds 260 characters, and PosixFileSystem walks it all.
    QVERIFY(tmp.path().size() + relative.size() > 260);
    PosixFileSystem fs;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    // The count of entries in /proc/self/fd follows the number of open descriptors; "." and ".."
    // are in both counts, so they cancel out.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const auto openBefore = openFiles();
    QStringList found;
    int folders = 0;
    GetSubDirectories2016(tmp.path(), QStringLiteral("*.rtf"), context, [&](const ScannedFolder& folder) {
        ++folders;
        for (const FolderEntry& file : folder.files)
            found << ScanEntryPath(CleanPath(folder.path), file).value_or(QString());
    });
    // The root plus 100 nested levels gives 101 folders, each holding one matching file.
    QCOMPARE(folders, 101);
    QCOMPARE(found.size(), 100);
    QCOMPARE(found.last(), tmp.path() + QLatin1Char('/') + tree.last());
    QCOMPARE(openFiles(), openBefore); // every folder closed again
}

void TestFolderScan::eachFolderIsReadOnce()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a/x/1.rtf", "a/y/2.rtf", "b/3.rtf", "b/z/w/4.rtf", "5.rtf"}));
    ScanFileSystem fs;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    QStringList visited;
    GetSubDirectories2016(tmp.path(), QStringLiteral("*.rtf"), context, [&](const ScannedFolder& folder) {
        // cleanPath drops the trailing slash that folder paths carry.
        visited << QDir::cleanPath(folder.path);
    });
    const QString r = tmp.path() + QLatin1Char('/');
    // The visit order is breadth-first: the root, a and b, then a/x, a/y and b/z, then b/z/w.
    QCOMPARE(visited, QStringList({tmp.path(), r + "a", r + "b", r + "a/x", r + "a/y", r + "b/z", r + "b/z/w"}));
    // ScanFileSystem records each listing, so equal lists mean each folder was listed exactly once
    // and in visit order.
    QCOMPARE(fs.listed, visited);
}

void TestFolderScan::windowsPathLimitKeepsLongFolderButDoesNotEnterIt()
{
    QTemporaryDir tmp;
    const QString r = tmp.path() + QLatin1Char('/');
    const QString one(200, QLatin1Char('n'));
    // r.size() + 200 + 1 + two.size() + 1 = 260, so two's length is 260 - r.size() - 202.
    const QString two(260 - r.size() - one.size() - 2, QLatin1Char('m')); // r + one/ + two/ is 260 long
    QVERIFY(MakeScanTree(tmp.path(), {one + "/" + two + "/deep/", one + "/" + two + "/x.rtf"}));
    const QString second = r + one + "/" + two + "/";
    QCOMPARE(second.size(), 260); // at the limit: kept with its files, not entered
    ScanFileSystem fs;
    fs.limit = 260;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    QStringList folders;
    QStringList files;
    GetSubDirectories2016(tmp.path(), QStringLiteral("*.rtf"), context, [&](const ScannedFolder& folder) {
        folders << folder.path;
        for (const FolderEntry& file : folder.files)
            files << folder.path + file.name;
    });
    // The folder at exactly 260 characters is reported with its files, but its subfolder "deep" is
    // never entered.
    QCOMPARE(folders, QStringList({r, r + one + "/", second}));
    QCOMPARE(files, QStringList{second + "x.rtf"});
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "TestFolderScan.moc"
