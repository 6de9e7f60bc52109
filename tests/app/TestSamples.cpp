/*
 * Exercises the sample-file feature of the main form: the byte scrambling used to store the sample
 * list in settings, the recording of that list under "Snapshot" at start-up, and its loading into
 * the file list through PushButton6. It also covers the copy into the user's data folder when the
 * program's Samples folder cannot be written. init gives each test a fresh temporary program
 * folder and data folder, and points XDG_DATA_HOME at the data folder so any copy lands inside the
 * temporary tree. Forms are built through start, which runs Form_Load against the fake services
 * and the real file-system scanner, so recorded paths come from files actually created on disk.
 */
#include "app/Samples.h"

#include "StartupFakes.h"
#include "app/Form1.h"
#include "fakes/FolderLock.h"
#include "fakes/ListTexts.h"
#include "filelist/FileListView.h"
#include "filelist/ScanFileSystem.h"
#include "util/AppTitle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The exact prompt expected after every load; tests compare the dialog text against it, so a
// wording change in the form must be mirrored here.
const QString Question = QStringLiteral("Would you like this software to open the folder where these sample files are "
                                        "stored (so that you can view them before working with them)?");

// Creates an empty file, or truncates an existing one, by opening it for writing; returns false
// when the folder is missing or unwritable, and callers turn that into a failed QVERIFY.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Each _data slot feeds its rows to the test of the same name, which QTest runs once per row
// between init and cleanup.
class TestSamples final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scrambleShiftsByTheKeyAndWrapsAt255_data();
    void scrambleShiftsByTheKeyAndWrapsAt255();
    void scrambledTextComesBackUnchanged_data();
    void scrambledTextComesBackUnchanged();
    void scrambledFormIsOneCharacterPerByte();
    void emptyKeyIsRejected();
    void firstStartRecordsTheScrambledList();
    void recordedListIsNotRecordedAgain();
    void loadAddsInOrderAndAsks_data();
    void loadAddsInOrderAndAsks();
    void secondLoadAddsNothingAndStillAsks();
    void deletedSampleIsSkipped();
    void emptyOrMissingFolderRecordsNothing_data();
    void emptyOrMissingFolderRecordsNothing();
    void foreignSnapshotAddsNothing();
    void unwritableSamplesAreCopiedOnceAndUsedFromTheCopy();
    void samplesRecordedInTheProgramFolderLoadFromTheCopy();
    void withoutACopyTheProgramFolderServes();

private:
    // The trailing slash matters: callers append bare file names, and the expected shell call
    // compares against this exact string, slash included.
    QString samples() const { return m_program + QStringLiteral("/Samples/"); }
    // The copy target the form is expected to use when the sample folder is unwritable; it lies
    // under m_data because init points XDG_DATA_HOME there.
    QString userCopy() const { return m_data + QStringLiteral("/Velmorin/Samples/"); }
    std::unique_ptr<Form1> start();

    // Owns the whole temporary tree; cleanup resets it last, after the fakes that refer to paths
    // inside it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_program;
    QString m_data;
    // Null when the variable was unset before init, so cleanup can tell "unset" apart from "set to
    // an empty value".
    QByteArray m_savedDataHome;
    std::unique_ptr<FakeServices> m_fx;
    // The real scanner handed to the form by pointer; as a member of the test object it outlives
    // every form a test creates.
    ScanFileSystem m_fs;
};

void TestSamples::init()
{
    // A new directory per test, so no sample, copy or data folder survives into the next test.
    m_tmp = std::make_unique<QTemporaryDir>();
    // A program folder with letters outside ASCII: sample paths must come back unchanged.
    m_program = m_tmp->path() + QStringLiteral("/Programmë Ελ");
    // mkpath creates the program folder and its Samples folder in one call.
    QVERIFY(QDir().mkpath(m_program + QStringLiteral("/Samples")));
    m_fx = std::make_unique<FakeServices>();
    AllowStartup(*m_fx);
    // The real scanner is used so that files made by touch are what the form finds.
    m_fx->services.fileSystem = &m_fs;
    m_fx->services.programFolder = m_program;
    // The user's data folder, where an installed program's samples are copied to.
    m_data = m_tmp->path() + QStringLiteral("/data");
    // Saved before overwriting so cleanup can put the environment back as it was.
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    // encodeName converts the path with the file-name encoding the platform expects for
    // environment values that hold paths.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
}

