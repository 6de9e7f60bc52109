#include "filelist/FolderScan.h"

#include "ScanFileSystem.h"
#include "ScanTree.h"
#include "fakes/FakeDialogs.h"
#include "platform/linux/files/PosixFileSystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestFolderScan final : public QObject
{
    Q_OBJECT

private slots:
    void unsafeNames_data();
    void unsafeNames();
    void wildcard_data();
    void wildcard();
    void attributesMapFromTheFileSystem_data();
    void attributesMapFromTheFileSystem();
    void missingPathHasNoAttributes();
    void listingsSplitFoldersFromFiles();
    void listingAMissingFolderFailsWithPathNotFound();
    void listingAnUnreadableFolderFailsWithPermissionDenied();
    void openTestNeedsNoReadAccess_data();
    void openTestNeedsNoReadAccess();
    void onlyTheTopIsRoot();
    void linkAndTargetShareAnIdentity();
    void listFilesKeepsHiddenAndSkipsFolders();
    void listFilesInMissingFolderIsEmpty();
    void failedListingDropsOnlyForRefusalOrMissing_data();
    void failedListingDropsOnlyForRefusalOrMissing();
    void symlinkLoopEndsWithEachFolderOnce();
    void longFolderIsKeptButNotListed();
};

void TestFolderScan::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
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
    QTest::newRow("extension") << "*.rtf" << "a.rtf" << true;
    QTest::newRow("other extension") << "*.rtf" << "a.txt" << false;
    QTest::newRow("case as typed") << "*.rtf" << "a.RTF" << false;
    QTest::newRow("longer extension") << "*.rtf" << "a.rtfx" << false;
    QTest::newRow("later extension") << "*.rtf" << "a.rtf.bak" << false;
    QTest::newRow("dot name") << "*.rtf" << ".rtf" << true;
    QTest::newRow("two dots") << "*.rtf" << "a.b.rtf" << true;
    QTest::newRow("star dot star, no dot") << "*.*" << "README" << true;
    QTest::newRow("star dot star, hidden") << "*.*" << ".profile" << true;
    QTest::newRow("question mark") << "*.r?f" << "a.rtf" << true;
    QTest::newRow("inner star") << "*.d*c" << "a.doc" << true;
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
    QTest::newRow("file: archive") << "a.rtf" << false << 32;
    QTest::newRow("dot file: hidden archive") << ".a.rtf" << false << 34;
    QTest::newRow("read-only file") << "r.rtf" << true << 33;
    QTest::newRow("folder") << "d/" << false << 16;
    QTest::newRow("dot folder: hidden") << ".d/" << false << 18;
    QTest::newRow("link to folder") << "l->t/" << false << 1040;
    QTest::newRow("link to file") << "l->t/f" << false << 1056;
    QTest::newRow("broken link") << "l->nowhere" << false << 1024;
}

void TestFolderScan::attributesMapFromTheFileSystem()
{
    QFETCH(QString, entry);
    QFETCH(bool, readOnly);
    QFETCH(int, attributes);
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {QStringLiteral("t/f"), entry}));
    QString name = entry.section(QStringLiteral("->"), 0, 0);
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QString path = tmp.path() + QLatin1Char('/') + name;
    if (readOnly)
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0444) == 0);
    PosixFileSystem fs;
    QCOMPARE(fs.attributes(path), attributes);
    QCOMPARE(fs.attributes(path + QLatin1Char('/')), attributes); // the entry itself, not a link's target
}

void TestFolderScan::missingPathHasNoAttributes()
{
    PosixFileSystem fs;
    try {
        fs.attributes(QStringLiteral("/nonexistent/velmorin"));
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), 53);
    }
}

void TestFolderScan::listingsSplitFoldersFromFiles()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"sub/", ".hid/", "a.rtf", ".h.rtf", "link->sub", "flink->a.rtf"}));
    PosixFileSystem fs;
    QStringList folders = fs.subFolderNames(tmp.path());
    QStringList files = fs.fileNames(tmp.path() + QLatin1Char('/'));
    folders.sort();
    files.sort();
    QCOMPARE(folders, QStringList({".hid", "link", "sub"}));
    QCOMPARE(files, QStringList({".h.rtf", "a.rtf", "flink"}));
}

void TestFolderScan::listingAMissingFolderFailsWithPathNotFound()
{
    PosixFileSystem fs;
    for (auto list : {&PosixFileSystem::subFolderNames, &PosixFileSystem::fileNames}) {
        try {
            (fs.*list)(QStringLiteral("/nonexistent/velmorin/"));
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.number(), 76);
        }
    }
}

