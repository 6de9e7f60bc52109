#include "app/Form1.h"

#include "app/Appearance.h"
#include "app/FocusStyle.h"
#include "app/PrinterCheck.h"
#include "app/ProgressBar.h"
#include "app/Samples.h"
#include "app/StartupFiles.h"
#include "convert/ExportRun.h"
#include "convert/PrinterSteering.h"
#include "convert/WordCheck.h"
#include "filelist/FileListView.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "platform/Shell.h"
#include "util/AppTitle.h"
#include "util/Contact.h"
#include "util/Desktop.h"
#include "util/ErrorTrap.h"
#include "util/Paths.h"
#include "util/Settings.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace {

// Designer positions are in twips: 15 to a pixel at 96 dpi.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QFont arial(double points, bool bold = true)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

const QString LoadLocation = QStringLiteral("in Corvahn2021/08/31.Form1.Form_Load ");

// The designed client area: the smallest the window may be.
const QSize DesignedSize(8040 / 15, 7050 / 15);

// A caption without its mnemonic marker, as assistive tools should speak it.
QString withoutMnemonic(const QString& caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

} // namespace

namespace {

// A plain top-level widget reports itself as a client area; assistive tools look for the program's window.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("Form1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

Form1::Form1(Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_endProcess([] { std::_Exit(0); }),
      m_cursorPos([] { return QCursor::pos(); })
{
    static const bool windowRole = (QAccessible::installFactory(windowAccessible), true);
    Q_UNUSED(windowRole);
    setObjectName(QStringLiteral("Form1"));
    UseFocusStyle();
    buildControls();
    m_sizeSaver.setSingleShot(true);
    m_sizeSaver.setInterval(400);
    connect(&m_sizeSaver, &QTimer::timeout, this, &Form1::saveWindowSize);
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    setMinimumSize(DesignedSize);
    resize(DesignedSize);
    setFont(arial(9));
    setMouseTracking(true);

    auto button = [this](const char* name, const QString& caption, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(arial(11.25));
        b->setMouseTracking(true);
        b->installEventFilter(this); // the hover pointer, and Enter
        b->setAccessibleName(withoutMnemonic(caption));
        return b;
    };

    ListView1 = new FileListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(arial(9));
    ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                         "right and out of window to reveal full names."));
    ListView1->setAccessibleName(QStringLiteral("RTF Files"));
    ListView1->setAccessibleDescription(QStringLiteral(
        "Drag and drop files here. Double-click an item or press Delete to remove it; Shift and Ctrl select several "
        "items, and Delete removes them all. Ctrl+Up and Ctrl+Down move the selected item."));

    PushButton1 = button("PushButton1", QStringLiteral("&Add RTF Files"), this);
    PushButton4 = button("PushButton4", QStringLiteral("Add All RTF Files &In Folder"), this);
    PushButton5 = button("PushButton5", QStringLiteral("&Clear List"), this);
    PushButton6 = button("PushButton6", QStringLiteral("Load &Sample/Example Files"), this);