void TestSamples::cleanup()
{
    // qgetenv returns a null array only when the variable was absent, which is why isNull and not
    // isEmpty decides here.
    if (m_savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    // Fakes go before the temporary directory they point into.
    m_fx.reset();
    m_tmp.reset();
}

// Returns null when Form_Load reports failure, so callers can QVERIFY the pointer; the form is not
// shown, since these tests only click a button and read settings.
std::unique_ptr<Form1> TestSamples::start()
{
    auto form = std::make_unique<Form1>(m_fx->services);
    if (!form->Form_Load())
        return nullptr;
    return form;
}

// Each row traces the per-byte rule, where a sum above 255 has 255 taken off, as the row names
// give: 200 + 100 = 300 becomes 45, a sum of exactly 255 stays 255, 255 + 1 becomes 1, and a
// two-byte key repeats over three bytes ('a' + 1, + 2, + 1 gives "bcb"). Empty input stays empty
// whatever the key.
void TestSamples::scrambleShiftsByTheKeyAndWrapsAt255_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("scrambled");
    QTest::newRow("200 + 100 - 255 = 45") << QByteArray("\xc8") << QByteArray("d") << QByteArray("\x2d");
    QTest::newRow("no wrap at 255") << QByteArray("\x9b") << QByteArray("d") << QByteArray("\xff");
    QTest::newRow("255 + 1 wraps to 1") << QByteArray("\xff") << QByteArray("\x01") << QByteArray("\x01");
    QTest::newRow("key repeats") << QByteArray("aaa") << QByteArray("\x01\x02") << QByteArray("bcb");
    QTest::newRow("empty") << QByteArray() << QByteArray("pebblort") << QByteArray();
}

// Both directions are checked against the same row, so unscrambling must invert the wrap exactly.
void TestSamples::scrambleShiftsByTheKeyAndWrapsAt255()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(ScrambleBytes(plain, key), scrambled);
    QCOMPARE(UnscrambleBytes(scrambled, key), plain);
}

// Rows cover plain ASCII with the '|' separator, two-byte and multi-byte UTF-8, a character
// needing a surrogate pair, and a run of repeated non-ASCII letters; each must survive a round
// trip unchanged.
void TestSamples::scrambledTextComesBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii path") << QStringLiteral("/opt/velmorin/Samples/a.rtf|/opt/velmorin/Samples/b.rtf");
    QTest::newRow("accented") << QStringLiteral("/home/zoë/Résumé.rtf");
    QTest::newRow("greek and cyrillic") << QStringLiteral("/Έγγραφα/Документ.rtf");
    QTest::newRow("outside the basic plane") << QStringLiteral("/x/\U0001F4C4.rtf");
    QTest::newRow("byte 255 on the way") << QStringLiteral("ÿÿÿÿÿÿÿÿ");
}

void TestSamples::scrambledTextComesBackUnchanged()
{
    QFETCH(QString, text);
    const QString stored = ScrambleText(text, SampleKey);
    QCOMPARE(UnscrambleText(stored, SampleKey), text);
}

// Because the wrap never yields 0, each stored character is one byte of the UTF-8 form lifted into
// the range 1..255.
void TestSamples::scrambledFormIsOneCharacterPerByte()
{
    // 'a' (97) + 'p' (112) = 209; every stored character lies in 1..255.
    QCOMPARE(ScrambleText(QStringLiteral("a"), SampleKey), QString(QChar(209)));
    // The Greek letters take two UTF-8 bytes each, so the stored string is longer than the text;
    // its length must equal the UTF-8 byte count.
    const QString stored = ScrambleText(QStringLiteral("/Έγγραφα/x"), SampleKey);
    QCOMPARE(stored.size(), QStringLiteral("/Έγγραφα/x").toUtf8().size());
    for (const QChar ch : stored)
        QVERIFY(ch.unicode() >= 1 && ch.unicode() <= 255);
}

// An empty key is refused with AppError rather than passing the bytes through unchanged.
void TestSamples::emptyKeyIsRejected()
{
    QVERIFY_THROWS_EXCEPTION(AppError, ScrambleText(QStringLiteral("a"), QString()));
}

// The first start with no "Snapshot" setting scans Samples and stores the scrambled list.
void TestSamples::firstStartRecordsTheScrambledList()
{
    // A hidden file and names created out of order check that hidden files are kept and that order
    // comes from sorting, not from creation.
    QVERIFY(touch(samples() + "b.rtf") && touch(samples() + "a.rtf") && touch(samples() + ".h.rtf"));
    QVERIFY(QDir().mkpath(samples() + "sub"));
    // A file in a subfolder must not appear in the recorded list: only the top level is scanned.
    QVERIFY(touch(samples() + "sub/c.rtf"));
    auto form = start();
    QVERIFY(form);
    // Sorted by name with '.' before letters, joined with '|' and no trailing separator.
    const QString plain = samples() + ".h.rtf|" + samples() + "a.rtf|" + samples() + "b.rtf";
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("Snapshot")), ScrambleText(plain, SampleKey));
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
    QVERIFY(!QFileInfo::exists(m_data)); // samples that can be written to are used where they are
}

