/*
 * Checks how the main form applies a skin when it loads, and how the application title is cut.
 * Each skin test points the fake services at a temporary program folder and may write x/o.cjs
 * there. It then gives the form either a RecordingSkin or the real SkinFramework and calls
 * Form_Load. recoloured() lists the widgets that got the button-face background, and describe()
 * turns the recorded dispatch calls into text that can be compared. Other tests call
 * SkinFramework::invoke() directly for its error numbers, parse the shipped sheet under a
 * temporary Qt message handler, and feed title rows to AppTitleFrom().
 */
#include "app/Appearance.h"

#include "StartupFakes.h"
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "app/SkinFramework.h"
#include "filelist/FileListView.h"
#include "platform/SkinControl.h"
#include "util/AppTitle.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One dispatch as the form made it, kept so that a test can compare the whole sequence afterwards.
struct SkinCall
{
    int dispId;
    DispatchKind kind;
    QVector<Variant> args;
};

/** Records the calls; property 1 reads `options`; the call numbered `failAt` (1-based) throws. */
class RecordingSkin final : public SkinControl
{
public:
    // The call is appended before failAt is checked, so the size is the 1-based number of this
    // call. failAt 1 throws on the very first invoke, and the default 0 never matches because the
    // size is at least 1 here. A call that throws is still recorded. Only a get of property 1
    // returns data; every other call returns an empty Variant.
    Variant invoke(int dispId, DispatchKind kind, const QVector<Variant>& args) override
    {
        calls.append({dispId, kind, args});
        if (calls.size() == failAt)
            throw AppError(440, QStringLiteral("The skin file was rejected"));
        if (dispId == 1 && kind == DispatchKind::PropertyGet)
            return options;
        return {};
    }
    QList<SkinCall> calls;
    // Starts at 6. In the expected sequence the form reads this and puts back 7, which is the same
    // value with bit 0 set.
    std::int32_t options = 6;
    int failAt = 0;
};

// Strings are quoted, bools spelled out and int32 values printed as numbers; any other alternative
// becomes ?, so a mismatch still shows in the compared text.
QString describe(const SkinCall& call)
{
    QStringList args;
    for (const Variant& v : call.args) {
        if (const auto* s = std::get_if<QString>(&v))
            args << QLatin1Char('"') + *s + QLatin1Char('"');
        else if (const auto* b = std::get_if<bool>(&v))
            args << (*b ? QStringLiteral("true") : QStringLiteral("false"));
        else if (const auto* i = std::get_if<std::int32_t>(&v))
            args << QString::number(*i);
        else
            args << QStringLiteral("?");
    }
    // Indexed by the DispatchKind's integer value, so Method, PropertyGet and PropertyPut must be
    // 0, 1 and 2 in that order. Example: a put of property 5 with true reads put 5(true).
    const char* kinds[] = {"call", "get", "put"};
    return QStringLiteral("%1 %2(%3)").arg(QLatin1String(kinds[int(call.kind)])).arg(call.dispId).arg(args.join(", "));
}

// Which controls (widgets with a designer name) were given the button-face background.
QStringList recoloured(const Form1& form)
{
    QStringList names;
    // findChildren() returns descendants only, so the form itself is checked first; it appears as
    // Form1 in the expected lists.
    if (form.autoFillBackground() && form.backgroundRole() == QPalette::Button)
        names << form.objectName();
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue; // parts of a control, not controls
        if (w->autoFillBackground() && w->backgroundRole() == QPalette::Button)
            names << w->objectName();
    }
    // Sorted so that the result does not depend on the order of the child list.
    names.sort();
    return names;
}

