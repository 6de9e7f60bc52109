/*
 * Table-driven checks of the path helpers under both PathForm values: CleanPath collapsing
 * separator runs, FileNameOf and FolderOf splitting at the last separator, and FileIsPresent and
 * FolderExists against a real temporary folder. Each *_data slot builds rows of form, input and
 * expected result, and its paired slot fetches them and compares one call per row.
 */
#include "util/Paths.h"

#include <QTemporaryDir>
#include <QTest>

class TestPaths final : public QObject
{
    Q_OBJECT

private slots:
    void cleanPath_data();
    void cleanPath();
    void fileNameOf_data();
    void fileNameOf();
    void folderOf_data();
    void folderOf();
    void existenceTests();
};

void TestPaths::cleanPath_data()
{
    // PathForm goes into the table as int and is cast back with PathForm(form) in the fetching
    // slot.
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const int win = int(PathForm::Windows);
    const int posix = int(PathForm::Posix);
    QTest::newRow("win doubled") << win << R"(C:\Out\\a.pdf)" << R"(C:\Out\a.pdf)";
    // Interior runs: two collapse to one, but three or four both end as two, so the rule is not
    // one separator per run.
    QTest::newRow("win three become two") << win << R"(C:\Out\\\a.pdf)" << R"(C:\Out\\a.pdf)";
    QTest::newRow("win four become two") << win << R"(C:\Out\\\\a.pdf)" << R"(C:\Out\\a.pdf)";
    // A leading pair is kept as the network prefix while the doubles after it collapse.
    QTest::newRow("win network doubled inside") << win << R"(\\srv\\share\\a.pdf)" << R"(\\srv\share\a.pdf)";
    // Three leading separators shrink to the two-character network prefix.
    QTest::newRow("win network three leading") << win << R"(\\\srv\share\x.pdf)" << R"(\\srv\share\x.pdf)";
    // A single leading separator is widened to two, the same prefix form as a network path.
    QTest::newRow("win single leading becomes two") << win << R"(\folder\a.rtf)" << R"(\\folder\a.rtf)";
    QTest::newRow("win lone separator") << win << R"(\)" << R"(\\)";
    QTest::newRow("win empty") << win << "" << "";
    QTest::newRow("win root joined") << win << R"(C:\\a.rtf)" << R"(C:\a.rtf)";
    // In Windows form only the backslash is a separator, so forward-slash runs pass through
    // unchanged.
    QTest::newRow("win forward slashes untouched") << win << "C:/a//b" << "C:/a//b";
    QTest::newRow("posix doubled") << posix << "/out//a.pdf" << "/out/a.pdf";
    QTest::newRow("posix three become two") << posix << "/out///a.pdf" << "/out//a.pdf";
    // Unlike the Windows form, which keeps or makes a leading pair, a Posix leading run shrinks to
    // one.
    QTest::newRow("posix leading run becomes one") << posix << "///out/a.pdf" << "/out/a.pdf";
    QTest::newRow("posix root joined") << posix << "//a.rtf" << "/a.rtf";
    QTest::newRow("posix lone separator") << posix << "/" << "/";
    QTest::newRow("posix relative") << posix << "a//b.pdf" << "a/b.pdf";
    QTest::newRow("posix empty") << posix << "" << "";
}

void TestPaths::cleanPath()
{
    QFETCH(int, form);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(CleanPath(path, PathForm(form)), expected);
}

void TestPaths::fileNameOf_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("win no separator") << int(PathForm::Windows) << "report.rtf" << "report.rtf";
    // A trailing separator leaves nothing after it, so the name is empty.
    QTest::newRow("win trailing separator") << int(PathForm::Windows) << R"(C:\Docs\)" << "";
    QTest::newRow("win full") << int(PathForm::Windows) << R"(C:\Docs\a.rtf)" << "a.rtf";
    QTest::newRow("posix full") << int(PathForm::Posix) << "/home/u/a b.rtf" << "a b.rtf";
    // Posix form splits only on the forward slash, so the backslash stays inside the name.
    QTest::newRow("posix backslash is a name character") << int(PathForm::Posix) << R"(/in/a\b.rtf)" << R"(a\b.rtf)";
    QTest::newRow("posix empty") << int(PathForm::Posix) << "" << "";
}

void TestPaths::fileNameOf()
{
    QFETCH(int, form);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameOf(path, PathForm(form)), expected);
}

void TestPaths::folderOf_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // FolderOf returns everything up to and including the last separator, and empty when there is
    // none.
    QTest::newRow("win no separator") << int(PathForm::Windows) << "report.rtf" << "";
    QTest::newRow("win root file") << int(PathForm::Windows) << R"(C:\a.rtf)" << R"(C:\)";
    QTest::newRow("win nested") << int(PathForm::Windows) << R"(C:\Docs\a.rtf)" << R"(C:\Docs\)";
    QTest::newRow("posix root file") << int(PathForm::Posix) << "/a.rtf" << "/";
    QTest::newRow("posix nested") << int(PathForm::Posix) << "/in/a.rtf" << "/in/";
}

void TestPaths::folderOf()
{
    QFETCH(int, form);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FolderOf(path, PathForm(form)), expected);
}

void TestPaths::existenceTests()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The accented characters and the space check that existence tests cope with such names on
    // disk.
    const QString file = dir.filePath(QStringLiteral("é ü.rtf"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    QVERIFY(FileIsPresent(file));
    // An empty path counts as absent rather than as the current folder.
    QVERIFY(!FileIsPresent(QString()));
    QVERIFY(!FileIsPresent(dir.filePath(QStringLiteral("missing.rtf"))));
    QVERIFY(FolderExists(dir.path()));
    // FolderExists is false for an existing file, so it tests for a folder specifically.
    QVERIFY(!FolderExists(file));
    QVERIFY(!FolderExists(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!FolderExists(QString()));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "TestPaths.moc"
