/*
 * Drives the PDF export run end to end against fakes: a simulated printer, a scripted office, a
 * fake clock, registry, shell and dialogs, all handed to the code through FakeServices. Most tests
 * click the form's start button and then read what the fakes recorded: printer switches, registry
 * writes, the office's log, dialog texts and the files left in the output folder. Other tests call
 * the free helpers directly (OutputPathFor, DoneMessage, WriteRunReport, DocumentFailure), or
 * drive an ExportRun with a RecordingClient to watch each document's callbacks. init rebuilds the
 * fakes and the form before every test. The three temporary folders are members of the one test
 * object, so they last the whole process: init empties the output folder, while sources written
 * into the input folder stay.
 */
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "convert/ExportRun.h"
#include "convert/JobHandshake.h"
#include "convert/Renderers.h"
#include "fakes/FakeServices.h"
#include "fakes/PaintCounter.h"
#include "fakes/SimOffice.h"
#include "filelist/FileListView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Only plain files, sorted by name, so a comparison against a fixed list does not depend on
// directory order and ignores subfolders that tests create in the output folder.
QStringList fileList(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Qt Test creates one object and runs its slots in declared order. The fakes and the form are
// rebuilt for each test, but the temporary folders and the environment set in initTestCase are
// shared by all of them.
class TestExportRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void outputPaths_data();
    void outputPaths();
    void doneMessageNamesTheMissing();
    void documentFailureWeighsOfficeJobAndPdf_data();
    void documentFailureWeighsOfficeJobAndPdf();
    void emptyListOnlySaysSo();
    void missingFolderOnlySaysSo();
    void folderOfOriginalIgnoresTheFolderBox();
    void convertsEveryEntryAndRestoresThePrinter();
    void progressAndStatusFollowTheRun();
    void secondStartIsANoOp();
    void wordMissingSendsEveryFileThroughWordPad();
    void printerRestoredWhenEveryFileFails();
    void noDefaultPrinterBeforeMeansNoneAfter();
    void latePrinterNeverGetsTheNextPath();
    void slowStandInDoesNotLetTheNextJobReadItsValues();
    void missingPdfIsReported_data();
    void missingPdfIsReported();
    void closingMidRunGivesTheDefaultBack();
    void lostRendererIsReplaced();
    void hungOfficeIsEndedAtTheLimit_data();
    void hungOfficeIsEndedAtTheLimit();
    void failingWordPadFailsItsDocumentAtOnce();
    void namesWithoutDotKeepTheirOwnPdf();
    void pdfNeverReplacesItsOwnSource();
    void walksMoreThan32767Entries();
    void observerSeesEveryDocument_data();
    void observerSeesEveryDocument();
    void unattendedRunShowsOnlyItsFinalBox();
    void finalBoxHoldsEveryReasonAndOffersTheFolder();
    void interruptEndsTheRunAndGivesTheDefaultBack();
    void officeThatWillNotStartFailsTheRestAtOnce();
    void lanesConvertEveryDocumentToItsOwnPdf_data();
    void lanesConvertEveryDocumentToItsOwnPdf();

private:
    // Creates any missing source file and appends each file's full path to the form's list.
    void addFiles(const QStringList& names);
    // Joins a bare name onto the input folder.
    QString path(const QString& name) const { return m_in.filePath(name); }

    // Owns every fake the run reaches through its services, and is replaced in init for each test.
    std::unique_ptr<FakeServices> m_fx;
    // The simulated printer, built over the same fake registry that the run writes its job values
    // into; the fake network object and the fake office both use it.
    std::unique_ptr<SimPrinter> m_printer;
    // One script shared by every fake office instance. It holds the failures and hangs to stage,
    // and the log of what each instance was asked to do.
    std::unique_ptr<WordScript> m_word;
    std::unique_ptr<Form1> m_form;
    QTemporaryDir m_in;
    QTemporaryDir m_out;
    QTemporaryDir m_state;
    // Read by the office factory on every creation attempt; a test clears it to make each later
    // creation throw.
    bool m_wordAvailable = true;
    int m_wordStarts = 0; // attempts to create "Word.Application"
};

namespace {

/** A client of the run that records what it is told, in order. */
class RecordingClient final : public ExportObserver, public StatusDisplay
{
public:
    // The run numbers documents from 1, so index 1 reads sources[0]; outputPathFor below uses the
    // same mapping.
    qsizetype documentCount() override { return sources.size(); }
    QString documentAt(qsizetype index) override { return sources.at(index - 1); }
    // The run's check that the destination folder exists always passes here, so a missing folder
    // can only show up in a document's own PDF path.
    bool destinationExists() override { return true; }
    // Ignores the source and returns the prepared PDF path for that position.
    QString outputPathFor(qsizetype index, const QString&) override { return pdfs.at(index - 1); }
    // The client is its own status display and drops status text and refresh calls, so calls
    // records only messages, document starts and finishes, and unshown errors.
    StatusDisplay& status() override { return *this; }
    void setStatusText(const QString&) override {}
    void refresh() override {}
    void message(const QString& text) override { calls << QStringLiteral("message:") + text; }
    void documentStarted(const DocumentResult& document) override
    {
        calls << QStringLiteral("started:%1").arg(document.index);
    }
    // The result is stored before onFinished runs, so a hook already finds it in results.
    void documentFinished(const DocumentResult& result) override
    {
        calls << QStringLiteral("finished:%1").arg(result.index);
        results << result;
        if (onFinished)
            onFinished(result);
    }
    // Errors the run kept out of a box carry their own prefix, so they can be told apart from
    // messages in calls.
    void errorNotShown(const QString& text) override { calls << QStringLiteral("error:") + text; }

    QStringList sources;
    QStringList pdfs;
    QStringList calls;
    QList<DocumentResult> results;
    std::function<void(const DocumentResult&)> onFinished;
};

/** qpdf as the run calls it: `qpdf --empty --pages IN... -- OUT`, here joining the inputs' bytes. */
void joinLikeQpdf(const QStringList& argv)
{
    // Any other command is ignored, so this can serve as the shell hook for a whole run.
    if (argv.value(0) != QLatin1String("qpdf"))
        return;
    // The inputs lie between the third argument and "--", and the output follows it. For {qpdf,
    // --empty, --pages, a, a.part1, a.part2, --, a.joined}, dashes is 6, the inputs are mid(3, 3),
    // and the output is a.joined.
    const qsizetype dashes = argv.indexOf(QStringLiteral("--"));
    QFile out(argv.value(dashes + 1));
    if (!out.open(QIODevice::WriteOnly))
        return;
    // Parts are appended in argument order, so the joined bytes show the order the run asked for.
    // A part that cannot be opened adds nothing.
    for (const QString& in : argv.mid(3, dashes - 3)) {
        QFile part(in);
        if (part.open(QIODevice::ReadOnly))
            out.write(part.readAll());
    }
}

} // namespace

void TestExportRun::initTestCase()
{
    // The run's report goes to the state folder: a temporary one, not the user's.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
}

