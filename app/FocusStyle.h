#pragma once

#include <QColor>
#include <QList>
#include <QProxyStyle>

/** The contrast ratio of two colours as WCAG counts it: 1 (none) to 21 (black on white). */
double ContrastRatio(const QColor& a, const QColor& b);

/**
 * A colour for a focus ring that stands out at least 3:1 from every colour around it: `preferred` when it does,
 * else the first of its darker (or, around dark colours, lighter) shades that does, else black or white, whichever
 * stands out more.
 */
QColor RingColour(const QColor& preferred, const QList<QColor>& surroundings);

/**
 * The application's style with a focus indication that can be seen, also without the skin: the focus rectangle
 * is a solid ring in the text colour of the surface it lies on (whatever the style would have drawn, often a faint
 * tint), shown whenever a control has the focus; a list that has the focus gets a ring round its frame, so that an
 * empty list shows it too. Everything else is the base style's.
 */
class FocusStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    explicit FocusStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

/** Puts FocusStyle round the application's style, once; later calls change nothing. */
void UseFocusStyle();
