#include "app/ProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <cmath>

namespace {

/** The bar as assistive tools see it: its value as a number, and as text what the bar shows (the document at
    work), which screen readers speak where they would not speak a description. */
class ProgressBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressBarAccessible(ProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return bar()->barText();
        return QAccessibleWidget::text(type);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {} // only the run sets it
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    ProgressBar* bar() const { return static_cast<ProgressBar*>(widget()); }
};

QAccessibleInterface* progressBarAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ProgressBar") && object && object->isWidgetType())
        return new ProgressBarAccessible(static_cast<ProgressBar*>(object));
    return nullptr;
}

} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    static const bool installed = (QAccessible::installFactory(progressBarAccessible), true);
    Q_UNUSED(installed);
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setPercent(double value)
{
    m_percent = value;
    setValue(int(std::lround(value)));
    emit percentSet(value);
}

void ProgressBar::setBarText(const QString& text)
{
    m_text = text;
    update();
    // The value's text has changed, though the number may not have.
    QAccessibleValueChangeEvent changed(this, value());
    QAccessible::updateAccessibility(&changed);
    emit barTextSet(text);
}