// Creates x below the program folder and writes x/o.cjs there, replacing any earlier content.
// Returns false when the open fails or fewer bytes were written than given.
bool writeSkin(const QString& programFolder, const QByteArray& content)
{
    QDir().mkpath(programFolder + QStringLiteral("/x"));
    QFile file(programFolder + QStringLiteral("/x/o.cjs"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestAppearance final : public QObject
{
    Q_OBJECT

private slots:
    void withoutSkinFileNothingChanges_data();
    void withoutSkinFileNothingChanges();
    void skinFileRecoloursAndDrivesTheSkinInOrder();
    void skinFailureReachesStartUpAndKeepsColours();
    void ourSkinAppliesItsStyleSheet();
    void ourSkinRefusesUnknownWindowsAndMembers();
    void shippedSkinIsAValidStyleSheet();
    void titleCutsWordsFromTheEnd_data();
    void titleCutsWordsFromTheEnd();
    void productTitleServesWhole();
};

void TestAppearance::withoutSkinFileNothingChanges_data()
{
    QTest::addColumn<QString>("made"); // what lies at x/o.cjs or instead of it
    // The rows cover nothing at all, the x folder alone, a folder where the file should be, and a
    // differently named file in x. None of these may count as a skin file.
    QTest::newRow("no x folder") << "";
    QTest::newRow("no o.cjs") << "x/";
    QTest::newRow("o.cjs is a folder") << "x/o.cjs/";
    QTest::newRow("other file") << "x/o.css";
}

void TestAppearance::withoutSkinFileNothingChanges()
{
    QFETCH(QString, made);
    QTemporaryDir tmp;
    // A trailing slash asks for a folder, so x/o.cjs/ makes o.cjs a directory. Any other non-empty
    // entry becomes an empty file created under x.
    if (made.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(tmp.path() + QLatin1Char('/') + made));
    else if (!made.isEmpty())
        QVERIFY(QDir().mkpath(tmp.path() + "/x") && QFile(tmp.path() + '/' + made).open(QIODevice::WriteOnly));
    FakeServices fx;
    AllowStartup(fx);
    RecordingSkin skin;
    // skin is declared before form, so it outlives the form that holds this pointer.
    fx.services.skin = &skin;
    fx.services.programFolder = tmp.path();
    Form1 form(fx.services);
    QVERIFY(form.Form_Load());
    // No dispatch and no recolouring: without the file the form must stay untouched, not merely
    // skip the skin calls.
    QVERIFY(skin.calls.isEmpty());
    QCOMPARE(recoloured(form), QStringList{});
    QVERIFY(fx.dialogs.errorBoxes().isEmpty());
}

void TestAppearance::skinFileRecoloursAndDrivesTheSkinInOrder()
{
    QTemporaryDir tmp;
    QVERIFY(writeSkin(tmp.path(), "QWidget {}"));
    FakeServices fx;
    AllowStartup(fx);
    RecordingSkin skin;
    fx.services.skin = &skin;
    fx.services.programFolder = tmp.path();
    Form1 form(fx.services);
    QVERIFY(form.Form_Load());

    // RecordingSkin ignores the file's content; finding the file is enough for these six controls
    // to be recoloured.
    QCOMPARE(recoloured(form), QStringList({"Check1", "Form1", "Frame1", "Frame4", "Option1", "Option2"}));
    const QString path = tmp.path() + QStringLiteral("/x/o.cjs");
    QStringList calls;
    for (const SkinCall& call : skin.calls)
        calls << describe(call);
    // Expected order: load the file with its full path and an empty second string, read property 1
    // (6), write 7, put properties 5 and 10 to true, and last call 3 with the window id narrowed
    // to int32.
    QCOMPARE(calls, QStringList({QStringLiteral("call 2(\"%1\", \"\")").arg(path), "get 1()", "put 1(7)", "put 5(true)",
                                 "put 10(true)", QStringLiteral("call 3(%1)").arg(std::int32_t(form.winId()))}));
    QVERIFY(fx.dialogs.errorBoxes().isEmpty());
}

void TestAppearance::skinFailureReachesStartUpAndKeepsColours()
{
    QTemporaryDir tmp;
    QVERIFY(writeSkin(tmp.path(), "QWidget {}"));
    FakeServices fx;
    AllowStartup(fx);
    RecordingSkin skin;
    // Makes the first call, the load, throw AppError 440.
    skin.failAt = 1;
    fx.services.skin = &skin;
    fx.services.programFolder = tmp.path();
    Form1 form(fx.services);
    // Form_Load still returns true: the error is shown in a box instead of stopping start-up.
    QVERIFY(form.Form_Load());

    QCOMPARE(skin.calls.size(), 1); // the rest of the calls are skipped
    QCOMPARE(recoloured(form), QStringList({"Check1", "Form1", "Frame1", "Frame4", "Option1", "Option2"}));
    const auto boxes = fx.dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    // The box text starts with the thrown message, then CR LF and the place where it was raised.
    QVERIFY(
        boxes[0].text.startsWith(QStringLiteral("The skin file was rejected\r\nin Corvahn2021/08/31.Form1.Form_Load "
                                                "at line 100")));
}

void TestAppearance::ourSkinAppliesItsStyleSheet()
{
    QTemporaryDir tmp;
    const QByteArray sheet = "QPushButton { color: #123456; }";
    QVERIFY(writeSkin(tmp.path(), sheet));
    FakeServices fx;
    AllowStartup(fx);
    // The real skin reads the style sheet that writeSkin put at x/o.cjs.
    SkinFramework skin;
    fx.services.skin = &skin;
    fx.services.programFolder = tmp.path();
    Form1 form(fx.services);
    QVERIFY(form.Form_Load());
    QVERIFY(fx.dialogs.errorBoxes().isEmpty());
    QCOMPARE(form.styleSheet(), QString::fromUtf8(sheet));
    // Bit 0 of the options must be set after the load, matching the 6-to-7 write seen with
    // RecordingSkin.
    QCOMPARE(skin.options() & 1, 1);
    // Polishing applies the style sheet, so afterwards the palette carries the sheet's button text
    // colour.
    form.PushButton1->ensurePolished();
    QCOMPARE(form.PushButton1->palette().color(QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
    qApp->setStyleSheet(QString()); // option 5 skins the whole application; leave none behind
}

void TestAppearance::ourSkinRefusesUnknownWindowsAndMembers()
{
    QTemporaryDir tmp;
    QVERIFY(writeSkin(tmp.path(), "QWidget {}"));
    SkinFramework skin;
    // Returns the number of the AppError that work() throws, or 0 when work() returns normally.
    auto number = [](auto&& work) {
        try {
            work();
        } catch (const AppError& e) {
            return e.number();
        }
        return 0;
    };
    // The rows are a missing file, the file writeSkin made, a window id that names no window, a
    // member number the skin does not have, and a string put where the form puts a bool. Each row
    // must raise its own fixed number.
    QCOMPARE(number([&] { skin.invoke(2, DispatchKind::Method, {tmp.path() + "/none.cjs", QString()}); }), 53);
    QCOMPARE(number([&] { skin.invoke(2, DispatchKind::Method, {tmp.path() + "/x/o.cjs", QString()}); }), 0);
    QCOMPARE(number([&] { skin.invoke(3, DispatchKind::Method, {std::int32_t(-12345)}); }), 5);
    QCOMPARE(number([&] { skin.invoke(7, DispatchKind::Method, {}); }), 438);
    QCOMPARE(number([&] { skin.invoke(5, DispatchKind::PropertyPut, {QStringLiteral("yes")}); }), 13);
}

void TestAppearance::shippedSkinIsAValidStyleSheet()
{
    // Reads the sheet that ships beside the program in the source tree, not a copy of it.
    QFile file(QStringLiteral(VELMORIN_SOURCE_DIR "/resources/beside/x/o.cjs"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(file.readAll());
    QVERIFY(sheet.contains(QStringLiteral("QPushButton")));
    // Qt warns "Could not parse stylesheet" for a sheet it cannot read.
    QWidget probe;
    bool warned = false;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
    // anything. This static pointer carries the flag to the handler instead.
    static bool* flag = nullptr;
    flag = &warned;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (msg.contains(QStringLiteral("Could not parse")))
            *flag = true;
    });
    // Qt reads a widget's sheet while polishing it. A child button is polished too, so the sheet's
    // button rules are parsed as well.
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
    QPushButton button(&probe);
    button.ensurePolished();
    // The old handler is restored before QVERIFY, because a failing check returns at once and
    // would leave the handler pointing at a local that no longer exists.
    qInstallMessageHandler(previous);
    QVERIFY(!warned);
}

void TestAppearance::titleCutsWordsFromTheEnd_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    // Trace of the rows: the last word is cut once even from a short title, so Alpha Beta
    // Gammaword gives Alpha Beta. Words keep being cut while the result is over 40 characters, so
    // 20 a, a space and 20 b (41 characters) loses the b word as well. A title with no space, or
    // no space left to cut at, stays whole. A leading space cuts the title to the empty string.
    QTest::newRow("short title loses its last word once") << "Alpha Beta Gammaword"
                                                          << "Alpha Beta";
    QTest::newRow("trailing space cut alone") << "Alpha Beta "
                                              << "Alpha Beta";
    QTest::newRow("over 40: words cut until it fits") << "Velmorin Batch Document Converter For Rich Text Files"
                                                      << "Velmorin Batch Document Converter For";
    QTest::newRow("exactly 40 after a cut") << QString(40, QLatin1Char('a')) + " tail" << QString(40, QLatin1Char('a'));
    QTest::newRow("41 before the last word")
        << QString(20, QLatin1Char('a')) + " " + QString(20, QLatin1Char('b')) + " c" << QString(20, QLatin1Char('a'));
    QTest::newRow("no space: whole title") << "Velmorin"
                                           << "Velmorin";
    QTest::newRow("long single word stays") << QString(45, QLatin1Char('v')) + " x" << QString(45, QLatin1Char('v'));
    QTest::newRow("leading space") << " Velmorin"
                                   << "";
}

void TestAppearance::titleCutsWordsFromTheEnd()
{
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(AppTitleFrom(product), title);
}

void TestAppearance::productTitleServesWhole()
{
    // The text set just before is replaced: SetAppTitle() alone decides what AppTitle() returns.
    SetAppTitleText(QStringLiteral("something else"));
    SetAppTitle();
    QCOMPARE(AppTitle(), QStringLiteral("Velmorin"));
}

QTEST_MAIN(TestAppearance)
#include "TestAppearance.moc"