void TestFolderScan::listingAnUnreadableFolderFailsWithPermissionDenied()
{
    if (geteuid() == 0)
        QSKIP("root reads every folder; the refusal is covered through the test file system");
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"locked/x.rtf"}));
    const QByteArray locked = QFile::encodeName(tmp.path() + QStringLiteral("/locked"));
    QVERIFY(chmod(locked.constData(), 0) == 0);
    PosixFileSystem fs;
    int number = 0;
    try {
        fs.subFolderNames(QFile::decodeName(locked));
    } catch (const AppError& e) {
        number = e.number();
    }
    chmod(locked.constData(), 0700);
    QCOMPARE(number, 70);
}

void TestFolderScan::openTestNeedsNoReadAccess_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("opens");
    QTest::newRow("file") << "a.rtf" << "a.rtf" << true;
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
    QCOMPARE(FileCanBeOpened(fs, probe.isEmpty() ? QString() : tmp.path() + QLatin1Char('/') + probe), opens);
}

void TestFolderScan::onlyTheTopIsRoot()
{
    QTemporaryDir tmp;
    PosixFileSystem fs;
    QVERIFY(fs.isRootFolder(QStringLiteral("/")));
    QVERIFY(fs.isRootFolder(QStringLiteral("//")));
    QVERIFY(!fs.isRootFolder(tmp.path()));
    QVERIFY(!fs.isRootFolder(QStringLiteral("/nonexistent/velmorin")));
}

void TestFolderScan::linkAndTargetShareAnIdentity()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a/", "b/", "l->a"}));
    PosixFileSystem fs;
    const QString a = fs.folderIdentity(tmp.path() + QStringLiteral("/a/"));
    QVERIFY(!a.isEmpty());
    QCOMPARE(fs.folderIdentity(tmp.path() + QStringLiteral("/l/")), a);
    QVERIFY(fs.folderIdentity(tmp.path() + QStringLiteral("/b")) != a);
    QVERIFY(fs.folderIdentity(tmp.path() + QStringLiteral("/gone")).isEmpty());
}

void TestFolderScan::listFilesKeepsHiddenAndSkipsFolders()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", ".b.rtf", "c.txt", "d.rtf/", "e.rtf->gone", "f.rtf->a.rtf"}));
    ScanFileSystem fs;
    QCOMPARE(ListFilesInFolder(fs, tmp.path(), QStringLiteral("*.rtf")), QStringList({".b.rtf", "a.rtf", "f.rtf"}));
    QCOMPARE(ListFilesInFolder(fs, tmp.path() + QLatin1Char('/'), QStringLiteral("*.*")),
             QStringList({".b.rtf", "a.rtf", "c.txt", "f.rtf"}));
}

void TestFolderScan::listFilesInMissingFolderIsEmpty()
{
    ScanFileSystem fs;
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
    fs.refuseListing(tmp.path() + QStringLiteral("/b"), errorNumber);
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    const QStringList tree = FolderTree(tmp.path(), context);
    const QString r = tmp.path() + QLatin1Char('/');
    QStringList expected{r, r + "a/", r + "b/", r + "c/", r + "a/x/", r + "c/z/"};
    if (dropped)
        expected.removeAll(r + "b/");
    QCOMPARE(tree, expected);
    QVERIFY(dialogs.shown.isEmpty()); // a failed listing is no error box
}

void TestFolderScan::symlinkLoopEndsWithEachFolderOnce()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a/b/up->..", "a/top->..", "c/twin->../a/b", "c/self->."}));
    ScanFileSystem fs;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    const QStringList tree = FolderTree(tmp.path(), context);
    const QString r = tmp.path() + QLatin1Char('/');
    QCOMPARE(tree, QStringList({r, r + "a/", r + "c/", r + "a/b/"}));
}

void TestFolderScan::longFolderIsKeptButNotListed()
{
    QTemporaryDir tmp;
    const QString r = tmp.path() + QLatin1Char('/');
    const QString one(200, QLatin1Char('n'));
    const QString two(260 - r.size() - one.size() - 2, QLatin1Char('m')); // r + one/ + two/ is 260 long
    QVERIFY(MakeScanTree(tmp.path(), {one + "/" + two + "/deep/"}));
    const QString second = r + one + "/" + two + "/";
    QCOMPARE(second.size(), 260); // at the limit: appended, not listed
    ScanFileSystem fs;
    FakeDialogs dialogs;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    QCOMPARE(FolderTree(tmp.path(), context), QStringList({r, r + one + "/", second}));
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "TestFolderScan.moc"
