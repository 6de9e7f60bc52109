// The whole road, with the real parts: the window's buttons, LibreOffice, cupsd, the companion printer and
// Ghostscript. Only the message boxes and the settings are the test's own.
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/Printers.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& args, int timeoutMs = 180000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pageCount(const QString& pdf)
{
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

QSet<QString> words(const QString& pdf)
{
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QSet<QString> out;
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts))
        out.insert(w);
    return out;
}

QByteArray checksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int officeProcesses()
{
    return run(QStringLiteral("pgrep"), {QStringLiteral("-c"), QStringLiteral("-x"), QStringLiteral("soffice.bin")})
        .trimmed()
        .toInt();
}

} // namespace

class TestExportE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void samplesIntoChosenFolder();
    void samplesNextToTheirSources();
    void badEntriesAreNamedAndGoodOnesConverted();
    void closingDuringARunLeavesNoOffice();
    void cleanupTestCase();

private:
    void startWindow();
    void pressStart();
    QStringList copySamples(const QString& folder) const;

    QString m_samples = QStringLiteral(VELMORIN_BIN_DIR "/Samples");
    QTemporaryDir m_reference;
    QTemporaryDir m_work;
    QString m_defaultBefore;
    int m_officesBefore = 0;
    std::unique_ptr<LinuxServices> m_linux;
    std::unique_ptr<QSettingsStore> m_settings;
    FakeDialogs m_dialogs;
    std::unique_ptr<Form1> m_form;
    QTemporaryDir m_settingsDir;
};

void TestExportE2E::initTestCase()
{
    m_linux = std::make_unique<LinuxServices>(QStringLiteral(VELMORIN_BIN_DIR));
    if (!m_linux->services().printers->deviceNames().contains(QStringLiteral("Tamberlyn PDF Writer")))
        QFAIL("The queue \"Tamberlyn PDF Writer\" is missing: run the README's set-up first");
    m_defaultBefore = m_linux->services().printers->defaultPrinter();
    m_officesBefore = officeProcesses();
    // LibreOffice's own export of the same files, for the page counts and the words.
    QTemporaryDir profile;
    run(QStringLiteral("soffice"),
        QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                    QStringLiteral("--outdir"), m_reference.path()}
            + copySamples(m_reference.path()),
        600000);
}

void TestExportE2E::init()
{
    m_dialogs.reset();
    m_settings = std::make_unique<QSettingsStore>(m_settingsDir.path());
}

void TestExportE2E::cleanup()
{
    m_form.reset();
}

void TestExportE2E::cleanupTestCase()
{
    m_form.reset();
    m_linux.reset();
    QTRY_COMPARE_WITH_TIMEOUT(officeProcesses(), m_officesBefore, 20000);
}

QStringList TestExportE2E::copySamples(const QString& folder) const
{
    QStringList copies;
    for (const QString& name : QDir(m_samples).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        const QString copy = folder + QLatin1Char('/') + name;
        QFile::copy(m_samples + QLatin1Char('/') + name, copy);
        copies << copy;
    }
    return copies;
}

void TestExportE2E::startWindow()
{
    Services services = m_linux->services();
    services.dialogs = &m_dialogs;
    services.settings = m_settings.get();
    static Services kept; // Form1 keeps a reference for its whole life
    kept = services;
    m_form = std::make_unique<Form1>(kept);
    m_form->setEndProcess([] {});
    QVERIFY(m_form->Form_Load());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_dialogs.reset();
}

void TestExportE2E::pressStart()
{
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QVERIFY(!m_form->IsExporting);
    QCOMPARE(m_linux->services().printers->defaultPrinter(), m_defaultBefore);
    QCOMPARE(officeProcesses(), m_officesBefore);
}

