/*
 * Gives the main window the palette's button-face colour and hands an optional skin file to the
 * skin control, and derives the application title from the product title. ApplySkin changes
 * nothing unless the skin file exists and is not hidden; then it recolours the window and its
 * controls before driving the skin control through numbered dispatch calls in a fixed order: load
 * the file, set the lowest option bit, set two further properties, then attach to the window's
 * native handle.
 */
#include "app/Appearance.h"

#include "platform/AppError.h"
#include "platform/Services.h"
#include "platform/SkinControl.h"
#include "util/AppTitle.h"
#include "util/Paths.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace {

// AppTitleFrom keeps cutting words until the title is no longer than this.
constexpr qsizetype MaxTitleLength = 40;

bool takesFaceColour(const QWidget* control)
{
    // A plain frame only: list views and other scroll areas derive from QFrame too.
    return qobject_cast<const QRadioButton*>(control) || qobject_cast<const QCheckBox*>(control)
        || qobject_cast<const QGroupBox*>(control) || qobject_cast<const QLabel*>(control)
        || control->metaObject() == &QFrame::staticMetaObject;
}

// Only group boxes and plain frames are descended into; a frame subclass such as a scroll area is
// neither recoloured nor walked.
bool isContainer(const QWidget* control)
{
    return qobject_cast<const QGroupBox*>(control) || control->metaObject() == &QFrame::staticMetaObject;
}

// The button-face role follows the palette, so a changed colour scheme still shows.
void paintButtonFace(QWidget& widget)
{
    widget.setBackgroundRole(QPalette::Button);
    widget.setAutoFillBackground(true);
}

void recolourControls(QWidget& container)
{
    // Direct children only: recursion through containers reaches deeper controls, so the children
    // of any other widget keep their own colours.
    const QList<QWidget*> controls = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        // A child that is its own window, such as a dialog parented here, keeps its look.
        if (control->isWindow())
            continue;
        if (takesFaceColour(control))
            paintButtonFace(*control);
        if (isContainer(control))
            recolourControls(*control);
    }
}

} // namespace

QString SkinFilePath(const QString& programFolder)
{
    return programFolder + Sep() + QStringLiteral("x") + Sep() + QStringLiteral("o.cjs");
}

void ApplySkin(QWidget& window, Services& services)
{
    const QString path = SkinFilePath(services.programFolder);
    const QFileInfo skinFile(path);
    if (!skinFile.isFile() || skinFile.isHidden())
        return;

    paintButtonFace(window);
    recolourControls(window);

    // The recolouring above has already happened, so this throw leaves the window recoloured but
    // unskinned.
    if (!services.skin)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    SkinControl& skin = *services.skin;
    skin.invoke(2, DispatchKind::Method, {path, QString()});
    // Reading the options first keeps every other bit as it was when bit 1 is added.
    const std::int32_t options = variantToInt(skin.invoke(1, DispatchKind::PropertyGet, {}));
    skin.invoke(1, DispatchKind::PropertyPut, {std::int32_t(options | 1)});
    skin.invoke(5, DispatchKind::PropertyPut, {true});
    skin.invoke(10, DispatchKind::PropertyPut, {true});
    skin.invoke(3, DispatchKind::Method, {std::int32_t(window.winId())});
}

QString AppTitleFrom(const QString& productTitle)
{
    QString text = productTitle;
    // The loop cuts at least once: "Alpha Beta" becomes "Alpha" although it is short. A title with
    // no space left stops at the break, even if still over 40 characters.
    do {
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break; // nothing left to cut at: the text serves as it is
        text = text.left(space);
    } while (text.size() > MaxTitleLength);
    return text;
}

void SetAppTitle()
{
    SetAppTitleText(AppTitleFrom(ProductTitle));
}