void TestExportRun::init()
{
    // Fresh fakes for every test, so no call log, registry write or dialog from one test carries
    // into the next.
    m_fx = std::make_unique<FakeServices>();
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("x"));
    // The output folder, with a trailing separator. Tests that leave the form as loaded expect
    // their PDFs here.
    m_fx->settings.values.insert(QStringLiteral("Location"), m_out.path() + QStringLiteral("/"));
    m_fx->clock.step = 0.25; // every wait ends after a few reads
    // The printer must exist before the services point at it, and before the factories below
    // capture it.
    m_printer = std::make_unique<SimPrinter>(m_fx->registry);
    m_fx->services.printers = m_printer.get();
    m_word = std::make_unique<WordScript>();
    m_wordAvailable = true;
    m_wordStarts = 0;
    // Each creation of the network object returns a new fake over the same printer, so
    // default-printer reads and switches made through it reach m_printer.
    m_fx->automation.registerProgId(QStringLiteral("WScript.Network"),
                                    [this] { return std::make_shared<FakeNetwork>(*m_printer); });
    // Each attempt is counted before availability is checked, so a refused start is still counted.
    // When the office is unavailable, the factory throws the creation error the run must report
    // and get past.
    m_fx->automation.registerProgId(QStringLiteral("Word.Application"), [this]() -> AutomationObjectPtr {
        ++m_wordStarts;
        if (!m_wordAvailable)
            throw AppError(429, QStringLiteral("ActiveX component can't create object"));
        // Every instance shares the one script and printer, so the script's counters and log add
        // up across instances.
        return std::make_shared<FakeWord>(*m_word, *m_printer);
    });
    m_form = std::make_unique<Form1>(m_fx->services);
    // The form loads with every service above already in place; a failed load stops the test here.
    QVERIFY(m_form->Form_Load());
    // The counters, the office log and the dialogs are reset after the load, so assertions see
    // only what the test's own actions caused.
    m_word->created = 0;
    m_wordStarts = 0;
    m_word->log.clear();
    m_fx->dialogs.reset();
    // The output folder outlives each test. Its files are removed so fileList sees only this
    // test's PDFs; subfolders and the input folder are kept.
    for (const QString& f : fileList(m_out.path()))
        QFile::remove(m_out.filePath(f));
}

void TestExportRun::cleanup()
{
    // The form is released before the fakes it was built from.
    m_form.reset();
    m_fx.reset();
}

void TestExportRun::addFiles(const QStringList& names)
{
    for (const QString& name : names) {
        QFile f(path(name));
        // Only a missing file is written, with a minimal RTF body. A file a test prepared, or one
        // left by an earlier test, keeps its bytes.
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("{\\rtf1 x}");
        // The path is listed whether or not the file could be written.
        m_form->ListView1->append(path(name));
    }
}

void TestExportRun::outputPaths_data()
{
    // form picks Windows or POSIX path rules. As the rows show, option1 is the chosen-folder
    // option and option2 the folder-of-original option.
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("option1");
    QTest::addColumn<bool>("option2");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    const int win = int(PathForm::Windows);
    const int posix = int(PathForm::Posix);
    // With the folder of the original, only the last extension is replaced: a.b.rtf gives a.b.pdf
    // beside it.
    QTest::newRow("win folder of original") << win << R"(C:\in\a.b.rtf)" << false << true << ""
                                            << R"(C:\in\a.b.pdf)";
    QTest::newRow("win chosen folder") << win << R"(C:\in\a.b.rtf)" << true << false << R"(D:\out\)"
                                       << R"(D:\out\a.b.pdf)";
    // A network source keeps its double leading backslash and its share.
    QTest::newRow("win network keeps its pair") << win << R"(\\srv\share\x.rtf)" << false << true << ""
                                                << R"(\\srv\share\x.pdf)";
    // A name that is only an extension still has that extension replaced, so .rtf gives .pdf, not
    // .rtf.pdf.
    QTest::newRow("win only extension") << win << R"(C:\in\.rtf)" << false << true << ""
                                        << R"(C:\in\.pdf)";
    // With neither option set, the result is the bare file name, and the folder box plays no part.
    QTest::newRow("win neither option") << win << R"(C:\in\a.rtf)" << false << false << R"(D:\out\)"
                                        << "a.pdf";
    QTest::newRow("posix folder of original") << posix << "/in/a.b.rtf" << false << true << ""
                                              << "/in/a.b.pdf";
    QTest::newRow("posix chosen folder") << posix << "/in/a.b.rtf" << true << false << "/out/"
                                         << "/out/a.b.pdf";
    // A folder without a trailing separator gets one: /out with r.v2.rtf gives /out/r.v2.pdf.
    QTest::newRow("posix folder without slash") << posix << "/in/r.v2.rtf" << true << false << "/out"
                                                << "/out/r.v2.pdf";
    QTest::newRow("posix root source") << posix << "/a.rtf" << false << true << ""
                                       << "/a.pdf";
    // A name without a dot gets .pdf appended rather than losing any part of the name.
    QTest::newRow("posix name without dot") << posix << "/in/README" << false << true << ""
                                            << "/in/README.pdf";
    // A dot in a folder name is not taken as the extension: /in.d/notes gives /in.d/notes.pdf, not
    // /in.pdf.
    QTest::newRow("posix dot in folder only") << posix << "/in.d/notes" << false << true << ""
                                              << "/in.d/notes.pdf";
}

void TestExportRun::outputPaths()
{
    QFETCH(int, form);
    QFETCH(QString, source);
    QFETCH(bool, option1);
    QFETCH(bool, option2);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // OutputOptions takes the two options and then the folder; PathForm is rebuilt from the int
    // stored in the table.
    QCOMPARE(OutputPathFor(source, OutputOptions{option1, option2, folder}, PathForm(form)), expected);
}

