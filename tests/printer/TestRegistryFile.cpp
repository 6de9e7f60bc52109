/*
 * Checks RegistryFile, an in-memory hive of keys holding named string values, along with its text
 * form (serialize and parse) and its file form (save and load). Most cases write with setValue,
 * round-trip the result through serialize and parse into a fresh object, and compare what value()
 * returns, so one check covers both directions. Damaged or oversized text, and files that are
 * FIFOs, links, folders or too large, must fail without blocking and leave the object empty,
 * dropping whatever it held. Inputs are built just inside and just outside MaxKeyDepth,
 * MaxKeyLength and MaxFileSize.
 */
#include "registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A key path `depth` levels deep and `length` bytes long: one long name, then one-letter sub-keys, so that every
// parent is nearly as long as the key.
QByteArray keyPath(size_t depth, size_t length)
{
    // Example: depth 3 and length 10 give six 'k' plus "\k\k", which is 10 bytes; the parents
    // "kkkkkk\k" and "kkkkkk" are 8 and 6 bytes. length must be at least 2*(depth-1), or the
    // size_t subtraction wraps.
    return QByteArray(qsizetype(length - 2 * (depth - 1)), 'k') + QByteArray("\\k").repeated(qsizetype(depth - 1));
}

} // namespace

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
    void deletingTakesOnlyWhatItNames_data();
    void deletingTakesOnlyWhatItNames();
    void saveReplacesTheFileAndLoadReadsItBack();
    void missingFileIsAnEmptyHive();
    void hostileFilesReadAsEmptyWithoutWaiting_data();
    void hostileFilesReadAsEmptyWithoutWaiting();
    void aFullSizeHiveOfManyKeysReadsBack();
    void saveRefusesAHiveThatWouldNotReadBack();
    void copiesAndMovesKeepTheirOwnKeys();
};

void TestRegistryFile::valuesSurviveSerializeAndParse_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("plain path") << QByteArray("Software\\Tamberlyn PDF Writer") << QByteArray("OutputFile")
                                << QByteArray("/home/ann/out/a.pdf");
    // An empty name stands for the key's default value.
    QTest::newRow("default value") << QByteArray("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server") << QByteArray()
                                   << QByteArray("/opt/velmorin/bin/wordpad");
    QTest::newRow("quotes and backslashes")
        << QByteArray("K") << QByteArray("a\"b\\c") << QByteArray("C:\\out\\\"x\".pdf");
    QTest::newRow("line breaks and tabs") << QByteArray("K") << QByteArray("v") << QByteArray("one\r\ntwo\tthree\n");
    // The literal is split so that 'b' is not read as part of the \x7f escape. The explicit length
    // 5 keeps the bytes exactly.
    QTest::newRow("other control characters") << QByteArray("K") << QByteArray("v")
                                              << QByteArray("a\x01\x1f\x7f"
                                                            "b",
                                                            5);
    // The explicit length keeps the NUL, which the C-string constructor would cut off at.
    QTest::newRow("NUL inside the data") << QByteArray("K") << QByteArray("v") << QByteArray("a\0b", 3);
    QTest::newRow("UTF-8 text") << QByteArray("Software\\Ünïcode") << QByteArray("Größe")
                                << QByteArray("/tmp/Überschrift – 1.pdf");
    QTest::newRow("empty data") << QByteArray("K") << QByteArray("v") << QByteArray();
    // A name spelled "@" must come back as an ordinary name, distinct from the empty-name default
    // value.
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
    // No raw NUL may reach the text; the NUL row only passes if its byte is escaped.
    QVERIFY2(text.find('\0') == std::string::npos, "control characters are escaped");

    RegistryFile read;
    QVERIFY(read.parse(text));
    const std::string* value = read.value(key.toStdString(), name.toStdString());
    QVERIFY(value);
    QCOMPARE(QByteArray::fromStdString(*value), data);
    // Serializing the parsed copy gives identical text, so the form is stable across round trips.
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
    // Anything after the closing quote of a value makes the whole text invalid.
    QTest::newRow("text after the data") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"1\" junk\n");
    QTest::newRow("unclosed key") << QByteArray("Tamberlyn Registry 1\n[K\n\"v\"=\"1\"\n");
    QTest::newRow("empty key") << QByteArray("Tamberlyn Registry 1\n[\\]\n\"v\"=\"1\"\n");
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("missing equals") << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\" \"1\"\n");
    // Each parent of a key is a key of its own: without limits one deep key costs the square of its length.
    QTest::newRow("one key nested a megabyte deep")
        << QByteArray("Tamberlyn Registry 1\n[" + QByteArray("a\\").repeated(512 * 1024 - 8) + "]\n");
    // 40 bytes is well within the length limit, so only the depth goes over.
    QTest::newRow("key one level too deep")
        << QByteArray("Tamberlyn Registry 1\n[" + keyPath(RegistryFile::MaxKeyDepth + 1, 40) + "]\n");
    // At depth 2, only the length is one byte over.
    QTest::newRow("key one byte too long")
        << QByteArray("Tamberlyn Registry 1\n[" + keyPath(2, RegistryFile::MaxKeyLength + 1) + "]\n");
    QTest::newRow("text over the size limit")
        << QByteArray("Tamberlyn Registry 1\n[K]\n\"v\"=\"" + QByteArray(RegistryFile::MaxFileSize, 'x') + "\"\n");
}

