/*
 * Checks OfficeEnvironment, which turns our environment entries plus a temporary folder into the
 * entries given to the office process. Each row lists our entries and the expected result, and the
 * expected result leaves out TMPDIR and is sorted. The entries and sorted helpers convert between
 * QStringList and std::vector<std::string>, so rows compare without depending on output order.
 * TMPDIR is checked on its own, to appear exactly once with the folder that was passed in.
 */
#include "platform/linux/office/OfficeProcess.h"

#include <QtTest>

#include <algorithm>

class TestOfficeEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void officeGetsAUtf8CharacterType_data();
    void officeGetsAUtf8CharacterType();
};

namespace {

std::vector<std::string> entries(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& entry : list)
        out.push_back(entry.toStdString());
    return out;
}

QStringList sorted(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& entry : list)
        out << QString::fromStdString(entry);
    // Sorting keeps the comparison independent of the order in which OfficeEnvironment emits its
    // entries.
    out.sort();
    return out;
}

} // namespace

void TestOfficeEnvironment::officeGetsAUtf8CharacterType_data()
{
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QStringList>("office"); // sorted, TMPDIR left out

    // With no locale variable at all, a UTF-8 character type is added.
    QTest::newRow("no locale at all (cron, env -i)")
        << QStringList{"HOME=/home/u"} << QStringList{"HOME=/home/u", "LC_CTYPE=C.UTF-8"};
    QTest::newRow("a UTF-8 LANG stays as it is") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"LANG=de_DE.UTF-8"};
    QTest::newRow("utf8 in any spelling") << QStringList{"LANG=C.utf8"} << QStringList{"LANG=C.utf8"};
    // A non-UTF-8 LANG is kept, and LC_CTYPE is added beside it instead of replacing it.
    QTest::newRow("a Latin-1 LANG keeps its messages and numbers")
        << QStringList{"LANG=de_DE.ISO-8859-1"} << QStringList{"LANG=de_DE.ISO-8859-1", "LC_CTYPE=C.UTF-8"};
    QTest::newRow("a UTF-8 character type under a plain LANG")
        << QStringList{"LANG=C", "LC_CTYPE=en_US.UTF-8"} << QStringList{"LANG=C", "LC_CTYPE=en_US.UTF-8"};
    // Trace: LC_ALL=C is removed and carried on as LANG=C, the old LANG and LC_TIME disappear, and
    // LC_CTYPE=C.UTF-8 is added.
    QTest::newRow("LC_ALL=C is kept for every other category")
        << QStringList{"LC_ALL=C", "LANG=en_US.UTF-8", "LC_TIME=de_DE.UTF-8"}
        << QStringList{"LANG=C", "LC_CTYPE=C.UTF-8"};
    QTest::newRow("LC_ALL in UTF-8 wins over a plain LC_CTYPE")
        << QStringList{"LC_ALL=fr_FR.UTF-8", "LC_CTYPE=C"} << QStringList{"LC_ALL=fr_FR.UTF-8", "LC_CTYPE=C"};
    // The empty LC_ALL is dropped, and LANG=C then gets the added LC_CTYPE.
    QTest::newRow("an empty LC_ALL counts for nothing")
        << QStringList{"LC_ALL=", "LANG=C"} << QStringList{"LANG=C", "LC_CTYPE=C.UTF-8"};
    // The incoming TMPDIR=/tmp is also left out, because only the passed folder may appear.
    QTest::newRow("the printer and the UNO set-up are not passed on")
        << QStringList{"LANG=C.UTF-8", "PRINTER=paper", "LPDEST=paper", "URE_BOOTSTRAP=x", "TMPDIR=/tmp"}
        << QStringList{"LANG=C.UTF-8"};
}

void TestOfficeEnvironment::officeGetsAUtf8CharacterType()
{
    QFETCH(QStringList, ours);
    QFETCH(QStringList, office);

    std::vector<std::string> given = OfficeEnvironment(entries(ours), "/p/tmp");
    // Its own temporary folder, once.
    QCOMPARE(std::count(given.begin(), given.end(), std::string("TMPDIR=/p/tmp")), 1);
    // std::erase removes every copy, although the count above has already required exactly one.
    std::erase(given, std::string("TMPDIR=/p/tmp"));
    QCOMPARE(sorted(given), office);
}

QTEST_GUILESS_MAIN(TestOfficeEnvironment)
#include "TestOfficeEnvironment.moc"