// Any existing "Snapshot" value, even one that would not unscramble, stops the scan and is left
// untouched.
void TestSamples::recordedListIsNotRecordedAgain()
{
    QVERIFY(touch(samples() + "a.rtf"));
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("kept"));
    auto form = start();
    QVERIFY(form);
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("Snapshot")), QStringLiteral("kept"));
}

void TestSamples::loadAddsInOrderAndAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes opens the folder") << true;
    QTest::newRow("no opens nothing") << false;
}

// The answer is queued before the click because the fake dialog takes its reply from this queue
// when the question is asked.
void TestSamples::loadAddsInOrderAndAsks()
{
    QFETCH(bool, yes);
    // Created out of order on the real file system: the samples come in name order, case ignored.
    for (const char* name : {"m.rtf", "B.rtf", "z.rtf", "a.rtf", "C.rtf", "b2.rtf"})
        QVERIFY(touch(samples() + QLatin1String(name)));
    auto form = start();
    QVERIFY(form);
    m_fx->dialogs.messageAnswers.enqueue(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);

    QStringList expected;
    for (const char* name : {"a.rtf", "B.rtf", "b2.rtf", "C.rtf", "m.rtf", "z.rtf"})
        expected << samples() + QLatin1String(name);
    // Case-insensitive name order: "B.rtf" and "b2.rtf" sit together, with the shorter name first,
    // and "C.rtf" follows them.
    QCOMPARE(ListTexts(*form->ListView1), expected);
    const auto& last = m_fx->dialogs.shown.last();
    QCOMPARE(last.text, Question);
    QCOMPARE(last.caption, AppTitle());
    QCOMPARE(last.buttons, MsgButtons::YesNo);
    QCOMPARE(last.icon, MsgIcon::None);
    // Only a Yes opens the folder, and it opens samples() itself with its trailing slash.
    QCOMPARE(m_fx->shell.opened, yes ? QStringList{samples()} : QStringList{});
}

// A second click adds no duplicate entries, yet the question is asked again each time.
void TestSamples::secondLoadAddsNothingAndStillAsks()
{
    QVERIFY(touch(samples() + "a.rtf"));
    auto form = start();
    QVERIFY(form);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(ListTexts(*form->ListView1), QStringList{samples() + "a.rtf"});
    QCOMPARE(m_fx->dialogs.messages().count(Question), 2);
}

// The recorded list still holds b.rtf, but the file is removed after start-up; the load skips it
// with no error box, and the only message is the question.
void TestSamples::deletedSampleIsSkipped()
{
    QVERIFY(touch(samples() + "a.rtf") && touch(samples() + "b.rtf") && touch(samples() + "c.rtf"));
    auto form = start();
    QVERIFY(form);
    QVERIFY(QFile::remove(samples() + "b.rtf"));
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(ListTexts(*form->ListView1), QStringList({samples() + "a.rtf", samples() + "c.rtf"}));
    QCOMPARE(m_fx->dialogs.messages(), QStringList{Question});
}

void TestSamples::emptyOrMissingFolderRecordsNothing_data()
{
    QTest::addColumn<bool>("missing");
    QTest::newRow("empty folder") << false;
    QTest::newRow("missing folder") << true;
}

void TestSamples::emptyOrMissingFolderRecordsNothing()
{
    QFETCH(bool, missing);
    if (missing)
        QVERIFY(QDir(samples()).removeRecursively());
    // Two start-ups on the same fake settings check that an empty result is recorded as an empty
    // value and does not block recording at the next start.
    for (int startUp = 0; startUp < 2; ++startUp) {
        // Cleared each round so the check below sees only the writes of this start.
        m_fx->settings.writes.clear();
        auto form = start();
        QVERIFY(form);
        QVERIFY(m_fx->settings.writes.contains(QStringLiteral("Snapshot="))); // recorded again at every start
        QTest::mouseClick(form->PushButton6, Qt::LeftButton);
        QCOMPARE(form->ListView1->count(), 0);
    }
    // One question per click, even with nothing to add.
    QCOMPARE(m_fx->dialogs.messages(), QStringList({Question, Question}));
}

// A value that is a plain path instead of scrambled text unscrambles to nothing usable: no entry
// is added, and the question still follows.
void TestSamples::foreignSnapshotAddsNothing()
{
    QVERIFY(touch(samples() + "a.rtf"));
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), samples() + "a.rtf"); // not scrambled
    auto form = start();
    QVERIFY(form);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(form->ListView1->count(), 0);
    QCOMPARE(m_fx->dialogs.messages(), QStringList{Question});
}