void TestExportRun::doneMessageNamesTheMissing()
{
    // The report sits under the state folder that initTestCase pointed XDG_STATE_HOME at.
    const QString report = m_state.filePath(QStringLiteral("Velmorin/last-run.txt"));
    QCOMPARE(RunReportPath(), report);
    // With no failures the box says only Done., whatever the document count.
    QCOMPARE(DoneMessage({}, 3, report), QStringLiteral("Done."));
    QCOMPARE(DoneMessage({{"/in/a.rtf", "the office could not read it"}}, 3, report),
             QStringLiteral("Done.\r\n\r\n1 of 3 documents did not give a PDF file:\r\n/in/a.rtf: the office could "
                            "not read it\r\n\r\nThe full list is in ") +
                 report);
    // 23 failures out of 30: the box lists the first 20, then "and 3 more" (23 − 20), and never
    // names 21 onward.
    QList<FailedDocument> many;
    for (int i = 1; i <= 23; ++i)
        many << FailedDocument{QStringLiteral("/in/%1.rtf").arg(i), QStringLiteral("reason %1").arg(i)};
    const QString text = DoneMessage(many, 30, report);
    QVERIFY(text.startsWith(QStringLiteral("Done.\r\n\r\n23 of 30 documents did not give a PDF file:\r\n")));
    QVERIFY(text.contains(QStringLiteral("\r\n/in/20.rtf: reason 20\r\nand 3 more\r\n\r\nThe full list is in ")));
    QVERIFY(!text.contains(QStringLiteral("/in/21.rtf")));
    // An extra error text changes the closing line to say why the list could not be written, in
    // place of where it is.
    QVERIFY(DoneMessage(many, 30, report, QStringLiteral("Disk full"))
                .endsWith(QStringLiteral("The full list could not be written to ") + report +
                          QStringLiteral(": Disk full")));

    // The file holds every one of them.
    QString error;
    // Unlike the box, the file is not cut short: one header line plus all 23 failures gives 24
    // lines.
    QVERIFY(WriteRunReport(report, many, 30, &error));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 24);
    QCOMPARE(lines.first(), QStringLiteral("23 of 30 documents did not give a PDF file:"));
    QCOMPARE(lines.last(), QStringLiteral("/in/23.rtf: reason 23"));
    file.close();
    // A run without failures replaces the list, so an old one never misleads.
    QVERIFY(WriteRunReport(report, {}, 2, &error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("All 2 documents gave a PDF file.\n"));
    // A report that cannot be written says why.
    QFile blocker(m_state.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // A plain file stands where a folder has to be created, so writing must fail and the error
    // text must be filled in.
    QVERIFY(!WriteRunReport(blocker.fileName() + QStringLiteral("/Velmorin/last-run.txt"), many, 30, &error));
    QVERIFY(!error.isEmpty());
}

void TestExportRun::documentFailureWeighsOfficeJobAndPdf_data()
{
    // office is the office's error, kind is the printer's verdict on the job, and pdf is the
    // verdict on the output file, empty when a new PDF is there. failure is the expected reason,
    // and empty means success.
    QTest::addColumn<QString>("office");
    QTest::addColumn<int>("kind"); // JobResult::Kind
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("failure");

    using K = JobResult::Kind;
    const QString job = QStringLiteral("the job's reason");
    const QString old = QStringLiteral("the PDF file there is an old one");
    // Rule traced through the rows: a completed job is success even if the office failed
    // afterwards, unless its PDF is old. Otherwise the office's error comes first, then a failed
    // job's reason. For a vanished job or an unreadable queue, the PDF decides.
    QTest::newRow("proven") << "" << int(K::Completed) << ""
                            << "";
    QTest::newRow("proven although the office failed after printing") << "closing failed" << int(K::Completed) << ""
                                                                      << "";
    QTest::newRow("completed, but the PDF is old")
        << "" << int(K::Completed) << old << "the printer finished the job, but " + old;
    QTest::newRow("the office's failure first")
        << "the office could not read it" << int(K::NeverReceived) << old << "the office could not read it";
    QTest::newRow("the printer's reason") << "" << int(K::Failed) << old << job;
    // A failed job keeps its reason even when a new PDF is found.
    QTest::newRow("a new PDF is no proof of an aborted job") << "" << int(K::Failed) << "" << job;
    QTest::newRow("a dropped job: the PDF decides") << "" << int(K::Vanished) << ""
                                                    << "";
    QTest::newRow("a dropped job without a new PDF") << "" << int(K::Vanished) << old << job;
    QTest::newRow("an unreadable queue: the PDF decides") << "" << int(K::QueueUnreadable) << ""
                                                          << "";
}

void TestExportRun::documentFailureWeighsOfficeJobAndPdf()
{
    QFETCH(QString, office);
    QFETCH(int, kind);
    QFETCH(QString, pdf);
    QFETCH(QString, failure);
    JobResult job;
    job.kind = JobResult::Kind(kind);
    // Only a job that did not complete carries a reason. The text matches the fixed reason used in
    // the data rows.
    job.reason = kind == int(JobResult::Kind::Completed) ? QString() : QStringLiteral("the job's reason");
    QCOMPARE(DocumentFailure(office, job, pdf), failure);
}

void TestExportRun::emptyListOnlySaysSo()
{
    // With nothing listed, the click stops at the message: no printer read, no office, no registry
    // write, and the form never enters the exporting state.
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"No files added."});
    QVERIFY(m_printer->calls.isEmpty());
    QCOMPARE(m_word->created, 0);
    QVERIFY(m_fx->registry.calls.isEmpty());
    QVERIFY(!m_form->IsExporting);
}

void TestExportRun::missingFolderOnlySaysSo()
{
    addFiles({"a.rtf"});
    // The folder box names a folder that does not exist; this check must come before any printer
    // or office work.
    m_form->Text1->setText(m_out.filePath(QStringLiteral("missing")));
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Folder does not exist. Please select another folder."});
    QCOMPARE(m_fx->dialogs.shown.first().caption, QStringLiteral("Velmorin"));
    QVERIFY(m_printer->calls.isEmpty());
    QCOMPARE(m_word->created, 0);
    QVERIFY(!m_form->IsExporting);
}

void TestExportRun::folderOfOriginalIgnoresTheFolderBox()
{
    addFiles({"a.rtf"});
    // An empty folder box would fail the folder check. Choosing the folder of the original must
    // make the run ignore the box and put a.pdf beside a.rtf.
    m_form->Text1->clear();
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Done."});
    QVERIFY(QFile::exists(path(QStringLiteral("a.pdf"))));
}

