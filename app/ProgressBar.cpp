#include "app/ProgressBar.h"

#include <cmath>

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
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
    emit barTextSet(text);
}