void TestExportE2E::samplesIntoChosenFolder()
{
    startWindow();
    QTest::mouseClick(m_form->PushButton6, Qt::LeftButton); // the samples, and "No" to opening their folder
    const int count = m_form->ListView1->count();
    QVERIFY(count >= 6);
    QTemporaryDir out;
    m_form->Text1->clear();
    QTest::keyClicks(m_form->Text1, out.path() + QLatin1Char('/'));
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);

    QHash<QString, QByteArray> before;
    for (int i = 1; i <= count; ++i)
        before.insert(m_form->ListView1->text(i), checksum(m_form->ListView1->text(i)));
    pressStart();
    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    QVERIFY(m_dialogs.errorBoxes().isEmpty());

    for (int i = 1; i <= count; ++i) {
        const QString source = m_form->ListView1->text(i);
        QCOMPARE(checksum(source), before.value(source)); // no source file changes
        const QString base = QFileInfo(source).completeBaseName();
        const QString pdf = out.filePath(base + QStringLiteral(".pdf"));
        const QString reference = m_reference.filePath(base + QStringLiteral(".pdf"));
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        QCOMPARE(pageCount(pdf), pageCount(reference));
        QCOMPARE(words(pdf), words(reference));
    }
}

void TestExportE2E::samplesNextToTheirSources()
{
    startWindow();
    const QStringList copies = copySamples(m_work.path());
    for (const QString& copy : copies)
        m_form->ListView1->append(copy);
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    pressStart();
    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    for (const QString& copy : copies) {
        const QString pdf = QFileInfo(copy).path() + QLatin1Char('/') + QFileInfo(copy).completeBaseName()
            + QStringLiteral(".pdf");
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        QVERIFY(pageCount(pdf) >= 1);
    }
}

void TestExportE2E::badEntriesAreNamedAndGoodOnesConverted()
{
    startWindow();
    QTemporaryDir in;
    QTemporaryDir out;
    const QStringList good = copySamples(in.path()).mid(0, 2);
    // A .docx cut in half, a file that is not there, and a folder as a drop adds one.
    QTemporaryDir profile;
    run(QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"),
         in.path(), good.first()});
    const QString docx = in.filePath(QFileInfo(good.first()).completeBaseName() + QStringLiteral(".docx"));
    const QString truncated = in.filePath(QStringLiteral("truncated.docx"));
    QFile whole(docx);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    const QString missing = in.filePath(QStringLiteral("missing.rtf"));
    const QString folder = in.filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);

    for (const QString& entry : {good[0], missing, truncated, folder, good[1]})
        m_form->ListView1->append(entry);
    m_form->Text1->setText(out.path());
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);
    pressStart();

    const QString done = m_dialogs.messages().last();
    QVERIFY2(done.startsWith(QStringLiteral("Done.\r\n\r\n3 of 5 documents did not give a PDF file:")), qPrintable(done));
    for (const QString& bad : {missing, truncated, folder})
        QVERIFY2(done.contains(bad), qPrintable(bad));
    for (const QString& source : good)
        QVERIFY(QFile::exists(out.filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"))));
    QVERIFY(!m_dialogs.errorBoxes().isEmpty()); // the failed opens were reported as they happened
}

void TestExportE2E::closingDuringARunLeavesNoOffice()
{
    startWindow();
    const QStringList copies = copySamples(m_work.path());
    for (const QString& copy : copies)
        m_form->ListView1->append(copy);
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    int officesWhenEnded = -1;
    m_form->setEndProcess([&] { officesWhenEnded = officeProcesses(); });
    // Close the window once the run has its office and is working on the second document.
    connect(m_form->ProgressBar1, &ProgressBar::barTextSet, m_form.get(), [&](const QString& text) {
        if (officesWhenEnded < 0 && text.startsWith(QStringLiteral("Processing: ")) && text.endsWith(QLatin1Char(')'))
            && m_form->ProgressBar1->percent() > 100.0 / copies.size() + 1)
            m_form->close();
    });
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(officesWhenEnded, m_officesBefore); // the run's hidden office ended with the window
    m_linux->services().printers->setDefaultPrinter(m_defaultBefore);
}

QTEST_MAIN(TestExportE2E)
#include "TestExportE2E.moc"
