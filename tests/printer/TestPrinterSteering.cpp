/*
 * Tests reading and switching the default printer. GetDefaultPrinter reads the fake printers
 * directly. SwitchDefaultPrinter goes through an automation factory in which init registers a
 * "WScript.Network" object over the same fake printers, so each switch shows up in
 * printers.current and printers.calls. Errors carry numbers: 440 when the read fails or the
 * printer is unknown, and 429 when the factory has no network object. The network object itself
 * answers an unknown member with 438, a missing argument with 450 and a non-text argument with 13.
 */
#include "convert/PrinterSteering.h"

#include "fakes/FakeServices.h"
#include "platform/linux/cups/WScriptNetwork.h"
#include "util/AppTitle.h"

#include <QTest>

class TestPrinterSteering final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void getDefaultPrinterReadsTheDefault();
    void getDefaultPrinterShowsItsOwnBoxAndReturnsEmptyOnFailure();
    void defaultPrinterIsSwitchedAndRestored();
    void switchingToAnUnknownPrinterThrows();
    void switchingWithoutNetworkObjectThrows();
    void networkObjectRejectsWrongCalls_data();
    void networkObjectRejectsWrongCalls();

private:
    // Rebuilt by init before every test, so the default printer and recorded calls start fresh.
    std::unique_ptr<FakeServices> m_fakes;
};

void TestPrinterSteering::init()
{
    m_fakes = std::make_unique<FakeServices>();
    // Without this registration, any switch fails with 429, as the test with an empty factory
    // shows.
    registerNetworkAutomation(m_fakes->automation, m_fakes->printers);
    SetAppTitleText(QStringLiteral("Velmorin 1.0"));
}

void TestPrinterSteering::getDefaultPrinterReadsTheDefault()
{
    m_fakes->printers.current = QStringLiteral("Office Laser");
    QCOMPARE(GetDefaultPrinter(m_fakes->printers, m_fakes->dialogs, nullptr), QStringLiteral("Office Laser"));
    QVERIFY(m_fakes->dialogs.shown.isEmpty());
}

void TestPrinterSteering::getDefaultPrinterShowsItsOwnBoxAndReturnsEmptyOnFailure()
{
    m_fakes->printers.failDefault = true;
    // On failure the function does not throw: it shows its own box and returns an empty string.
    QCOMPARE(GetDefaultPrinter(m_fakes->printers, m_fakes->dialogs, nullptr), QString());

    QCOMPARE(m_fakes->dialogs.shown.size(), 1);
    const FakeDialogs::Shown& box = m_fakes->dialogs.shown.front();
    QCOMPARE(box.text,
             QStringLiteral("Error No: 440\r\nNo default printer could be read\r\n"
                            "Has occured in modPrinters.GetDefaultPrinter\r\nPlease contact Technical Support"));
    QCOMPARE(box.caption, QStringLiteral("Velmorin 1.0"));
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QVERIFY(m_fakes->dialogs.errorBoxes().isEmpty()); // not the common error box
}

void TestPrinterSteering::defaultPrinterIsSwitchedAndRestored()
{
    // An underscore queue name, so the round trip must restore the exact text.
    m_fakes->printers.current = QStringLiteral("Office_Laser");
    const QString saved = GetDefaultPrinter(m_fakes->printers, m_fakes->dialogs, nullptr);
    SwitchDefaultPrinter(m_fakes->automation, PdfPrinterQueue);
    QCOMPARE(m_fakes->printers.current, QStringLiteral("Tamberlyn_PDF_Writer"));
    SwitchDefaultPrinter(m_fakes->automation, saved);

    QCOMPARE(m_fakes->printers.current, QStringLiteral("Office_Laser"));
    // Only one read happens; switching sets the printer without reading the current default first.
    QCOMPARE(m_fakes->printers.calls,
             (QStringList{QStringLiteral("default"), QStringLiteral("set:Tamberlyn_PDF_Writer"),
                          QStringLiteral("set:Office_Laser")}));
}

void TestPrinterSteering::switchingToAnUnknownPrinterThrows()
{
    try {
        // The lowercase display name is not a known printer, so the switch fails and the default
        // stays as it was.
        SwitchDefaultPrinter(m_fakes->automation, QStringLiteral("tamberlyn pdf writer"));
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), 440);
        QVERIFY(e.description().contains(QStringLiteral("tamberlyn pdf writer")));
    }
    QCOMPARE(m_fakes->printers.current, QStringLiteral("Office Laser"));
}

void TestPrinterSteering::switchingWithoutNetworkObjectThrows()
{
    // A default-constructed factory has nothing registered, so creating the network object fails.
    AutomationFactory empty;
    try {
        SwitchDefaultPrinter(empty, PdfPrinterName);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), 429);
    }
}

void TestPrinterSteering::networkObjectRejectsWrongCalls_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVector<Variant>>("args");
    QTest::addColumn<int>("number");

    QTest::newRow("unknown member") << QStringLiteral("AddPrinterConnection") << QVector<Variant>{QStringLiteral("x")}
                                    << 438;
    QTest::newRow("no argument") << QStringLiteral("SetDefaultPrinter") << QVector<Variant>{} << 450;
    // A number where the printer name is expected fails with 13, not with the missing-argument
    // error.
    QTest::newRow("not a text") << QStringLiteral("SetDefaultPrinter") << QVector<Variant>{std::int32_t(3)} << 13;
}

void TestPrinterSteering::networkObjectRejectsWrongCalls()
{
    QFETCH(QString, member);
    QFETCH(QVector<Variant>, args);
    QFETCH(int, number);

    const AutomationObjectPtr network = m_fakes->automation.create(QStringLiteral("WScript.Network"));
    try {
        network->call(member, args);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), number);
    }
    // Only the first row passes "x"; this check ensures that a call to an unknown member is never
    // carried out as a set.
    QVERIFY(!m_fakes->printers.calls.contains(QStringLiteral("set:x")));
}

QTEST_GUILESS_MAIN(TestPrinterSteering)
#include "TestPrinterSteering.moc"