void TestRegistryFile::damagedTextReadsAsEmptyHive()
{
    QFETCH(QByteArray, text);

    RegistryFile file;
    // Content set before the parse must be gone after a failed parse, not kept or merged.
    file.setValue("Left", "over", "from before");
    QVERIFY(!file.parse(text.toStdString()));
    QVERIFY(file.keys().empty());
    QVERIFY(!file.value("K", "v"));
}

void TestRegistryFile::keysAndValueNamesIgnoreLetterCase()
{
    RegistryFile file;
    file.setValue("Software\\Tamberlyn PDF Writer", "OutputFile", "/a.pdf");
    // Different letter case and a trailing backslash still name the same key and value, so this
    // overwrites /a.pdf.
    file.setValue("SOFTWARE\\tamberlyn pdf writer\\", "outputfile", "/b.pdf");

    // keys() is expected to list Software and Software\Tamberlyn PDF Writer, in that order, which
    // back() relies on.
    QCOMPARE(file.keys().size(), size_t(2)); // Software and its sub-key
    QCOMPARE(*file.value("software\\TAMBERLYN PDF WRITER", "OUTPUTFILE"), std::string("/b.pdf"));
    // The spelling first used stays.
    QCOMPARE(file.keys().back().path, std::string("Software\\Tamberlyn PDF Writer"));
    QCOMPARE(file.keys().back().values.front().name, std::string("OutputFile"));
}

void TestRegistryFile::creatingAKeyCreatesItsParents()
{
    RegistryFile file;
    // Leading, trailing and doubled backslashes are dropped, leaving the path A\B\C.
    file.ensureKey("\\A\\\\B\\C\\");
    QVERIFY(file.findKey("A"));
    QVERIFY(file.findKey("A\\B"));
    QVERIFY(file.findKey("A\\B\\C"));
    // Creating a key adds no default value to it.
    QVERIFY(!file.value("A\\B\\C", ""));
}

void TestRegistryFile::deletingTakesOnlyWhatItNames_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value"); // empty: the key itself goes
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArrayList>("left"); // key|value pairs that must still read back

    // "Software\Wx" starts with the same letters as "Software\W", to catch deletes that match by
    // prefix.
    const QByteArrayList all{"Software\\W|Run", "Software\\W\\Jobs|a.rtf", "Software\\W\\Jobs|b.rtf",
                             "Software\\W\\Jobs\\Deep|x", "Software\\Wx|y"};
    // Value names match without regard to case, so "A.RTF" removes a.rtf.
    QTest::newRow("one value") << QByteArray("Software\\W\\Jobs") << QByteArray("A.RTF") << true
                               << QByteArrayList{all[0], all[2], all[3], all[4]};
    QTest::newRow("a value that is not there")
        << QByteArray("Software\\W\\Jobs") << QByteArray("c.rtf") << false << all;
    // Case and a trailing backslash do not matter, and the key's sub-key Deep goes with it.
    QTest::newRow("a key with its sub-keys")
        << QByteArray("software\\w\\JOBS\\") << QByteArray() << true << QByteArrayList{all[0], all[4]};
    // A key whose name only begins like the deleted one stays.
    QTest::newRow("a key and not its namesake")
        << QByteArray("Software\\W") << QByteArray() << true << QByteArrayList{all[4]};
    QTest::newRow("a key that is not there") << QByteArray("Software\\W\\Gone") << QByteArray() << false << all;
}

