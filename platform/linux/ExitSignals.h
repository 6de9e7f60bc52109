#pragma once

#include <QObject>

class QSocketNotifier;

/**
 * SIGINT, SIGTERM and SIGHUP (Ctrl+C, the end of a session, a plain kill), handed to the main thread as the Qt
 * signal received() through a self-pipe, so that the program can end the way closing its window does. A program
 * that has not ended `endWithinSeconds` after the first such signal is ended by SIGALRM; later signals do not put
 * that off. One instance per process.
 */
class ExitSignals final : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned DefaultEndWithinSeconds = 10;

    explicit ExitSignals(QObject* parent = nullptr, unsigned endWithinSeconds = DefaultEndWithinSeconds);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