void TestExportRun::convertsEveryEntryAndRestoresThePrinter()
{
    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    m_word->printingPasses = 2;
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    QCOMPARE(fileList(m_out.path()), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Done."});
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
    // The printer is read, switched before Word is created, and restored at the end.
    // By queue name: two queues may share a description.
    QCOMPARE(m_printer->calls, (QStringList{"default", "set:Tamberlyn_PDF_Writer", "set:Office_Laser"}));
    // The printer ends on the queue it started on.
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
    // One office serves all three documents: it opened a first and was quit last.
    QCOMPARE(m_word->created, 1);
    QCOMPARE(m_word->log.first(), QStringLiteral("open:") + path(QStringLiteral("a.rtf")));
    QCOMPARE(m_word->log.last(), QStringLiteral("quit"));
    // Both job values are written before every job, in order; each document's jobs are bound by its name.
    QStringList slotWrites =
        m_fx->registry.calls.filter(QRegularExpression(QStringLiteral("^set:(OutputFile|BypassSaveAs=1|[abc].rtf=)")));
    QCOMPARE(slotWrites,
             (QStringList{"set:OutputFile=" + m_out.filePath("a.pdf"), "set:BypassSaveAs=1",
                          "set:a.rtf=" + m_out.filePath("a.pdf"), "set:OutputFile=" + m_out.filePath("b.pdf"),
                          "set:BypassSaveAs=1", "set:b.rtf=" + m_out.filePath("b.pdf"),
                          "set:OutputFile=" + m_out.filePath("c.pdf"), "set:BypassSaveAs=1",
                          "set:c.rtf=" + m_out.filePath("c.pdf")}));
    // Once the run is over nothing steers the printer any more: the user's next print from any program must not
    // replace the run's last PDF.
    QCOMPARE(m_fx->registry.keys.value(JobKey).value(QStringLiteral("BypassSaveAs")), QStringLiteral("0"));
    // No run marker and no per-job subkey are left behind.
    QVERIFY(!m_fx->registry.keys.value(JobKey).contains(QStringLiteral("Run")));
    QVERIFY(!m_fx->registry.keys.contains(JobKey + QStringLiteral("\\Jobs")));
    // The list is untouched, and the window is idle again.
    QCOMPARE(m_form->ListView1->count(), 3);
    // The busy cursor is gone.
    QCOMPARE(m_form->mousePointer(), 0);
    QVERIFY(!m_form->IsExporting);
}

void TestExportRun::progressAndStatusFollowTheRun()
{
    addFiles({"a.rtf", "b.rtf", "x.rtf"});
    m_word->printingPasses = 2;
    // Every value the bar receives is collected in order.
    QList<double> percents;
    QStringList texts;
    connect(m_form->ProgressBar1, &ProgressBar::percentSet, this, [&](double v) { percents << v; });
    connect(m_form->ProgressBar1, &ProgressBar::barTextSet, this, [&](const QString& t) { texts << t; });
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    // Five values for three documents: a first value of 1, then 100·k/3 after document k (33.3,
    // 66.7, 100), then 0 when the bar is reset.
    QCOMPARE(percents.size(), 5);
    QCOMPARE(percents[0], 1.0);
    QCOMPARE(percents[1], 100.0 / 3.0);
    QCOMPARE(percents[2], 200.0 / 3.0);
    QCOMPARE(percents[3], 100.0);
    QCOMPARE(percents[4], 0.0);
    // Texts are checked from x's first one on; earlier entries belong to a and b.
    const qsizetype from = texts.indexOf(QStringLiteral("Processing: x.rtf"));
    QVERIFY(from > 0);
    // For x the expected tail runs from its plain name through its counted updates to the generic
    // text, and ends with the bar's idle caption.
    QCOMPARE(texts.mid(from),
             (QStringList{"Processing: x.rtf", "Processing: x.rtf (1)", "Processing: x.rtf (10)", "Processing: x.rtf",
                          "Processing: x.rtf (20)", "Processing: x.rtf (30)", "Processing...", "Progress Bar"}));
    // The generic text comes before any document's name.
    QCOMPARE(texts.first(), QStringLiteral("Processing..."));
}

void TestExportRun::secondStartIsANoOp()
{
    addFiles({"a.rtf", "b.rtf"});
    bool stillExporting = false;
    // The click arrives while the office opens the document (the call runs off the window's thread).
    m_word->onOpen = [&](const QString&) {
        // BlockingQueuedConnection holds the office's thread until the window's thread has clicked
        // again and read IsExporting, so the second click lands while a document is surely being
        // opened.
        QMetaObject::invokeMethod(
            m_form.get(),
            [&] {
                QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
                stillExporting = m_form->IsExporting;
            },
            Qt::BlockingQueuedConnection);
    };
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    // The second click changed nothing: the form was still exporting, one Done box appeared, one
    // office was used, and each document was opened once.
    QVERIFY(stillExporting);
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Done."});
    QCOMPARE(m_word->created, 1);
    QCOMPARE(m_word->log.filter(QStringLiteral("open:")).size(), 2);
}

void TestExportRun::wordMissingSendsEveryFileThroughWordPad()
{
    // The second name holds double quotes, so its path has to reach the program as one argument,
    // quotes included.
    addFiles({"a.rtf", "b \"q\".rtf"});
    m_wordAvailable = false;
    // This registry entry supplies the program for the fallback; shell.started shows that path as
    // the first argument of each start.
    m_fx->registry.keys.insert(QStringLiteral("HKCR\\Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"),
                               {{QString(), QStringLiteral("/opt/velmorin/velmorin-wordpad")}});
    QList<double> startTimes;
    // The hook stands in for the program: it records the fake time of each start and prints the
    // file's name to whichever printer is current.
    m_fx->shell.onStart = [&](const QStringList& argv) {
        startTimes << m_fx->clock.now;
        m_printer->print(QFileInfo(argv.last()).fileName()); // the stand-in prints to the default printer
    };
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    QCOMPARE(m_fx->shell.started.size(), 2);
    QVERIFY2(startTimes[1] - startTimes[0] >= 2.5, "0.5 s before each print and 2 s after each WordPad start");
    QCOMPARE(fileList(m_out.path()), (QStringList{"a.pdf", "b \"q\".pdf"}));
    // Each start passes the program, /p and the source path as three separate arguments.
    QCOMPARE(m_fx->shell.started[1], (QStringList{"/opt/velmorin/velmorin-wordpad", "/p", path("b \"q\".rtf")}));
    // One error box for the failed creation, then the batch goes on through WordPad.
    const auto errors = m_fx->dialogs.errorBoxes();
    QCOMPARE(errors.size(), 1);
    // The one error box comes from the start handler's failed creation; no box appears per file
    // afterwards.
    QVERIFY(errors.first().text.contains(QStringLiteral("PushButton2_Click at line 112")));
    // The default printer comes back on the fallback path too.
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
}

void TestExportRun::printerRestoredWhenEveryFileFails()
{
    addFiles({"a.rtf", "b.rtf"});
    // Both opens fail, so no PDF is made. The default must still come back, and the box reports 2
    // of 2.
    m_word->failOpen = QStringList{"a.rtf", "b.rtf"};
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
    QVERIFY(fileList(m_out.path()).isEmpty());
    QVERIFY(m_fx->dialogs.messages().last().startsWith(QStringLiteral("Done.\r\n\r\n2 of 2 documents")));
}

void TestExportRun::noDefaultPrinterBeforeMeansNoneAfter()
{
    addFiles({"a.rtf"});
    // With no default before the run, the restore is still made, with an empty name, and the
    // printer ends with no default.
    m_printer->current.clear();
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_printer->calls, (QStringList{"default", "set:Tamberlyn_PDF_Writer", "set:"}));
    QVERIFY(m_printer->current.isEmpty());
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Done."});
}