void TestRegistryFile::deletingTakesOnlyWhatItNames()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, found);
    QFETCH(QByteArrayList, left);

    RegistryFile file;
    // Must match the list in the _data function, since `left` holds entries of that list.
    const QByteArrayList all{"Software\\W|Run", "Software\\W\\Jobs|a.rtf", "Software\\W\\Jobs|b.rtf",
                             "Software\\W\\Jobs\\Deep|x", "Software\\Wx|y"};
    for (const QByteArray& pair : all)
        file.setValue(pair.split('|')[0].toStdString(), pair.split('|')[1].toStdString(),
                      "data of " + pair.toStdString());
    const bool deleted =
        value.isEmpty() ? file.deleteKey(key.toStdString()) : file.deleteValue(key.toStdString(), value.toStdString());
    QCOMPARE(deleted, found);

    // What stays reads back the same, also after a round through the text form.
    RegistryFile read;
    QVERIFY(read.parse(file.serialize()));
    for (const QByteArray& pair : all) {
        const std::string* data = read.value(pair.split('|')[0].toStdString(), pair.split('|')[1].toStdString());
        QVERIFY2(bool(data) == left.contains(pair), pair.constData());
        if (data)
            QCOMPARE(*data, "data of " + pair.toStdString());
    }
    // A deleted key must be absent itself, not just emptied of its values.
    if (value.isEmpty() && found)
        QVERIFY(!read.findKey(key.toStdString()));
}

void TestRegistryFile::saveReplacesTheFileAndLoadReadsItBack()
{
    QTemporaryDir dir;
    // The sub/folder directories do not exist yet; the first save must create them.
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
    // The file keeps the requested mode 0600 even after being replaced.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub/folder"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestRegistryFile::missingFileIsAnEmptyHive()
{
    QTemporaryDir dir;
    RegistryFile file;
    file.setValue("K", "v", "x");
    // A missing file loads successfully and clears what the object held before.
    QVERIFY(file.load(dir.filePath(QStringLiteral("none.reg")).toStdString()));
    QVERIFY(file.keys().empty());
}

void TestRegistryFile::hostileFilesReadAsEmptyWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");

    // A FIFO would block a plain open() until someone writes, and the printer with it.
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    // Even a link to a valid hive is refused, so only a regular file is ever read.
    QTest::newRow("symbolic link to a good hive") << QStringLiteral("link");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("regular file over the size limit") << QStringLiteral("big");
}

void TestRegistryFile::hostileFilesReadAsEmptyWithoutWaiting()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.reg"));
    RegistryFile written;
    written.setValue("K", "v", "1");
    QVERIFY(written.save(good.toStdString()));
    const QString hive = dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    // Exactly one kind of object is put at the hive's path, chosen by the row.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(good, hive));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(hive));
    else {
        QFile file(hive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written.serialize().c_str());
        // The file starts with valid text and is then grown with zero bytes to one past
        // MaxFileSize, so only its size is wrong.
        QVERIFY(file.resize(qint64(RegistryFile::MaxFileSize) + 1));
    }

    RegistryFile read;
    read.setValue("Left", "over", "from before");
    std::string error;
    // Each kind must fail with an error message and leave the object empty; for the FIFO,
    // returning at all shows no blocking open.
    QVERIFY(!read.load(hive.toStdString(), &error));
    QVERIFY(!error.empty());
    QVERIFY(read.keys().empty());
    QVERIFY(!read.value("K", "v"));
}

