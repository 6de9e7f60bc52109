/*
 * Stands in for every dialog. Each method records what it was asked as a Shown entry, tagged by
 * kind, then answers from its own queue, taking answers in the order they were queued. When a
 * queue is empty, the method falls back to a fixed default. messageBox and detailedMessageBox take
 * answers from the same messageAnswers queue. messages and errorBoxes filter the record, and reset
 * empties the queues and the record.
 */
#include "fakes/FakeDialogs.h"

MsgAnswer FakeDialogs::messageBox(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                                  MsgIcon icon)
{
    Shown s;
    s.kind = QStringLiteral("message");
    s.text = text;
    s.caption = caption;
    s.buttons = buttons;
    s.icon = icon;
    shown << s;
    if (!messageAnswers.isEmpty())
        return messageAnswers.dequeue();
    // With no queued answer, a Yes/No box gets No and any other box gets Ok.
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
}

MsgAnswer FakeDialogs::detailedMessageBox(QWidget*, const QString& text, const QString& caption, const QString& details,
                                          const QString& actionButton)
{
    Shown s;
    s.kind = QStringLiteral("message");
    s.text = text;
    s.caption = caption;
    s.details = details;
    s.actionButton = actionButton;
    shown << s;
    if (!messageAnswers.isEmpty())
        return messageAnswers.dequeue();
    // With no queued answer this always gives Ok, whatever actionButton says.
    return MsgAnswer::Ok;
}

QString FakeDialogs::inputBox(QWidget*, const QString& prompt, const QString& title, const QString& defaultText)
{
    Shown s;
    s.kind = QStringLiteral("input");
    s.text = prompt;
    s.caption = title;
    s.defaultText = defaultText;
    shown << s;
    // Gives an empty string when no input answer is queued.
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

OpenFileResult FakeDialogs::openFile(QWidget*, const OpenFileRequest& request)
{
    Shown s;
    s.kind = QStringLiteral("open");
    s.text = request.title;
    s.request = request;
    shown << s;
    // Gives a default-constructed result when no open answer is queued.
    return openAnswers.isEmpty() ? OpenFileResult{} : openAnswers.dequeue();
}

QString FakeDialogs::browseForFolder(QWidget*, const QString& prompt, const QString& startFolder)
{
    Shown s;
    s.kind = QStringLiteral("folder");
    s.text = prompt;
    s.defaultText = startFolder;
    shown << s;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QStringList FakeDialogs::messages() const
{
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("message"))
            out << s.text;
    return out;
}

// Keeps only message-kind entries whose caption is exactly "Application Error", whether they came
// from messageBox or from detailedMessageBox.
QList<FakeDialogs::Shown> FakeDialogs::errorBoxes() const
{
    QList<Shown> out;
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("message") && s.caption == QLatin1String("Application Error"))
            out << s;
    return out;
}

// Clears the queued answers as well as the record, so leftover answers cannot reach the next case.
void FakeDialogs::reset()
{
    messageAnswers.clear();
    inputAnswers.clear();
    openAnswers.clear();
    folderAnswers.clear();
    shown.clear();
}