void TestExportRun::latePrinterNeverGetsTheNextPath()
{
    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    m_printer->pollsPerJob = 6; // still writing when Word reports the job handed over
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    // written lists the path each job used, in job order. Each must be its own document's, even
    // though a job was still writing when the run moved on.
    QCOMPARE(m_printer->written,
             (QStringList{m_out.filePath("a.pdf"), m_out.filePath("b.pdf"), m_out.filePath("c.pdf")}));
    QCOMPARE(fileList(m_out.path()), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
    QCOMPARE(m_fx->dialogs.messages(), QStringList{"Done."});
    // The last job finished before the default printer came back.
    QCOMPARE(m_printer->calls.last(), QStringLiteral("set:Office_Laser"));
    // No job is left open at the end.
    QVERIFY(m_printer->allEnded());
}

void TestExportRun::slowStandInDoesNotLetTheNextJobReadItsValues()
{
    addFiles({"a.rtf", "b.rtf"});
    m_wordAvailable = false;
    m_fx->registry.keys.insert(QStringLiteral("HKCR\\Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"),
                               {{QString(), QStringLiteral("/opt/velmorin/velmorin-wordpad")}});
    m_fx->shell.onStart = [&](const QStringList& argv) { m_printer->print(QFileInfo(argv.last()).fileName()); };
    // The stand-in's office takes its time before its job reaches the queue, and a PDF of an earlier run is
    // already at the first output path, moments old.
    m_printer->hiddenLooks = 12;
    // A stale a.pdf exists before the click, so the file being there proves nothing about a's job.
    QFile old(m_out.filePath(QStringLiteral("a.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("%PDF-1.4 of an earlier run\n");
    old.close();
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    // Both jobs used their own paths in list order, and the stale file caused no failure.
    QCOMPARE(m_printer->written, (QStringList{m_out.filePath("a.pdf"), m_out.filePath("b.pdf")}));
    QCOMPARE(m_fx->dialogs.messages().last(), QStringLiteral("Done."));
}

void TestExportRun::missingPdfIsReported_data()
{
    // failOpen names the source the office cannot open, fault is applied to b.pdf's job, and
    // oldPdf, when not null, is written to b.pdf before the run.
    QTest::addColumn<QString>("failOpen");
    QTest::addColumn<int>("fault");         // SimPrinter::Fault of b.pdf's job, or -1
    QTest::addColumn<QByteArray>("oldPdf"); // what lies at b.pdf before the run, when anything
    QTest::addColumn<QString>("reason");

    using F = SimPrinter::Fault;
    const QString finished = QStringLiteral("the printer finished the job, but ");
    QTest::newRow("the office cannot read it") << "b.rtf" << -1 << QByteArray() << "the office could not read it";
    // An aborted job keeps its own reason, with or without an old PDF at the path.
    QTest::newRow("the printer stops the job")
        << "" << int(F::Abort) << QByteArray() << "the printer stopped the job: The folder for the PDF does not exist";
    QTest::newRow("the printer stops the job, an old PDF stays")
        << "" << int(F::Abort) << QByteArray("%PDF-1.4 old\n")
        << "the printer stopped the job: The folder for the PDF does not exist";
    // KeepOld is reported as an old PDF when a file was already there, and as no PDF at all when
    // none was.
    QTest::newRow("the old PDF stays") << "" << int(F::KeepOld) << QByteArray("%PDF-1.4 old\n")
                                       << finished + "the PDF file there is an old one";
    QTest::newRow("no PDF at all") << "" << int(F::KeepOld) << QByteArray() << finished + "no PDF file was written";
    QTest::newRow("an empty file") << "" << int(F::WriteEmpty) << QByteArray("%PDF-1.4 old\n")
                                   << finished + "the PDF file is empty";
    QTest::newRow("not a PDF") << "" << int(F::WriteNotPdf) << QByteArray()
                               << finished + "the file written is not a PDF";
    // A job sent to another queue counts as never received, even with an old PDF at the path.
    QTest::newRow("sent to another printer")
        << "" << int(F::SendElsewhere) << QByteArray("%PDF-1.4 old\n") << "the printer never received the job";
    // NeverEnd runs into the 20 s limit set by the test function, and its job is cancelled.
    QTest::newRow("the printer never finishes")
        << "" << int(F::NeverEnd) << QByteArray() << "not printed within 20 seconds";
}

void TestExportRun::missingPdfIsReported()
{
    QFETCH(QString, failOpen);
    QFETCH(int, fault);
    QFETCH(QByteArray, oldPdf);
    QFETCH(QString, reason);

    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    // The limit is read from settings in seconds; 20 matches the NeverEnd row's text.
    m_fx->settings.values.insert(QStringLiteral("DocumentTimeLimit"), QStringLiteral("20"));
    m_word->failOpen = QStringList{failOpen};
    // -1 means the row stages no printer fault.
    if (fault >= 0)
        m_printer->faults.insert(QStringLiteral("b.pdf"), SimPrinter::Fault(fault));
    // QByteArray() is null and means no old file; a non-null row writes one.
    if (!oldPdf.isNull()) {
        // Written moments before the job: the same second as the job's start.
        QFile old(m_out.filePath(QStringLiteral("b.pdf")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldPdf);
    }
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    const QString report = m_state.filePath(QStringLiteral("Velmorin/last-run.txt"));
    // Only b fails, so the box lists 1 of 3. The report file holds the same line, with plain
    // newlines instead of CR-LF and without the closing pointer.
    QCOMPARE(m_fx->dialogs.messages().last(),
             QStringLiteral("Done.\r\n\r\n1 of 3 documents did not give a PDF file:\r\n") + path("b.rtf") +
                 QStringLiteral(": ") + reason + QStringLiteral("\r\n\r\nThe full list is in ") + report);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("1 of 3 documents did not give a PDF file:\n") +
                                                    path("b.rtf") + QStringLiteral(": ") + reason + QLatin1Char('\n'));
    // The others converted, each job with its own values; a job still open at the limit was cancelled.
    QVERIFY(QFile::exists(m_out.filePath("a.pdf")));
    QVERIFY(QFile::exists(m_out.filePath("c.pdf")));
    QCOMPARE(m_printer->written.first(), m_out.filePath("a.pdf"));
    QCOMPARE(m_printer->written.last(), m_out.filePath("c.pdf"));
    // Only the never-ending job is still open at the limit and is cancelled; no other row cancels
    // anything.
    QCOMPARE(m_printer->cancelled.size(), fault == int(SimPrinter::Fault::NeverEnd) ? 1 : 0);
}

void TestExportRun::closingMidRunGivesTheDefaultBack()
{
    addFiles({"a.rtf", "b.rtf"});
    m_printer->current = QStringLiteral("Office_Laser/draft"); // a saved instance of a printer
    QString defaultWhenEnded;
    // The end-process hook records which default the printer had at the moment the form ended.
    m_form->setEndProcess([&] { defaultWhenEnded = m_printer->current; });
    m_word->onOpen = [&](const QString& path) {
        // The form is closed once, while b is being opened; after the hook has fired, a later open
        // does not close it again.
        if (path.endsWith(QLatin1String("b.rtf")) && defaultWhenEnded.isEmpty())
            m_form->close();
    };
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    // The saved instance name, slash included, was back in place before the end.
    QCOMPARE(defaultWhenEnded, QStringLiteral("Office_Laser/draft"));
}

void TestExportRun::lostRendererIsReplaced()
{
    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    // The shared script kills the office while it handles b.
    m_word->dieOn = QStringLiteral("b.rtf");
    m_word->printingPasses = 1;
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    // b's office died under it: one box for b, and c got a fresh instance.
    QCOMPARE(m_fx->dialogs.errorBoxes().size(), 1);
    // Two instances: the first for a and b, and a new one for c after the loss.
    QCOMPARE(m_word->created, 2);
    QVERIFY(m_fx->dialogs.messages().last().contains(path("b.rtf")));
    QVERIFY(QFile::exists(m_out.filePath("c.pdf")));
    QVERIFY(QFile::exists(m_out.filePath("a.pdf")));
}

void TestExportRun::hungOfficeIsEndedAtTheLimit_data()
{
    // member is the office call that hangs while handling b.
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("pdfProven"); // the job was handed over before the hang, and its PDF is new
    QTest::newRow("inside Open") << "Open" << false;
    QTest::newRow("inside PrintOut") << "PrintOut" << false;
    // A hang in a status read comes after the print was handed over, so b's PDF can still be
    // proven and the run ends with a plain Done.
    QTest::newRow("inside a status read") << "BackgroundPrintingStatus" << true;
}

void TestExportRun::hungOfficeIsEndedAtTheLimit()
{
    QFETCH(QString, member);
    QFETCH(bool, pdfProven);
    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    // A 30 s limit, matching the text expected in the box.
    m_fx->settings.values.insert(QStringLiteral("DocumentTimeLimit"), QStringLiteral("30"));
    m_word->printingPasses = 1;
    m_word->hangOn = QStringLiteral("b.rtf");
    m_word->hangIn = member;
    // The window must be shown and exposed before it can receive paint events.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QSignalSpy clicks(m_form->PushButton2, &QPushButton::clicked);
    int paints = 0;
    // The filter updates paints, the counter the hang hook resets and reads.
    PaintCounter counter(paints);
    m_form->installEventFilter(&counter);
    int clicksWhileHung = -1;
    int paintsWhileHung = -1;
    QTimer watch;
    // A user at work while the office does not answer: the window must take the click and repaint. Time stands
    // still until it has.
    m_word->onHang = [&] {
        QMetaObject::invokeMethod(m_form.get(), [&] {
            m_fx->clock.step = 0;
            paints = 0;
            QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
            m_form->update();
            connect(&watch, &QTimer::timeout, m_form.get(), [&] {
                if (paints == 0)
                    return;
                // Readings count only while no office has been terminated yet; otherwise -1 makes
                // the assertions below fail.
                clicksWhileHung = m_word->terminations == 0 ? int(clicks.count()) : -1;
                paintsWhileHung = m_word->terminations == 0 ? paints : -1;
                // Restarting the clock lets the limit run out, so the run ends the hung office.
                m_fx->clock.step = 0.25;
                watch.stop();
            });
            watch.start(0);
        });
    };

    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    QCOMPARE(clicksWhileHung, 1); // the start's own click is counted once its handler, the run, has returned
    QVERIFY(paintsWhileHung > 0);
    // The hung office was ended exactly once.
    QCOMPARE(m_word->terminations.load(), 1);
    const auto boxes = m_fx->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    // b's one box names the document and the 30 s limit.
    QVERIFY2(boxes.first().text.startsWith(QStringLiteral("\"b.rtf\" was not printed within 30 seconds")),
             qPrintable(boxes.first().text));
    QCOMPARE(m_word->created, 2); // c got a fresh instance
    QVERIFY(QFile::exists(m_out.filePath("a.pdf")));
    QVERIFY(QFile::exists(m_out.filePath("c.pdf")));
    const QString report = m_state.filePath(QStringLiteral("Velmorin/last-run.txt"));
    QCOMPARE(m_fx->dialogs.messages().last(),
             pdfProven ? QStringLiteral("Done.")
                       : QStringLiteral("Done.\r\n\r\n1 of 3 documents did not give a PDF file:\r\n") + path("b.rtf") +
                             QStringLiteral(": not printed within 30 seconds\r\n\r\nThe full list is in ") + report);
    QVERIFY(!m_form->IsExporting);
}

void TestExportRun::failingWordPadFailsItsDocumentAtOnce()
{
    addFiles({"a.rtf", "b.rtf", "c.rtf"});
    m_wordAvailable = false;
    m_fx->registry.keys.insert(QStringLiteral("HKCR\\Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"),
                               {{QString(), QStringLiteral("/opt/velmorin/velmorin-wordpad")}});
    m_fx->shell.onStart = [&](const QStringList& argv) {
        const bool bad = argv.last().endsWith(QStringLiteral("b.rtf"));
        // The watched process's exit code and error text are set per start. b exits with 1 and an
        // error text and prints nothing; the others exit cleanly and print.
        m_fx->shell.watched.exit = bad ? 1 : 0;
        m_fx->shell.watched.error = bad ? QStringLiteral("velmorin-wordpad: the office could not read it") : QString();
        if (!bad)
            m_printer->print(QFileInfo(argv.last()).fileName());
    };
    // Fake monotonic time before the run, used to show that b's failure did not wait out a limit.
    const double started = m_fx->clock.monotonic;

    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    // The failed creation of Word, then b's one box with what the stand-in said.
    const auto boxes = m_fx->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.last().text.contains(QStringLiteral("\"b.rtf\" could not be printed: WordPad ended with an error "
                                                       "(velmorin-wordpad: the office could not read it)")),
             qPrintable(boxes.last().text));
    QCOMPARE(fileList(m_out.path()), (QStringList{"a.pdf", "c.pdf"}));
    QVERIFY(m_fx->dialogs.messages().last().contains(path("b.rtf")));
    // Nobody waited for b's limit.
    QVERIFY2(m_fx->clock.monotonic - started < 120.0, qPrintable(QString::number(m_fx->clock.monotonic - started)));
}

void TestExportRun::namesWithoutDotKeepTheirOwnPdf()
{
    addFiles({"README", "NOTES"});
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    // README and NOTES each get their own name with .pdf, listed in name order.
    QCOMPARE(fileList(m_out.path()), (QStringList{"NOTES.pdf", "README.pdf"}));
}

void TestExportRun::walksMoreThan32767Entries()
{
    // One fake second per read shortens every wait across 32770 documents.
    m_fx->clock.step = 1.0;
    // 32770 is three past 32767, the largest 16-bit signed value, so the walk has to go beyond any
    // 16-bit index.
    const int count = 32770;
    for (int i = 1; i <= count; ++i)
        m_form->ListView1->append(QStringLiteral("/in/%1.rtf").arg(i));
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_word->log.filter(QStringLiteral("open:")).size(), count);
    QCOMPARE(m_word->log.filter(QStringLiteral("open:")).last(), QStringLiteral("open:/in/32770.rtf"));
    QCOMPARE(m_fx->dialogs.messages().last(), QStringLiteral("Done."));
}

void TestExportRun::pdfNeverReplacesItsOwnSource()
{
    // A PDF in the list goes to its own folder under its own name; a link to it too.
    addFiles({"a.rtf", "report.pdf"});
    // alias.pdf is a symbolic link to report.pdf; the run has to see through it.
    QVERIFY(QFile::link(path(QStringLiteral("report.pdf")), path(QStringLiteral("alias.pdf"))));
    m_form->ListView1->append(path(QStringLiteral("alias.pdf")));
    // With the folder of the original, each PDF source's output path would be the source itself,
    // or the link.
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    QFile source(path(QStringLiteral("report.pdf")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // report.pdf still holds the bytes addFiles wrote, so nothing was printed over it.
    QCOMPARE(source.readAll(), QByteArray("{\\rtf1 x}"));
    QVERIFY(QFileInfo(path(QStringLiteral("alias.pdf"))).isSymLink());
    // Only a.rtf reached the office; neither PDF source was opened.
    QCOMPARE(m_word->log.filter(QStringLiteral("open:")), QStringList{QStringLiteral("open:") + path("a.rtf")});
    const QString box = m_fx->dialogs.messages().last();
    const QString reason = QStringLiteral(": its PDF would replace the document itself\r\n");
    // Both are reported in list order, the real file and then the link, each with the same reason.
    QVERIFY2(box.startsWith(QStringLiteral("Done.\r\n\r\n2 of 3 documents did not give a PDF file:\r\n") +
                            path("report.pdf") + reason + path("alias.pdf") + reason),
             qPrintable(box));
    QVERIFY(QFile::exists(path(QStringLiteral("a.pdf"))));
}

void TestExportRun::observerSeesEveryDocument_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("pdfs");     // relative to the output folder
    QTest::addColumn<QString>("setUp");        // what makes the case
    QTest::addColumn<QStringList>("outcomes"); // "status" or "status: reason" per document
    QTest::addColumn<QStringList>("opened");   // the documents the office was asked to open
    QTest::addColumn<QStringList>("files");    // what the output folder holds afterwards

    QTest::newRow("every document converted")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"} << QString()
        << QStringList{"converted", "converted"} << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"};
    QTest::newRow("the office cannot read one")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"} << QStringLiteral("fail-open:b.rtf")
        << QStringList{"converted", "failed: the office could not read it"} << QStringList{"a.rtf", "b.rtf"}
        << QStringList{"a.pdf"};
    // update:a.pdf writes an a.pdf one minute newer than a.rtf and turns skipping on, so a is
    // never opened.
    QTest::newRow("an up-to-date PDF is skipped")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"} << QStringLiteral("update:a.pdf")
        << QStringList{"skipped: its PDF is newer than the document", "converted"} << QStringList{"b.rtf"}
        << QStringList{"a.pdf", "b.pdf"};
    // gone/ does not exist and folders are not made, so a fails before the office is asked.
    QTest::newRow("a missing folder fails without the office")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"gone/a.pdf", "b.pdf"} << QString()
        << QStringList{"failed: the folder for the PDF does not exist", "converted"} << QStringList{"b.rtf"}
        << QStringList{"b.pdf"};
    // The PDF lands in the new made/ subfolder, which fileList leaves out, so the files column is
    // empty.
    QTest::newRow("a missing folder is made when asked")
        << QStringList{"a.rtf"} << QStringList{"made/a.pdf"} << QStringLiteral("make-folders")
        << QStringList{"converted"} << QStringList{"a.rtf"} << QStringList{};
    // A newline in the name fails the document before printing, and the next document still
    // converts.
    QTest::newRow("a name no print job can carry fails without the office")
        << QStringList{"a\nb.rtf", "b.rtf"} << QStringList{"a\nb.pdf", "b.pdf"} << QString()
        << QStringList{"failed: its file name holds a control character, which a print job's name cannot carry",
                       "converted"}
        << QStringList{"b.rtf"} << QStringList{"b.pdf"};
    // Three sources aim at one a.pdf. The folder ends with a.pdf, a (2).pdf and a (3).pdf, so no
    // PDF overwrites another.
    QTest::newRow("one PDF name twice") << QStringList{"a.rtf", "a.txt", "a.doc"}
                                        << QStringList{"a.pdf", "a.pdf", "a.pdf"} << QString()
                                        << QStringList{"converted", "converted", "converted"}
                                        << QStringList{"a.rtf", "a.txt", "a.doc"}
                                        << QStringList{"a (2).pdf", "a (3).pdf", "a.pdf"};
    // split:a.rtf has the printer write a's job in three parts, which the run joins through qpdf.
    QTest::newRow("a split document is joined")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"} << QStringLiteral("split:a.rtf")
        << QStringList{"converted", "converted"} << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"};
    // An aborted first part fails the whole document and leaves no a.pdf.
    QTest::newRow("a split document with a failed part")
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"a.pdf", "b.pdf"} << QStringLiteral("split-fail:a.rtf")
        << QStringList{"failed: the printer stopped the job: The folder for the PDF does not exist", "converted"}
        << QStringList{"a.rtf", "b.rtf"} << QStringList{"b.pdf"};
}

void TestExportRun::observerSeesEveryDocument()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, pdfs);
    QFETCH(QString, setUp);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, files);

    RecordingClient client;
    for (const QString& name : sources) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 x}");
        client.sources << path(name);
    }
    for (const QString& pdf : pdfs)
        client.pdfs << m_out.filePath(pdf);
    // waitBeforePrint is off, so no pause comes before each print.
    ExportSettings settings;
    settings.waitBeforePrint = false;
    // setUp reads as what:which. For example, fail-open:b.rtf gives what fail-open and which
    // b.rtf; an empty setUp matches no case.
    const QString what = setUp.section(QLatin1Char(':'), 0, 0);
    const QString which = setUp.section(QLatin1Char(':'), 1);
    if (what == QLatin1String("fail-open"))
        m_word->failOpen << which;
    if (what == QLatin1String("make-folders"))
        settings.makeFolders = true;
    if (what == QLatin1String("update")) {
        settings.skipUpToDate = true;
        QFile pdf(m_out.filePath(which));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4 of an earlier run\n");
        // The PDF's time is set 60 s after the source's, so it counts as newer.
        QVERIFY(pdf.setFileTime(QFileInfo(path(sources.first())).lastModified().addSecs(60),
                                QFileDevice::FileModificationTime));
    }
    QStringList joined;
    if (what.startsWith(QLatin1String("split"))) {
        // splits maps a source name to its part count: 3 gives a.pdf plus .part1 and .part2, as
        // the qpdf arguments below show.
        m_printer->splits.insert(which, 3);
        if (what == QLatin1String("split-fail"))
            m_printer->faults.insert(QStringLiteral("a.pdf.part1"), SimPrinter::Fault::Abort);
        // The hook records qpdf's arguments and joins the parts the way qpdf would.
        m_fx->shell.onStart = [&](const QStringList& argv) {
            joined = argv;
            joinLikeQpdf(argv);
        };
    }

    // The run is driven directly, with the recording client as its list, its output paths and its
    // status.
    ExportRun run(m_fx->services, client, settings);
    const RunOutcome outcome = run.run();

    QCOMPARE(outcome.end, RunOutcome::End::Finished);
    QStringList seen;
    for (const DocumentResult& result : client.results)
        seen << StatusWord(result.status) +
                    (result.reason.isEmpty() ? QString() : QStringLiteral(": ") + result.reason);
    QCOMPARE(seen, outcomes);
    // Each document is started and then finished, in list order.
    QStringList expectedCalls;
    for (int i = 1; i <= sources.size(); ++i)
        expectedCalls << QStringLiteral("started:%1").arg(i) << QStringLiteral("finished:%1").arg(i);
    QCOMPARE(client.calls, expectedCalls);
    QStringList openedNames;
    for (const QString& line : m_word->log.filter(QStringLiteral("open:")))
        openedNames << QFileInfo(line.mid(5)).fileName();
    QCOMPARE(openedNames, opened);
    QCOMPARE(fileList(m_out.path()), files);
    if (what == QLatin1String("make-folders"))
        QVERIFY(QFile::exists(m_out.filePath("made/a.pdf")));
    if (what == QLatin1String("split")) {
        // One PDF of every part, in order, and no part left beside it.
        const QString a = m_out.filePath("a.pdf");
        // qpdf receives the first part, then the numbered parts, and writes to .joined. Afterwards
        // a.pdf holds the three parts' bytes in order, and no part file appears in the listing.
        QCOMPARE(joined,
                 (QStringList{"qpdf", "--empty", "--pages", a, a + ".part1", a + ".part2", "--", a + ".joined"}));
        QFile pdf(a);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.readAll(), QByteArray("%PDF-1.4\n% a.rtf\n%PDF-1.4\n% a.rtf 1\n%PDF-1.4\n% a.rtf 2\n"));
    }
    // The report names every failure; the printer is steered by nothing once the run is over.
    QCOMPARE(outcome.failed.size(), outcomes.filter(QStringLiteral("failed")).size());
    QCOMPARE(m_fx->registry.keys.value(JobKey).value(QStringLiteral("BypassSaveAs")), QStringLiteral("0"));
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
}