void TestSamples::unwritableSamplesAreCopiedOnceAndUsedFromTheCopy()
{
    // An installed program: the samples lie in a folder the user cannot write, where no PDF could go beside them.
    QVERIFY(touch(samples() + "b.rtf") && touch(samples() + "a.rtf"));
    // Making a.rtf read-only checks that the copy is writable even when its source file is not.
    QVERIFY(QFile::setPermissions(samples() + "a.rtf", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The rest of the test relies on samples() being unwritable while lock is in scope; QVERIFY2
    // fails the test when that cannot be arranged.
    FolderLock lock(samples());
    QVERIFY2(lock.locked(), "the sample folder cannot be made unwritable here");
    auto form = start();
    QVERIFY(form);
    // The recorded list already names the copies, not the program folder.
    QCOMPARE(UnscrambleText(m_fx->settings.values.value(QStringLiteral("Snapshot")), SampleKey),
             userCopy() + "a.rtf|" + userCopy() + "b.rtf");
    // The copies are the user's to write next to (and to change).
    QVERIFY(QFileInfo(userCopy()).isWritable());
    QVERIFY(QFileInfo(userCopy() + "a.rtf").isWritable());
    m_fx->dialogs.messageAnswers.enqueue(MsgAnswer::Yes);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(ListTexts(*form->ListView1), QStringList({userCopy() + "a.rtf", userCopy() + "b.rtf"}));
    QCOMPARE(m_fx->shell.opened, QStringList{userCopy()});
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
    // Only the finished copy is left in the data folder.
    QCOMPARE(QDir(m_data + "/Velmorin").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Samples"});

    // Copied once: what the user removed from the copy is not brought back by a later start.
    QVERIFY(QFile::remove(userCopy() + "b.rtf"));
    // Removing the setting forces a fresh scan at the next start; the scan must find the existing
    // copy and not copy again.
    m_fx->settings.values.remove(QStringLiteral("Snapshot"));
    form = start();
    QVERIFY(form);
    // Only a.rtf remains, which shows that the removed b.rtf was not restored from the program
    // folder.
    QCOMPARE(UnscrambleText(m_fx->settings.values.value(QStringLiteral("Snapshot")), SampleKey), userCopy() + "a.rtf");
}

// The list recorded while the folder is writable names the program folder; after locking, the load
// must map those paths onto the copy.
void TestSamples::samplesRecordedInTheProgramFolderLoadFromTheCopy()
{
    // Recorded while the folder could still be written (or by an older version), loaded once it cannot.
    QVERIFY(touch(samples() + "a.rtf") && touch(samples() + "b.rtf"));
    auto form = start();
    QVERIFY(form);
    QCOMPARE(UnscrambleText(m_fx->settings.values.value(QStringLiteral("Snapshot")), SampleKey),
             samples() + "a.rtf|" + samples() + "b.rtf");
    FolderLock lock(samples());
    QVERIFY2(lock.locked(), "the sample folder cannot be made unwritable here");
    m_fx->dialogs.messageAnswers.enqueue(MsgAnswer::Yes);
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(ListTexts(*form->ListView1), QStringList({userCopy() + "a.rtf", userCopy() + "b.rtf"}));
    QCOMPARE(m_fx->shell.opened, QStringList{userCopy()});
}

// A plain file occupies the path the copy folder needs, so creating it fails whatever the
// permissions.
void TestSamples::withoutACopyTheProgramFolderServes()
{
    // A file where the data folder should be: no copy can be made, even by root.
    QVERIFY(QDir().mkpath(m_data));
    QVERIFY(touch(m_data + "/Velmorin"));
    QVERIFY(touch(samples() + "a.rtf"));
    FolderLock lock(samples());
    QVERIFY2(lock.locked(), "the sample folder cannot be made unwritable here");
    auto form = start();
    QVERIFY(form);
    // With no copy possible, the recorded list falls back to the program folder's own files.
    QCOMPARE(UnscrambleText(m_fx->settings.values.value(QStringLiteral("Snapshot")), SampleKey), samples() + "a.rtf");
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(ListTexts(*form->ListView1), QStringList{samples() + "a.rtf"});
    // The failed copy is not reported to the user.
    QCOMPARE(m_fx->dialogs.errorBoxes().size(), 0);
    // The blocking file is left in place and nothing else is created beside it.
    QCOMPARE(QDir(m_data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Velmorin"});
}

QTEST_MAIN(TestSamples)
#include "TestSamples.moc"
