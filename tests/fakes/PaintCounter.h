#pragma once

#include <QEvent>
#include <QObject>

/** Counts the paint events of the widgets it filters: proof that a window repainted. */
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(int& paints) : m_paints(paints) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int& m_paints;
};