void TestExportRun::unattendedRunShowsOnlyItsFinalBox()
{
    QTest::mouseClick(m_form->Check1, Qt::LeftButton); // "Don't stop for errors"
    addFiles({"a.rtf", "b.rtf", "c.rtf", "d.rtf"});
    // b cannot be opened and the office dies on c; in an unattended run neither may show a box of
    // its own.
    m_word->failOpen << QStringLiteral("b.rtf");
    m_word->dieOn = QStringLiteral("c.rtf");
    m_word->printingPasses = 1;
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    // Nothing stopped the run: the one box is the final one, and it keeps its words.
    QCOMPARE(m_fx->dialogs.shown.size(), 1);
    const FakeDialogs::Shown box = m_fx->dialogs.shown.first();
    QVERIFY2(box.text.startsWith(QStringLiteral("Done.\r\n\r\n2 of 4 documents did not give a PDF file:\r\n") +
                                 path("b.rtf") + QStringLiteral(": the office could not read it\r\n") + path("c.rtf") +
                                 QStringLiteral(": the word processor ended unexpectedly")),
             qPrintable(box.text));
    // What the boxes would have said is behind "Show Details...", and in the report file.
    QVERIFY2(box.details.contains(QStringLiteral("Errors during the run:\n") + path("b.rtf") +
                                  QStringLiteral(": cannot open ") + path("b.rtf") + QStringLiteral(" (line 126)")),
             qPrintable(box.details));
    QVERIFY2(box.details.contains(path("c.rtf") + QStringLiteral(": The office has ended (line 126)")),
             qPrintable(box.details));
    QFile report(RunReportPath());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The report file holds exactly the details text.
    QCOMPARE(QString::fromUtf8(report.readAll()), box.details);
    QVERIFY(QFile::exists(m_out.filePath("d.pdf")));
}

