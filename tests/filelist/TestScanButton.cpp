/*
 * Tests the form's scan button end to end: each test queues answers for the extension prompt and
 * the folder dialog, clicks PushButton4, then checks the list view's texts, the dialogs shown, the
 * stored settings and the mouse pointer. The scan reads real temporary trees built by
 * MakeScanTree, and per-path attributes, refused listings and a root mark are set on
 * ScanFileSystem before the click. init builds a fresh FakeServices, file system and form for
 * every test and cleanup destroys them, so no queued answer or setting carries over. The
 * table-driven test turns each row into one expected listing order.
 */
#include "app/Form1.h"

#include "ScanFileSystem.h"
#include "ScanTree.h"
#include "fakes/FakeServices.h"
#include "fakes/ListTexts.h"
#include "filelist/FileListView.h"
#include "util/AppTitle.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exact prompt text, including the two carriage returns, is compared in
// promptsWithTheStoredChoices, so any change to the form's wording must be made here too.
const QString ExtensionPrompt = QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, "
                                               "doc for all doc files, etc.)");

// "path=value" pairs of a table column.
QList<QPair<QString, int>> pairs(const QStringList& items)
{
    QList<QPair<QString, int>> out;
    for (const QString& item : items)
        out.append({item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1).toInt()});
    return out;
}

} // namespace

class TestScanButton final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addsMatchingFilesOfTheTree_data();
    void addsMatchingFilesOfTheTree();
    void promptsWithTheStoredChoices();
    void promptDefaultsWithoutStoredChoices();
    void cancelAtTheExtensionPromptSavesNothing();
    void cancelAtTheFolderDialogKeepsTheLastFolder();
    void scanningTwiceAddsTwice();
    void windowKeepsHandlingEventsWithHourglassDuringScan();
    void unreadableFolderIsDropped();
    void missingFileSystemIsReportedAndPointerRestored();

private:
    void scan(const QString& ext, const QString& folder);

    std::unique_ptr<FakeServices> m_fx;
    // The services hold only a raw pointer to this object, so it has to outlive the form.
    std::unique_ptr<ScanFileSystem> m_fs;
    std::unique_ptr<Form1> m_form;
};

void TestScanButton::init()
{
    m_fx = std::make_unique<FakeServices>();
    m_fs = std::make_unique<ScanFileSystem>();
    // Set before the form is built from the services.
    m_fx->services.fileSystem = m_fs.get();
    m_form = std::make_unique<Form1>(m_fx->services);
}

void TestScanButton::cleanup()
{
    // The form goes first because it was built from services that point into m_fx and m_fs.
    m_form.reset();
    m_fs.reset();
    m_fx.reset();
}

void TestScanButton::scan(const QString& ext, const QString& folder)
{
    // An empty QString answer acts as a cancel, as the cancel tests show. An answer left unused,
    // such as the folder after a cancelled prompt, stays queued, which is harmless because init
    // rebuilds the fixture for every test.
    m_fx->dialogs.inputAnswers.enqueue(ext);
    m_fx->dialogs.folderAnswers.enqueue(folder);
    QTest::mouseClick(m_form->PushButton4, Qt::LeftButton);
}

