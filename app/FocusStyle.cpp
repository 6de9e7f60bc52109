/*
 * Makes keyboard focus visible whatever the base style draws, as a solid two-pixel ring, and picks
 * colours for it by WCAG contrast. The free functions turn colours into linear luminance, then
 * contrast ratios, and RingColour uses these to find a ring colour that reaches 3:1 against every
 * surrounding colour. FocusStyle sends every focus rectangle and focused push button through
 * drawRing. It also adds a ring over the frame of a focused item view and widens that frame to fit
 * the ring. UseFocusStyle wraps the application's current style in FocusStyle.
 */
#include "app/FocusStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>

#include <cmath>

namespace {

// The 3:1 that standsOut demands against every surrounding colour.
constexpr double MinimumContrast = 3.0;
// In pixels; also the least frame width given to item views.
constexpr int RingWidth = 2;

// Linearises one sRGB byte: 0 gives 0 and 255 gives 1, and values up to about 10 lie on the
// straight segment.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white is 1 and black 0.
double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// An empty list passes, so RingColour then returns `preferred` unchanged.
bool standsOut(const QColor& colour, const QList<QColor>& surroundings)
{
    for (const QColor& around : surroundings) {
        if (ContrastRatio(colour, around) < MinimumContrast)
            return false;
    }
    return true;
}

void drawRing(QPainter* painter, const QRect& rect, const QColor& colour, int width)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    // A pen of width w centred on a line w/2 inside the rectangle fills exactly its outer w pixels.
    const qreal inset = width / 2.0;
    painter->drawRect(QRectF(rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}

} // namespace

// Ordering the pair makes the ratio at least 1: white on black gives (1 + 0.05) / (0 + 0.05) = 21.
double ContrastRatio(const QColor& a, const QColor& b)
{
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QColor RingColour(const QColor& preferred, const QList<QColor>& surroundings)
{
    if (standsOut(preferred, surroundings))
        return preferred;
    double average = 0;
    for (const QColor& around : surroundings)
        average += luminance(around);
    // Surroundings whose mean luminance is under 0.18 count as dark, so shades are lightened there
    // and darkened elsewhere; the emptiness test keeps the division off zero.
    const bool darkAround = !surroundings.isEmpty() && average / surroundings.size() < 0.18;
    QColor shade = preferred;
    // At most eight steps, each lighter or darker by the factor 125/100.
    for (int step = 0; step < 8; ++step) {
        shade = darkAround ? shade.lighter(125) : shade.darker(125);
        if (standsOut(shade, surroundings))
            return shade;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // 21 is the highest ratio possible, so the first surrounding colour always lowers it.
    double blackWorst = 21;
    double whiteWorst = 21;
    for (const QColor& around : surroundings) {
        blackWorst = std::min(blackWorst, ContrastRatio(black, around));
        whiteWorst = std::min(whiteWorst, ContrastRatio(white, around));
    }
    // Picks the colour whose weakest contrast is greater; a tie gives black.
    return blackWorst >= whiteWorst ? black : white;
}

FocusStyle::FocusStyle(QStyle* base) : QProxyStyle(base) {}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // The text colour of the surface under the ring is readable on it, so the ring is seen on it too.
        QPalette::ColorRole role = QPalette::WindowText;
        // A selected item lies on the highlight colour, so its ring takes the highlighted text
        // colour.
        if (qobject_cast<const QAbstractItemView*>(widget))
            role = option->state & State_Selected ? QPalette::HighlightedText : QPalette::Text;
        else if (widget)
            role = widget->foregroundRole();
        drawRing(painter, option->rect, option->palette.color(role), RingWidth);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Drawn after the base frame, so the ring covers the frame's outer pixels.
    if (element == PE_Frame && (option->state & State_HasFocus) && qobject_cast<const QAbstractItemView*>(widget)) {
        // Between the window and the list's white: the list's text colour stands out from both.
        const QColor ring = RingColour(option->palette.color(QPalette::Text), {option->palette.color(QPalette::Window),
                                                                               option->palette.color(QPalette::Base)});
        drawRing(painter, option->rect, ring, RingWidth);
    }
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Some styles show a button's focus only as a tint of its outline: ours replaces it, drawn the same everywhere.
    QStyleOptionButton unfocused = *button;
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    QStyleOptionFocusRect focus;
    // Copies only the shared option fields (state, palette, direction); the rect is then replaced
    // by the style's focus area.
    focus.QStyleOption::operator=(*button);
    focus.rect = subElementRect(SE_PushButtonFocusRect, button, widget);
    drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
}

int FocusStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Room for the whole ring round a list's frame.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget))
        return std::max(RingWidth, QProxyStyle::pixelMetric(metric, option, widget));
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void UseFocusStyle()
{
    // Stops a second call from wrapping a FocusStyle in another one.
    if (qobject_cast<FocusStyle*>(QApplication::style()))
        return;
    // A fresh base of the same name is made because QApplication::setStyle deletes the style it
    // replaces.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new FocusStyle(base)); // owns its base; the application owns it
}