void TestExportRun::finalBoxHoldsEveryReasonAndOffersTheFolder()
{
    QStringList names;
    // bad01 to bad25 are zero-padded, so list order and name order agree.
    for (int i = 1; i <= 25; ++i)
        names << QStringLiteral("bad%1.rtf").arg(i, 2, 10, QLatin1Char('0'));
    addFiles(names + QStringList{"good.rtf"});
    m_word->failOpen = names;
    // The queued answer presses the final box's action button.
    m_fx->dialogs.messageAnswers.enqueue(MsgAnswer::Action);
    QTest::mouseClick(m_form->Check1, Qt::LeftButton);
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    const FakeDialogs::Shown box = m_fx->dialogs.shown.last();
    // 25 failures: 20 are listed, then "and 5 more", while the details keep all 25.
    QVERIFY(box.text.contains(QStringLiteral("\r\nand 5 more\r\n")));
    for (const QString& name : names)
        QVERIFY2(box.details.contains(path(name) + QStringLiteral(": the office could not read it\n")),
                 qPrintable(name));
    // Every PDF went to one folder: the box offers it, and the answer opens it.
    QCOMPARE(box.actionButton, QStringLiteral("Open Folder"));
    // The folder opened is the cleaned output path.
    QCOMPARE(m_fx->shell.opened, QStringList{QDir::cleanPath(m_out.path())});
}