void TestScanButton::addsMatchingFilesOfTheTree_data()
{
    // Tree entries ending in "/" make an empty folder and "name->target" makes a symbolic link, as
    // the rows below use them.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("attributes"); // "relative path=value"
    QTest::addColumn<QStringList>("refusals");   // "relative folder=error number"
    // When true, makeRoot marks the picked folder, which changes how its own attributes are
    // treated.
    QTest::addColumn<bool>("pickedIsRoot");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    // Breadth-first trace: the root's a.rtf, then the files of b and d, then b/c/y.rtf, then the
    // two files one level deeper.
    QTest::newRow("picked folder first, then breadth-first")
        << QStringList{"b/c/e/w.rtf", "d/z.rtf", "b/c/y.rtf", "b/x.rtf", "a.rtf", "b/c/f/v.rtf"} << "rtf" << none
        << none << false << QStringList{"a.rtf", "b/x.rtf", "d/z.rtf", "b/c/y.rtf", "b/c/e/w.rtf", "b/c/f/v.rtf"};
    // The empty folder adds nothing, and "*" also takes README, which has no extension.
    QTest::newRow("star loads every file")
        << QStringList{"a.rtf", "n.txt", "README", "s/q.doc", "s/empty/"} << "*" << none << none << false
        << QStringList{"a.rtf", "n.txt", "README", "s/q.doc"};
    // Only the last extension counts, so n.txt.rtf is left out.
    QTest::newRow("txt loads only txt files")
        << QStringList{"a.rtf", "n.txt", "n.txt.rtf", "s/m.txt"} << "txt" << none << none << false
        << QStringList{"n.txt", "s/m.txt"};
    // d.rtf.bak and e.rtx fail. The three matches come back in name order even though they were
    // created as c, a, b.
    QTest::newRow("extension matches in any case")
        << QStringList{"c.Rtf", "a.rtf", "b.RTF", "d.rtf.bak", "e.rtx"} << "rtf" << none << none << false
        << QStringList{"a.rtf", "b.RTF", "c.Rtf"};
    QTest::newRow("extension typed in capitals")
        << QStringList{"a.rtf", "b.RTF", "c.txt"} << "RTF" << none << none << false << QStringList{"a.rtf", "b.RTF"};
    // Created out of order on the real file system, which lists by hash (ext4) or newest first (tmpfs).
    QTest::newRow("name order within each folder, case ignored")
        << QStringList{"m.rtf", "Q/2.rtf", "B.rtf", "z.rtf", "p/1.rtf", "a.rtf", "Q/1.rtf", "Y.rtf", "c.rtf", "_u.rtf"}
        << "rtf" << none << none << false
        << QStringList{"a.rtf", "B.rtf", "c.rtf", "m.rtf", "Y.rtf", "z.rtf", "_u.rtf", "p/1.rtf", "Q/1.rtf", "Q/2.rtf"};
    // The typed extension is not trimmed.
    QTest::newRow("extension with a space matches nothing")
        << QStringList{"a.rtf"} << "rtf " << none << none << false << QStringList{};
    // Only a leading tilde skips a file; a~.rtf is kept.
    QTest::newRow("names beginning with a tilde are skipped")
        << QStringList{"~$x.rtf", "~y.rtf", "a~.rtf"} << "rtf" << none << none << false << QStringList{"a~.rtf"};
    // Only the exact value 34 is skipped here; 2, 35 and 38 all pass.
    QTest::newRow("hidden archive file 34 skipped, 2 and 38 kept")
        << QStringList{"h2.rtf", "h34.rtf", "h38.rtf", "h35.rtf"} << "rtf"
        << QStringList{"h2.rtf=2", "h34.rtf=34", "h38.rtf=38", "h35.rtf=35"} << none << false
        << QStringList{"h2.rtf", "h35.rtf", "h38.rtf"};
    QTest::newRow("a dot file maps to 34 and is skipped")
        << QStringList{".a.rtf", "b.rtf"} << "rtf" << none << none << false << QStringList{"b.rtf"};
    // Folders 22 and 1046 drop their whole subtree. Breadth-first order puts s54/x.rtf before the
    // deeper s18/deep/y.rtf.
    QTest::newRow("folders 22 and 1046 skipped with subtree, 18 and 54 scanned")
        << QStringList{"s22/x.rtf", "s22/deep/y.rtf", "s1046/x.rtf", "s18/x.rtf", "s18/deep/y.rtf", "s54/x.rtf"}
        << "rtf" << QStringList{"s22=22", "s1046=1046", "s18=18", "s54=54"} << none << false
        << QStringList{"s18/x.rtf", "s54/x.rtf", "s18/deep/y.rtf"};
    // Unlike a dot file, a dot folder is not skipped.
    QTest::newRow("a dot folder is scanned")
        << QStringList{".d/x.rtf"} << "rtf" << none << none << false << QStringList{".d/x.rtf"};
    // The "=22" entry is set on the picked folder itself: its own files are listed, but its
    // subfolder s is not entered.
    QTest::newRow("picked folder with 22 keeps its files but is not descended")
        << QStringList{"a.rtf", "s/x.rtf"} << "rtf" << QStringList{"=22"} << none << false << QStringList{"a.rtf"};
    // Once the folder is marked as a root, the same value no longer stops the descent.
    QTest::newRow("picked root folder with 22 is scanned")
        << QStringList{"a.rtf", "s/x.rtf"} << "rtf" << QStringList{"=22"} << none << true
        << QStringList{"a.rtf", "s/x.rtf"};
    // Control characters and '?' drop the folder and everything below it, while Greek and Cyrillic
    // names pass.
    QTest::newRow("unsafe folder names skipped with subtree, Unicode kept")
        << QStringList{QStringLiteral("bad\x01/x.rtf"), QStringLiteral("c1\u0085/x.rtf"), "what?/x.rtf",
                       "what?/deeper/y.rtf", QStringLiteral("Έγγραφα/x.rtf"), QStringLiteral("Документы/x.rtf")}
        << "rtf" << none << none << false
        << QStringList{QStringLiteral("Έγγραφα/x.rtf"), QStringLiteral("Документы/x.rtf")};
    // A refused listing drops the files directly inside that folder as well as its subtree, and it
    // shows no error box.
    QTest::newRow("refused listing drops the folder and its files")
        << QStringList{"a/x.rtf", "a/deep/y.rtf", "b/z.rtf"} << "rtf" << none << QStringList{"a=70"} << false
        << QStringList{"b/z.rtf"};
    QTest::newRow("vanished folder is dropped")
        << QStringList{"a/x.rtf", "b/z.rtf"} << "rtf" << none << QStringList{"b=76"} << false
        << QStringList{"a/x.rtf"};
    // The real folder a/b is reached first as c, one level higher.
    QTest::newRow("symbolic link loop ends, each folder once")
        << QStringList{"a/x.rtf", "a/b/y.rtf", "a/b/up->..", "a/root->..", "c->a/b"} << "rtf" << none << none
        << false << QStringList{"a/x.rtf", "c/y.rtf"};
    // A link to a file is listed under the link's own name; the dangling gone.rtf is dropped.
    QTest::newRow("link to a file is added")
        << QStringList{"a.rtf", "l.rtf->a.rtf", "gone.rtf->nowhere"} << "rtf" << none << none << false
        << QStringList{"a.rtf", "l.rtf"};
}

