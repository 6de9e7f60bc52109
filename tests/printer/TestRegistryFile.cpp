#include "platform/linux/cups/RegistryFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestRegistryFile final : public QObject
{
    Q_OBJECT

private slots:
    void valuesSurviveSerializeAndParse_data();
    void valuesSurviveSerializeAndParse();
    void damagedTextReadsAsEmptyHive_data();
    void damagedTextReadsAsEmptyHive();
    void keysAndValueNamesIgnoreLetterCase();
    void creatingAKeyCreatesItsParents();
    void saveReplacesTheFileAndLoadReadsItBack();
    void missingFileIsAnEmptyHive();
};

void TestRegistryFile::valuesSurviveSerializeAndParse_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("plain path") << QByteArray("Software\\Tamberlyn PDF Writer") << QByteArray("OutputFile")
                                << QByteArray("/home/ann/out/a.pdf");
    QTest::newRow("default value") << QByteArray("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server") << QByteArray()
                                   << QByteArray("/opt/velmorin/bin/wordpad");
    QTest::newRow("quotes and backslashes")
        << QByteArray("K") << QByteArray("a\"b\\c") << QByteArray("C:\\out\\\"x\".pdf");
    QTest::newRow("line breaks and tabs") << QByteArray("K") << QByteArray("v") << QByteArray("one\r\ntwo\tthree\n");
    QTest::newRow("other control characters") << QByteArray("K") << QByteArray("v")
                                              << QByteArray("a\x01\x1f\x7f"
                                                            "b",
                                                            5);
    QTest::newRow("NUL inside the data") << QByteArray("K") << QByteArray("v") << QByteArray("a\0b", 3);
    QTest::newRow("UTF-8 text") << QByteArray("Software\\Ünïcode") << QByteArray("Größe")
                                << QByteArray("/tmp/Überschrift – 1.pdf");
    QTest::newRow("empty data") << QByteArray("K") << QByteArray("v") << QByteArray();
    QTest::newRow("at sign as a name") << QByteArray("K") << QByteArray("@") << QByteArray("not the default");
}

void TestRegistryFile::valuesSurviveSerializeAndParse()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, data);

    RegistryFile written;
    written.setValue(key.toStdString(), name.toStdString(), data.toStdString());
    const std::string text = written.serialize();
    QVERIFY2(text.find('\0') == std::string::npos, "control characters are escaped");

    RegistryFile read;
    QVERIFY(read.parse(text));
    const std::string* value = read.value(key.toStdString(), name.toStdString());
    QVERIFY(value);
    QCOMPARE(QByteArray::fromStdString(*value), data);
    QCOMPARE(read.serialize(), text);
}

void TestRegistryFile::damagedTextReadsAsEmptyHive_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no header") << QByteArray("[K]\n\"v\"=\"1\"\n");
    QTest::newRow("cut inside a value") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"/home/ann/ou");
    QTest::newRow("unknown escape") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"a\\qb\"\n");
    QTest::newRow("bad hex escape") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"a\\xZ1\"\n");
    QTest::newRow("value before any key") << QByteArray("Tamberlyn Registry 1\n\"v\"=\"1\"\n");
    QTest::newRow("text after the data") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"1\" junk\n");
    QTest::newRow("unclosed key") << QByteArray("Tamberlyn Registry 1\n[K\n\"v\"=\"1\"\n");
    QTest::newRow("empty key") << QByteArray("Tamberlyn Registry 1\n[\\]\n\"v\"=\"1\"\n");
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("missing equals") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\" \"1\"\n");
}

void TestRegistryFile::damagedTextReadsAsEmptyHive()
{
    QFETCH(QByteArray, text);

    RegistryFile file;
    file.setValue("Left", "over", "from before");
    QVERIFY(!file.parse(text.toStdString()));
    QVERIFY(file.keys().empty());
    QVERIFY(!file.value("K", "v"));
}

void TestRegistryFile::keysAndValueNamesIgnoreLetterCase()
{
    RegistryFile file;
    file.setValue("Software\\Tamberlyn PDF Writer", "OutputFile", "/a.pdf");
    file.setValue("SOFTWARE\\tamberlyn pdf writer\\", "outputfile", "/b.pdf");

    QCOMPARE(file.keys().size(), size_t(2)); // Software and its sub-key
    QCOMPARE(*file.value("software\\TAMBERLYN PDF WRITER", "OUTPUTFILE"), std::string("/b.pdf"));
    // The spelling first used stays.
    QCOMPARE(file.keys().back().path, std::string("Software\\Tamberlyn PDF Writer"));
    QCOMPARE(file.keys().back().values.front().name, std::string("OutputFile"));
}

void TestRegistryFile::creatingAKeyCreatesItsParents()
{
    RegistryFile file;
    file.ensureKey("\\A\\\\B\\C\\");
    QVERIFY(file.findKey("A"));
    QVERIFY(file.findKey("A\\B"));
    QVERIFY(file.findKey("A\\B\\C"));
    QVERIFY(!file.value("A\\B\\C", ""));
}

void TestRegistryFile::saveReplacesTheFileAndLoadReadsItBack()
{
    QTemporaryDir dir;
    const std::string fileName = dir.filePath(QStringLiteral("sub/folder/HKEY_CURRENT_USER.reg")).toStdString();
    RegistryFile file;
    file.setValue("K", "v", "first");
    std::string error;
    QVERIFY2(file.save(fileName, 0600, &error), error.c_str());
    file.setValue("K", "v", "second");
    QVERIFY2(file.save(fileName, 0600, &error), error.c_str());

    RegistryFile read;
    QVERIFY(read.load(fileName, &error));
    QCOMPARE(*read.value("K", "v"), std::string("second"));
    struct stat st
    {
    };
    QCOMPARE(::stat(fileName.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub/folder"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestRegistryFile::missingFileIsAnEmptyHive()
{
    QTemporaryDir dir;
    RegistryFile file;
    file.setValue("K", "v", "x");
    QVERIFY(file.load(dir.filePath(QStringLiteral("none.reg")).toStdString()));
    QVERIFY(file.keys().empty());
}

QTEST_GUILESS_MAIN(TestRegistryFile)
#include "TestRegistryFile.moc"