void TestExportRun::interruptEndsTheRunAndGivesTheDefaultBack()
{
    RecordingClient client;
    for (const char* name : {"a.rtf", "b.rtf", "c.rtf"}) {
        client.sources << path(QLatin1String(name));
        client.pdfs << m_out.filePath(QFileInfo(QLatin1String(name)).completeBaseName() + QStringLiteral(".pdf"));
    }
    m_word->hangOn = QStringLiteral("b.rtf");
    m_word->hangIn = QStringLiteral("PrintOut");
    ExportSettings settings;
    settings.waitBeforePrint = false;
    ExportRun run(m_fx->services, client, settings);
    // The signal comes while the office is stuck in b's print.
    m_word->onHang = [&] { QTimer::singleShot(0, qApp, [&] { run.interrupt(); }); };
    const RunOutcome outcome = run.run();

    QCOMPARE(outcome.end, RunOutcome::End::Interrupted);
    // Two results: a converted, and b ended by the interrupt. c never starts and never reaches the
    // office.
    QCOMPARE(client.results.size(), 2);
    QCOMPARE(client.results.last().reason, QStringLiteral("the run was interrupted"));
    // At least one office was ended on the way out.
    QVERIFY(m_word->terminations >= 1);
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
    QVERIFY(!m_fx->registry.keys.value(JobKey).contains(QStringLiteral("Run")));
    QVERIFY(m_word->log.filter(QStringLiteral("c.rtf")).isEmpty());
}

void TestExportRun::officeThatWillNotStartFailsTheRestAtOnce()
{
    addFiles({"a.rtf", "b.rtf", "c.rtf", "d.rtf", "e.rtf"});
    m_word->dieOn = QStringLiteral("a.rtf");
    m_word->printingPasses = 1;
    // After the first open, every creation throws. a's office dies, then the run tries a new
    // office once for b and once for c, and d and e fail with the same reason without another try.
    m_word->onOpen = [this](const QString&) { m_wordAvailable = false; }; // from now on no office starts
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);

    // The start of the run, then one more try for b and one for c; d and e are not made to wait for more.
    QCOMPARE(m_wordStarts, 3);
    const QString box = m_fx->dialogs.messages().last();
    for (const char* name : {"b.rtf", "c.rtf", "d.rtf", "e.rtf"})
        QVERIFY2(box.contains(path(QLatin1String(name)) +
                              QStringLiteral(": the word processor could not be started: ActiveX component can't "
                                             "create object")),
                 qPrintable(box));
}

void TestExportRun::lanesConvertEveryDocumentToItsOwnPdf_data()
{
    QTest::addColumn<int>("lanes");
    QTest::newRow("two lanes") << 2;
    QTest::newRow("four lanes") << 4;
}

void TestExportRun::lanesConvertEveryDocumentToItsOwnPdf()
{
    QFETCH(int, lanes);
    // Documents of one name in several folders, one name in two letter cases, a split document, and jobs that take
    // a while, so that lanes overlap.
    RecordingClient client;
    QStringList expected;
    for (int i = 0; i < 24; ++i) {
        // i % 6 gives same.rtf at 0, 6, 12 and 18, Same.RTF at 1, 7, 13 and 19, and doc<i>.rtf
        // otherwise; each source sits in its own folder f<i>.
        const QString name = i % 6 == 0   ? QStringLiteral("same.rtf")
                             : i % 6 == 1 ? QStringLiteral("Same.RTF")
                                          : QStringLiteral("doc%1.rtf").arg(i);
        const QString source = m_in.filePath(QStringLiteral("f%1/%2").arg(i).arg(name));
        QDir().mkpath(QFileInfo(source).path());
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 x}");
        client.sources << source;
        // Each PDF goes into its own f<i> subfolder, which is created up front.
        client.pdfs << m_out.filePath(QStringLiteral("f%1/%2.pdf").arg(i).arg(QFileInfo(name).completeBaseName()));
        QDir().mkpath(QFileInfo(client.pdfs.last()).path());
    }
    // doc5.rtf is printed in two parts and joined by the qpdf hook.
    m_printer->splits.insert(QStringLiteral("doc5.rtf"), 2);
    m_printer->pollsPerJob = 3;
    m_fx->shell.onStart = joinLikeQpdf;
    ExportSettings settings;
    settings.waitBeforePrint = false;
    // Unattended, so no box can stop a lane.
    settings.unattended = true;
    settings.lanes = lanes;
    ExportRun run(m_fx->services, client, settings);
    const RunOutcome outcome = run.run();

    QCOMPARE(outcome.end, RunOutcome::End::Finished);
    QCOMPARE(outcome.documents.size(), 24);
    // Every document gave its own PDF, written by its own job, whatever the lanes did at once; the report keeps
    // the list's order.
    for (int i = 0; i < 24; ++i) {
        const DocumentResult& result = outcome.documents.at(i);
        // Results come back in list order, whatever order the lanes finished in.
        QCOMPARE(result.index, qsizetype(i + 1));
        QVERIFY2(result.status == DocumentResult::Status::Converted, qPrintable(result.reason));
        QFile pdf(client.pdfs.at(i));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Each PDF must hold its own source's name marker; this proves no job used another lane's
        // values.
        QVERIFY2(pdf.readAll().contains("% " + QFileInfo(client.sources.at(i)).fileName().toUtf8() + '\n'),
                 qPrintable(client.pdfs.at(i)));
    }
    // More than one office worked, and each was given back.
    QVERIFY2(m_word->created >= 2, qPrintable(QString::number(m_word->created)));
    // Every office created was also quit.
    QCOMPARE(m_word->log.filter(QStringLiteral("quit")).size(), m_word->created);
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
    QVERIFY(!m_fx->registry.keys.value(JobKey).contains(QStringLiteral("Run")));
}

QTEST_MAIN(TestExportRun)
#include "TestExportRun.moc"
