#pragma once

#include <QProgressBar>

/** A progress bar that keeps its value as a percentage with fractions and draws a text inside the bar; assistive
    tools get that text as the value's text. */
class ProgressBar final : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double percent() const { return m_percent; }
    void setPercent(double value);
    QString barText() const { return m_text; }
    void setBarText(const QString& text);
    QString text() const override { return m_text; }

signals:
    /** Every change of the value or the text, for those who follow the run. */
    void percentSet(double value);
    void barTextSet(const QString& text);

private:
    double m_percent = 0.0;
    QString m_text;
};