void TestScanButton::addsMatchingFilesOfTheTree()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, ext);
    QFETCH(QStringList, attributes);
    QFETCH(QStringList, refusals);
    QFETCH(bool, pickedIsRoot);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), tree));
    const QString root = tmp.path();
    // An empty relative path maps to the root itself, which is what the "=22" rows need.
    auto full = [&](const QString& relative) { return relative.isEmpty() ? root : root + QLatin1Char('/') + relative; };
    // Every attribute, refusal and root mark has to be in place before the click, because the scan
    // reads them as it lists.
    for (const auto& [path, value] : pairs(attributes))
        m_fs->setAttributes(full(path), value);
    for (const auto& [path, number] : pairs(refusals))
        m_fs->refuseListing(full(path), number);
    if (pickedIsRoot)
        m_fs->makeRoot(root);

    scan(ext, root);

    QStringList wanted;
    for (const QString& relative : expected)
        wanted << full(relative);
    // The comparison checks order as well as content.
    QCOMPARE(ListTexts(*m_form->ListView1), wanted);
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
    // The pointer must be back to default after every successful scan.
    QCOMPARE(m_form->mousePointer(), int(Pointer::Default));
}

void TestScanButton::promptsWithTheStoredChoices()
{
    // Stored values become the defaults of the two dialogs.
    m_fx->settings.values.insert(QStringLiteral("Extension"), QStringLiteral("doc"));
    m_fx->settings.values.insert(QStringLiteral("LastFolder"), QStringLiteral("/srv/docs"));
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.txt"}));
    scan(QStringLiteral("txt"), tmp.path());

    const auto& shown = m_fx->dialogs.shown;
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, QStringLiteral("input"));
    QCOMPARE(shown[0].text, ExtensionPrompt);
    QCOMPARE(shown[0].caption, AppTitle());
    QCOMPARE(shown[0].defaultText, QStringLiteral("doc"));
    QCOMPARE(shown[1].kind, QStringLiteral("folder"));
    QCOMPARE(shown[1].text, QStringLiteral("Please select folder:"));
    QCOMPARE(shown[1].defaultText, QStringLiteral("/srv/docs"));
    // The answers given overwrite both stored values.
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("Extension")), QStringLiteral("txt"));
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("LastFolder")), tmp.path());
    QCOMPARE(ListTexts(*m_form->ListView1), QStringList{tmp.path() + QStringLiteral("/a.txt")});
}

void TestScanButton::promptDefaultsWithoutStoredChoices()
{
    // With no stored Extension the prompt offers "rtf". The empty answer cancels, so only one
    // dialog is shown.
    scan(QString(), QString());
    QCOMPARE(m_fx->dialogs.shown.size(), 1);
    QCOMPARE(m_fx->dialogs.shown[0].defaultText, QStringLiteral("rtf"));
}

