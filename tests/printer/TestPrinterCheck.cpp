/*
 * Tests the check for the PDF printer against fake services. Each test fills the fake printer list
 * and calls CheckPdfPrinter with no parent. It then inspects the boxes recorded by the fake
 * dialogs and the calls recorded by the fake printers. The cases expect instructions only when no
 * name equals the display name exactly, and a box of six CRLF-separated lines whose second step
 * depends on whether a set-up script sits in the program folder. A failure to list printers must
 * come out as an AppError with no box shown.
 */
#include "app/PrinterCheck.h"

#include "fakes/FakeServices.h"
#include "util/AppTitle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPrinterCheck final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsInstructionsOnlyWithoutTheExactName_data();
    void showsInstructionsOnlyWithoutTheExactName();
    void instructionsNameThePrinterAndHowToCreateIt_data();
    void instructionsNameThePrinterAndHowToCreateIt();
    void failureReadingPrintersGoesToTheCaller();

private:
    // Rebuilt by init before every test, so recorded boxes and calls never carry over from an
    // earlier row.
    std::unique_ptr<FakeServices> m_fakes;
};

void TestPrinterCheck::init()
{
    m_fakes = std::make_unique<FakeServices>();
    // The caption comparison in the instructions test depends on this title.
    SetAppTitleText(QStringLiteral("Velmorin"));
}

void TestPrinterCheck::showsInstructionsOnlyWithoutTheExactName_data()
{
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<bool>("shown");

    QTest::newRow("present") << QStringList{QStringLiteral("Office Laser"), QStringLiteral("Tamberlyn PDF Writer")}
                             << false;
    QTest::newRow("present first") << QStringList{QStringLiteral("Tamberlyn PDF Writer")} << false;
    // Matching is exact: a different letter case, a copy suffix, the underscore queue name and a
    // trailing space all count as absent, while the printer's place in the list does not matter.
    QTest::newRow("other letter case") << QStringList{QStringLiteral("tamberlyn pdf writer"),
                                                      QStringLiteral("TAMBERLYN PDF WRITER")}
                                       << true;
    QTest::newRow("copy of the queue") << QStringList{QStringLiteral("Tamberlyn PDF Writer (Copy 1)")} << true;
    QTest::newRow("queue name") << QStringList{QStringLiteral("Tamberlyn_PDF_Writer")} << true;
    QTest::newRow("trailing space") << QStringList{QStringLiteral("Tamberlyn PDF Writer ")} << true;
    QTest::newRow("no printers") << QStringList{} << true;
}

void TestPrinterCheck::showsInstructionsOnlyWithoutTheExactName()
{
    QFETCH(QStringList, printers);
    QFETCH(bool, shown);

    m_fakes->printers.names = printers;
    CheckPdfPrinter(m_fakes->services, nullptr);

    QCOMPARE(m_fakes->dialogs.shown.size(), shown ? 1 : 0);
    // In every row, shown or not, the check lists the printers exactly once and makes no other
    // printer call.
    QCOMPARE(m_fakes->printers.calls, QStringList{QStringLiteral("list")});
}

void TestPrinterCheck::instructionsNameThePrinterAndHowToCreateIt_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("run from the sources") << false;
    QTest::newRow("installed by the package") << true;
}

void TestPrinterCheck::instructionsNameThePrinterAndHowToCreateIt()
{
    QFETCH(bool, installed);
    // The package puts the printer's set-up script beside the program.
    QTemporaryDir programFolder;
    QVERIFY(programFolder.isValid());
    // Only the script's presence matters, so an empty file is enough; opening it for writing
    // creates it.
    if (installed) {
        QFile setup(programFolder.filePath(QStringLiteral("printer-setup.sh")));
        QVERIFY(setup.open(QIODevice::WriteOnly));
    }
    m_fakes->services.programFolder = programFolder.path();
    // An empty list makes the box appear in both rows.
    m_fakes->printers.names.clear();
    CheckPdfPrinter(m_fakes->services, nullptr);

    QCOMPARE(m_fakes->dialogs.shown.size(), 1);
    const FakeDialogs::Shown& box = m_fakes->dialogs.shown.front();
    QCOMPARE(box.caption, QStringLiteral("Velmorin"));
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);

    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("Tamberlyn PDF Writer is not installed. Please follow these instructions:"));
    QCOMPARE(lines.at(1), QString());
    for (int step = 1; step <= 4; ++step)
        QVERIFY2(lines.at(step + 1).startsWith(QString::number(step) + QStringLiteral(") ")),
                 qPrintable(lines.at(step + 1)));
    if (installed) {
        QVERIFY(lines.at(2).contains(QStringLiteral("''sudo systemctl start cups''")));
        // The command names the script by the program folder's full path, here the temporary
        // folder.
        QCOMPARE(lines.at(3), QStringLiteral("2) Run ''sudo %1/printer-setup.sh --installed''.")
                                  .arg(programFolder.path()));
    } else {
        QVERIFY(lines.at(3).contains(QStringLiteral("bash scripts/velmorin.sh run")));
        QVERIFY(lines.at(3).contains(QStringLiteral("sudo bash printer/setup.sh")));
    }
    QVERIFY(lines.at(4).contains(QStringLiteral("''CPW2: (Tamberlyn PDF Writer)''")));
    QVERIFY(!box.text.contains(QStringLiteral("Control Panel")));
    QVERIFY(!box.text.endsWith(QStringLiteral("\n")));
}

void TestPrinterCheck::failureReadingPrintersGoesToTheCaller()
{
    m_fakes->printers.failList = true;
    // The error must escape before any box is shown.
    QVERIFY_THROWS_EXCEPTION(AppError, CheckPdfPrinter(m_fakes->services, nullptr));
    QVERIFY(m_fakes->dialogs.shown.isEmpty());
}

QTEST_MAIN(TestPrinterCheck)
#include "TestPrinterCheck.moc"