    Frame1 = new QGroupBox(QStringLiteral("Save Option"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    Frame1->setAccessibleName(Frame1->title());

    Option1 = new QRadioButton(QStringLiteral("Save results to this &folder:"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(twips(240, 300, 3615, 255));
    Option1->setAccessibleName(withoutMnemonic(Option1->text()));
    Option1->setChecked(true); // selected by design

    // A group without a caption: it holds the folder box and its browse button, and disables them together.
    Frame4 = new QGroupBox(Frame1);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Frame4->setFlat(true);
    Frame4->setMouseTracking(true);
    Frame4->installEventFilter(this);
    Frame4->setAccessibleName(QStringLiteral("Results folder"));

    Text1 = new QLineEdit(Frame4);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Output folder"));

    PushButton7 = button("PushButton7", QStringLiteral("..."), Frame4);
    // It shows "..."; assistive tools say what it does.
    PushButton7->setAccessibleName(QStringLiteral("Browse for the output folder"));

    // Both options stay auto-exclusive, so that the desktop and assistive tools see one choice of two.
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of &original file"), Frame1);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(twips(240, 1410, 3615, 255));
    Option2->setAccessibleName(withoutMnemonic(Option2->text()));

    Check1 = new QCheckBox(QStringLiteral("&Don't stop for errors"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setAccessibleName(withoutMnemonic(Check1->text()));

    PushButton2 = button("PushButton2", QStringLiteral("Start &Exporting To PDF"), this);

    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Export progress"));
    // The bar's text ("Processing: a.rtf") reaches assistive tools as the description; the value as the value.
    connect(ProgressBar1, &ProgressBar::barTextSet, ProgressBar1, &QWidget::setAccessibleDescription);
    ProgressBar1->setBarText(QStringLiteral("Progress Bar"));

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    // These handlers have no trap of their own; a settings store that refuses a write must still not take the
    // program down from inside an event, so the failure is shown as the other handlers show theirs.
    auto untrapped = [this](const char* handler, auto work) {
        ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                       QStringLiteral("in Corvahn2021/08/31.Form1.%1 ").arg(QLatin1String(handler)));
        trap.step(100, work);
    };
    connect(Option1, &QRadioButton::clicked, this,
            [this, untrapped] { untrapped("Option1_Click", [this] { optionClicked(Option1); }); });
    connect(Option2, &QRadioButton::clicked, this,
            [this, untrapped] { untrapped("Option2_Click", [this] { optionClicked(Option2); }); });
    connect(Text1, &QLineEdit::textChanged, this,
            [this, untrapped] { untrapped("Text1_Change", [this] { Text1_Change(); }); });
    connect(Check1, &QCheckBox::toggled, this,
            [this, untrapped] { untrapped("Check1_Click", [this] { Check1_Click(); }); });

    connect(ListView1, &FileListView::mouseDown, this, &Form1::ListView1_MouseDown);
    connect(ListView1, &FileListView::itemClick, this, &Form1::ListView1_ItemClick);
    connect(ListView1, &FileListView::mouseMoved, this, [this](int x, int y, bool) { ListView1_MouseMove(x, y); });
    connect(ListView1, &FileListView::mouseUp, this, &Form1::ListView1_MouseUp);
    connect(ListView1, &FileListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(ListView1, &FileListView::dblClick, this, &Form1::ListView1_DblClick);
    connect(ListView1, &FileListView::dragOver, this, &Form1::ListView1_OLEDragOver);
    connect(ListView1, &FileListView::dropped, this, &Form1::ListView1_OLEDragDrop);

    // Every control at its designed place, which layOut() keeps as the window grows.
    layOut();
}

bool Form1::Form_Load()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this, LoadLocation);
    Services& s = m_services;
    const QString programFolder = s.programFolder;
    const QString cursorFile = programFolder + Sep() + QStringLiteral("HAND-M.CUR");

    trap.step(100, [&] { ApplySkin(*this, s); });
    bool haveCursorFile = false;
    trap.step(102, [&] { haveCursorFile = FileIsPresent(cursorFile); });
    if (haveCursorFile) {
        trap.step(104, [&] {
            QPixmap picture(cursorFile);
            if (picture.isNull())
                throw AppError(481, QStringLiteral("Invalid picture"));
            m_handCursor = QCursor(picture, picture.width() / 4, 0);
            m_hasHandCursor = true;
        });
    }
    trap.step(106, [&] {
        s.random->randomize(s.clock->secondsSinceMidnight());
        const int draw = int(s.random->next() * 100) + 1;
        if (draw == 7)
            s.shell->open(HomePage(s.settings));
    });
    trap.step(108, [&] {
        if (ReadSetting(*s.settings, QStringLiteral("Snapshot"), QString()).isEmpty())
            PrepareSamples(s);
    });
    trap.step(130, [&] { setWindowTitle(ProductTitle); });
    trap.step(130, [&] { setWindowIcon(QIcon(programFolder + Sep() + QStringLiteral("velmorin.png"))); });
    trap.step(130, [&] { SetAppTitle(); });
    trap.step(132, [&] {
        ListView1->setColumnCount(1);
        ListView1->setHeaderLabels({QStringLiteral("RTF Files")});
    });
    trap.step(134, [&] { ListView1->setColumnWidth(0, 7000 / 15); });
    trap.step(136, [&] {
        const QString fallback = DesktopFolder(*s.shellFolders);
        Text1->setText(ReadSetting(*s.settings, QStringLiteral("Location"), fallback));
    });
    trap.step(138,
              [&] { setOptionValue(Option1, SettingToBool(ReadSetting(*s.settings, QStringLiteral("Option1"), 1))); });
    trap.step(140,
              [&] { setOptionValue(Option2, SettingToBool(ReadSetting(*s.settings, QStringLiteral("Option2"), 0))); });
    bool folderMode = true;
    trap.step(142, [&] { folderMode = Option1->isChecked(); });
    if (folderMode)
        trap.step(144, [&] { Frame4->setEnabled(true); });
    else
        trap.step(146, [&] { Frame4->setEnabled(false); });
    trap.step(148, [&] { CheckPdfPrinter(s, this); });
    bool wordUsable = true;
    trap.step(150, [&] { wordUsable = CheckWordInstalled(s, this); });
    if (!wordUsable)
        return false;
    // A stored value that is no Boolean leaves the box clear: running on past errors must be asked for.
    trap.step(152, [&] { Check1->setChecked(SettingIsOn(ReadSetting(*s.settings, UnattendedKey, false))); });
    trap.step(154, [&] { restoreWindowSize(); });
    return true;
}

void Form1::AddStartupFiles(const QStringList& arguments)
{
    for (const QString& path : StartupFiles(arguments))
        ListView1->append(path);
}

void Form1::setMousePointer(int value)
{
    m_mousePointer = value;
    switch (value) {
    case Pointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        if (m_hasHandCursor)
            setCursor(m_handCursor);
        else
            unsetCursor();
        break;
    case Pointer::Arrow:
        setCursor(Qt::ArrowCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

void Form1::hover(int pointer)
{
    if (m_mousePointer != Pointer::Hourglass)
        setMousePointer(pointer);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Enter presses the focused button, as Space does (a button outside a dialog would ignore it).
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat() && button->isEnabled())
                button->click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        // Moves that a child ignores reach its parent too: act only where the pointer really is.
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (qobject_cast<QPushButton*>(watched))
            hover(Pointer::Custom);
        else if ((watched == Frame1 || watched == Frame4) && !widget->childAt(at))
            hover(Pointer::Default);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        hover(Pointer::Default);
    QWidget::mouseMoveEvent(event);
}

void Form1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
    // The size is stored once the user has stopped dragging the border; a maximised window keeps the last size.
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_sizeSaver.start();
}

void Form1::layOut()
{
    // The designed places are those of the smallest window: the list takes the growth, the controls below it
    // move down, and what spans the window widens with it (the two button columns by half each).
    const int dx = std::max(0, width() - DesignedSize.width());
    const int dy = std::max(0, height() - DesignedSize.height());
    const int leftGrowth = dx / 2;
    const int rightGrowth = dx - leftGrowth;
    ListView1->setGeometry(twips(120, 120, 7800, 2535).adjusted(0, 0, dx, dy));
    PushButton1->setGeometry(twips(120, 2750, 3840, 405).translated(0, dy).adjusted(0, 0, leftGrowth, 0));
    PushButton4->setGeometry(twips(4080, 2750, 3840, 405).translated(leftGrowth, dy).adjusted(0, 0, rightGrowth, 0));
    PushButton5->setGeometry(twips(120, 3260, 3840, 405).translated(0, dy).adjusted(0, 0, leftGrowth, 0));
    PushButton6->setGeometry(twips(4080, 3260, 3840, 405).translated(leftGrowth, dy).adjusted(0, 0, rightGrowth, 0));
    Frame1->setGeometry(twips(120, 3710, 7800, 1815).translated(0, dy).adjusted(0, 0, dx, 0));
    Frame4->setGeometry(twips(480, 510, 6840, 810).adjusted(0, 0, dx, 0));
    Text1->setGeometry(twips(240, 300, 5670, 345).adjusted(0, 0, dx, 0));
    PushButton7->setGeometry(twips(6000, 300, 600, 345).translated(dx, 0));
    Check1->setGeometry(twips(360, 5590, 3615, 255).translated(0, dy));
    PushButton2->setGeometry(twips(120, 6010, 7800, 405).translated(0, dy).adjusted(0, 0, dx, 0));
    ProgressBar1->setGeometry(twips(120, 6530, 7800, 405).translated(0, dy).adjusted(0, 0, dx, 0));
}

void Form1::restoreWindowSize()
{
    bool wide = false;
    bool high = false;
    const int w = ReadSetting(*m_services.settings, WindowWidthKey, QString()).toInt(&wide);
    const int h = ReadSetting(*m_services.settings, WindowHeightKey, QString()).toInt(&high);
    if (!wide || !high)
        return; // never stored, or not a size: the designed one
    QSize size = QSize(w, h).expandedTo(DesignedSize);
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableSize().expandedTo(DesignedSize));
    resize(size);
}

void Form1::saveWindowSize()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.Form_Resize "));
    trap.step(100, [&] { WriteSetting(*m_services.settings, WindowWidthKey, QString::number(width())); });
    trap.step(102, [&] { WriteSetting(*m_services.settings, WindowHeightKey, QString::number(height())); });
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing ends the process at once: no question, a run is abandoned. Only a size the user has just given the
    // window is stored still.
    event->accept();
    // The run is abandoned where it stands: its hidden office must not outlive us, nor may the PDF printer stay
    // the user's default.
    if (m_run)
        m_run->abandon();
    if (m_sizeSaver.isActive()) {
        m_sizeSaver.stop();
        saveWindowSize();
    }
    if (m_endProcess)
        m_endProcess();
}

void Form1::endBySignal(int signalNumber)
{
    const int status = 128 + signalNumber;
    m_endProcess = [status] { std::_Exit(status); };
    close();
    std::_Exit(status); // a window that was never shown gets no close event
}

void Form1::setOptionValue(QRadioButton* option, bool value)
{
    if (option->isChecked() == value)
        return; // nothing changes, so there is no click
    if (!value) {
        // The selected button of an exclusive pair refuses to be cleared; stored settings may still select neither.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
        return;
    }
    option->setChecked(true); // clears the other
    if (option == Option1)
        Option1_Click();
    else
        Option2_Click();
}

void Form1::optionClicked(QRadioButton* option)
{
    // The click has selected the option already (an exclusive button does not toggle itself off).
    if (option == Option1)
        Option1_Click();
    else
        Option2_Click();
}