void TestScanButton::cancelAtTheExtensionPromptSavesNothing()
{
    scan(QString(), QStringLiteral("/tmp"));
    QCOMPARE(m_fx->dialogs.shown.size(), 1); // no folder dialog
    // Cancelling the prompt writes no setting at all, not even the extension.
    QVERIFY(m_fx->settings.writes.isEmpty());
    QCOMPARE(m_form->ListView1->count(), 0);
}

void TestScanButton::cancelAtTheFolderDialogKeepsTheLastFolder()
{
    m_fx->settings.values.insert(QStringLiteral("LastFolder"), QStringLiteral("/srv/old"));
    scan(QStringLiteral("txt"), QString());
    // The extension is saved before the folder dialog opens, so cancelling the folder dialog still
    // leaves exactly this one write.
    QCOMPARE(m_fx->settings.writes, QStringList{QStringLiteral("Extension=txt")});
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("LastFolder")), QStringLiteral("/srv/old"));
    QCOMPARE(m_form->ListView1->count(), 0);
    QCOMPARE(m_form->mousePointer(), int(Pointer::Default));
}

void TestScanButton::scanningTwiceAddsTwice()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", "s/b.rtf"}));
    scan(QStringLiteral("rtf"), tmp.path());
    scan(QStringLiteral("rtf"), tmp.path());
    const QString a = tmp.path() + QStringLiteral("/a.rtf");
    const QString b = tmp.path() + QStringLiteral("/s/b.rtf");
    // The second scan appends to the list without removing duplicates.
    QCOMPARE(ListTexts(*m_form->ListView1), QStringList({a, b, a, b}));
}

void TestScanButton::windowKeepsHandlingEventsWithHourglassDuringScan()
{
    QTemporaryDir tmp;
    QStringList tree;
    // Twenty folders give the scan many listings during which it can let events through.
    for (int i = 0; i < 20; ++i)
        tree << QStringLiteral("f%1/x.rtf").arg(i);
    QVERIFY(MakeScanTree(tmp.path(), tree));
    int pointerSeen = -1;
    // A zero-delay timer fires only when events are processed. Because the click runs
    // synchronously, it can only fire during the scan if the scan itself processes events. If it
    // never fires, pointerSeen stays -1.
    QTimer::singleShot(0, this, [&] { pointerSeen = m_form->mousePointer(); });
    scan(QStringLiteral("rtf"), tmp.path());
    QCOMPARE(pointerSeen, int(Pointer::Hourglass)); // the timer fired inside the scan
    QCOMPARE(m_form->mousePointer(), int(Pointer::Default));
    QCOMPARE(m_form->ListView1->count(), 20);
}

void TestScanButton::unreadableFolderIsDropped()
{
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf", "locked/x.rtf"}));
    const QByteArray locked = QFile::encodeName(tmp.path() + QStringLiteral("/locked"));
    // Mode 0 makes the folder unreadable to any user who is not root.
    QVERIFY(chmod(locked.constData(), 0) == 0);
    {
        // Root reads every folder: the scan then runs as an ordinary user (nobody).
        const bool root = geteuid() == 0;
        // For root, the tree is opened to others so that the unprivileged user can still list the
        // picked folder. For a non-root run, both checks pass without doing anything.
        QVERIFY(!root || chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        QVERIFY(!root || seteuid(65534) == 0);
        // The guard restores the effective user even when a check returns early. If that fails,
        // the run aborts, because later tests would otherwise run unprivileged.
        const auto back = qScopeGuard([root] {
            if (root && seteuid(0) != 0)
                qFatal("cannot become root again");
        });
        scan(QStringLiteral("rtf"), tmp.path());
    }
    // This runs after the effective user is restored, so the locked folder can be listed again
    // when the temporary tree is removed.
    chmod(locked.constData(), 0700);
    QCOMPARE(ListTexts(*m_form->ListView1), QStringList{tmp.path() + QStringLiteral("/a.rtf")});
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
}

void TestScanButton::missingFileSystemIsReportedAndPointerRestored()
{
    // The file system is cleared after the form is built, so the click finds it missing at scan
    // time.
    m_fx->services.fileSystem = nullptr;
    QTemporaryDir tmp;
    QVERIFY(MakeScanTree(tmp.path(), {"a.rtf"}));
    scan(QStringLiteral("rtf"), tmp.path());
    const auto boxes = m_fx->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.contains(QStringLiteral("in Corvahn2021/08/31.Form1.PushButton4_Click at line 116")));
    // Even on the error path, the pointer must be back to default.
    QCOMPARE(m_form->mousePointer(), int(Pointer::Default));
}

QTEST_MAIN(TestScanButton)
#include "TestScanButton.moc"
