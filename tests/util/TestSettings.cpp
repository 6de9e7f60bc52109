/*
 * Covers the settings helpers: ReadSetting hands back defaults as text whatever their type,
 * SettingToBool accepts True and False in any case plus -1, 1 and 0 and throws AppError on
 * anything else, and QSettingsStore round-trips values through its file. Second stores opened on
 * the same folder prove the values reached disk rather than only memory.
 */
#include "fakes/FakeServices.h"
#include "platform/linux/QSettingsStore.h"
#include "util/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void defaultsArriveAsText_data();
    void defaultsArriveAsText();
    void toBool_data();
    void toBool();
    void qsettingsRoundTrip();
    void unwritableStoreThrows();
    void everyByteCharacterSurvivesTheFile();
};

void TestSettings::defaultsArriveAsText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // kind selects the default type passed in defaultsArriveAsText: 0 an int, 1 a bool, 2 a C
    // string.
    QTest::newRow("number 1") << 0 << "1";
    // A bool default comes back capitalised as "False".
    QTest::newRow("Boolean false") << 1 << "False";
    QTest::newRow("text") << 2 << "rtf";
}

void TestSettings::defaultsArriveAsText()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    MemorySettings store;
    QString got;
    if (kind == 0)
        got = ReadSetting(store, QStringLiteral("Option1"), 1);
    else if (kind == 1)
        got = ReadSetting(store, QStringLiteral("Snapshot"), false);
    else
        got = ReadSetting(store, QStringLiteral("Extension"), "rtf");
    QCOMPARE(got, expected);
}

void TestSettings::toBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true << true;
    QTest::newRow("true lower") << "true" << true << true;
    QTest::newRow("FALSE upper") << "FALSE" << true << false;
    // Both -1 and 1 read as true.
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("maybe") << "maybe" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestSettings::toBool()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, expected);
    // Rows marked invalid expect AppError instead of a value.
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(AppError, SettingToBool(text));
        return;
    }
    QCOMPARE(SettingToBool(text), expected);
}

void TestSettings::qsettingsRoundTrip()
{
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    QCOMPARE(ReadSetting(store, QStringLiteral("Location"), "/default/"), QStringLiteral("/default/"));
    WriteSetting(store, QStringLiteral("Location"), QStringLiteral("/out dir/ä/"));
    WriteSetting(store, QStringLiteral("Option1"), BoolText(false));
    // A fresh store on the same folder can only see these values if they were written to the file.
    QSettingsStore again(dir.path());
    QCOMPARE(ReadSetting(again, QStringLiteral("Location"), "x"), QStringLiteral("/out dir/ä/"));
    // The stored "False" wins over the int default 1, which would otherwise read as "1".
    QCOMPARE(ReadSetting(again, QStringLiteral("Option1"), 1), QStringLiteral("False"));
    // The file carries the application name and the section.
    QFile file(store.fileFor(SettingsApp));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("[Velmorin]"));
    QVERIFY(file.fileName().endsWith(QStringLiteral("Tamberlyn.conf")));
}

void TestSettings::unwritableStoreThrows()
{
    // A file where the store's folder should be refuses the write even to root.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("config"));
    QFile blocker(notAFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store is given a file path as its folder, so no settings file can be created under it.
    QSettingsStore store(notAFolder);
    QVERIFY_THROWS_EXCEPTION(AppError, WriteSetting(store, QStringLiteral("Location"), QStringLiteral("x")));
}

void TestSettings::everyByteCharacterSurvivesTheFile()
{
    // The scrambled sample list uses every character from 1 to 255.
    QString text;
    // Starts at 1, leaving out the NUL character.
    for (int c = 1; c <= 255; ++c)
        text += QChar(c);
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    WriteSetting(store, QStringLiteral("Snapshot"), text);
    QSettingsStore again(dir.path());
    QCOMPARE(ReadSetting(again, QStringLiteral("Snapshot"), QString()), text);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