void TestRegistryFile::aFullSizeHiveOfManyKeysReadsBack()
{
    // Keys at the depth and length limits, each with its own parents, and many values in one key: the most a
    // hive can ask of the reader.
    QByteArray many = "[Many]\n";
    // Value i holds i*7, so "Value 1999" holds 13993.
    for (int i = 0; i < 2000; ++i)
        many += "\"Value " + QByteArray::number(i) + "\"=\"" + QByteArray::number(i * 7) + "\"\n";
    QByteArray text = "Tamberlyn Registry 1\n";
    int keys = 0;
    // Room leaves space for the Many block, one more key line of at most MaxKeyLength bytes, and
    // its line overhead, so the text stays under MaxFileSize.
    const qsizetype room =
        qsizetype(RegistryFile::MaxFileSize) - many.size() - qsizetype(RegistryFile::MaxKeyLength) - 32;
    while (text.size() < room) {
        QByteArray path = keyPath(RegistryFile::MaxKeyDepth, RegistryFile::MaxKeyLength);
        // The first eight bytes become a zero-padded counter, so each key has its own top-level
        // name and brings MaxKeyDepth new keys. For example, key 0 starts with 00000000.
        path.replace(0, 8, QByteArray::number(keys++).rightJustified(8, '0'));
        // The counter has already been incremented, so key 0 holds "1" and the last key holds
        // `keys`.
        text += "[" + path + "]\n\"v\"=\"" + QByteArray::number(keys) + "\"\n";
    }
    text += many;
    QVERIFY(text.size() <= qsizetype(RegistryFile::MaxFileSize));

    RegistryFile file;
    QVERIFY(file.parse(text.toStdString()));
    // Every deep key adds exactly MaxKeyDepth keys (itself and its parents), plus one for Many.
    QCOMPARE(file.keys().size(), size_t(keys) * RegistryFile::MaxKeyDepth + 1);
    QByteArray last = keyPath(RegistryFile::MaxKeyDepth, RegistryFile::MaxKeyLength);
    last.replace(0, 8, QByteArray::number(keys - 1).rightJustified(8, '0'));
    // Looked up in upper case, so the case-insensitive lookup is also exercised at full length.
    QCOMPARE(*file.value(last.toUpper().toStdString(), "V"), std::to_string(keys));
    QCOMPARE(*file.value("many", "VALUE 1999"), std::string("13993"));
}

void TestRegistryFile::saveRefusesAHiveThatWouldNotReadBack()
{
    QTemporaryDir dir;
    const std::string fileName = dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")).toStdString();
    RegistryFile file;
    // A key one level too deep exists in memory but could not be parsed again, so save must refuse
    // it.
    file.setValue(keyPath(RegistryFile::MaxKeyDepth + 1, 40).toStdString(), "v", "1");
    std::string error;
    QVERIFY(!file.save(fileName, 0600, &error));
    QVERIFY(!error.empty());
    // Neither the hive nor any temporary file may be left behind by the refused save.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestRegistryFile::copiesAndMovesKeepTheirOwnKeys()
{
    // The original is on the heap so it can be destroyed after the move, showing that `moved` does
    // not depend on it.
    auto original = std::make_unique<RegistryFile>();
    for (int i = 0; i < 100; ++i)
        original->setValue("Key " + std::to_string(i), "Value", std::to_string(i));
    RegistryFile copy = *original;
    copy.setValue("Key 5", "value", "changed");
    RegistryFile assigned;
    assigned.setValue("Other", "v", "x");
    // Assignment replaces Other with copy's keys instead of merging them.
    assigned = copy;
    RegistryFile moved = std::move(*original);
    original.reset();

    QCOMPARE(*copy.value("key 5", "VALUE"), std::string("changed"));
    QCOMPARE(*assigned.value("key 5", "VALUE"), std::string("changed"));
    QVERIFY(!assigned.value("Other", "v"));
    QCOMPARE(*moved.value("key 5", "VALUE"), std::string("5"));
    QCOMPARE(*moved.value("KEY 99", "value"), std::string("99"));
    moved.setValue("Key 99", "Value", "new");
    // A differently cased name overwrites the existing value instead of adding a second one.
    QCOMPARE(moved.keys().back().values.size(), size_t(1));
    // The change made to `moved` does not reach `assigned`, so the two share no keys.
    QCOMPARE(*assigned.value("Key 99", "Value"), std::string("99"));
}

QTEST_GUILESS_MAIN(TestRegistryFile)
#include "TestRegistryFile.moc"
