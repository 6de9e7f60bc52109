/*
 * Shows the program's message, input, open-file and folder dialogs as Qt widgets, translating the
 * caller's conventions on the way in and out: CR line breaks become LF, a |-separated filter list
 * becomes Qt's ;;-separated one, and a file selection comes back as one NUL-joined text that must
 * fit the caller's size limit. Each dialog runs modally and returns once it is closed.
 */
#include "platform/linux/QtDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// Message texts carry CR LF and lone CR line breaks; Qt breaks lines at LF.
QString displayText(QString text)
{
    // CR LF is replaced first, so that it becomes one LF rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "RTF Files (*.rtf)|*.rtf" → "RTF Files (*.rtf)"
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Names and patterns come in pairs, and a trailing name with no pattern is dropped.
    // "Text|*.txt;*.log" becomes "Text (*.txt *.log)", while a name already holding "(" is kept as
    // it is.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

MsgAnswer QtDialogs::messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                                MsgIcon icon)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    // File names and error texts are shown as they are: "<b>x</b>.rtf" is a name, not markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // Any buttons value other than YesNo shows a single OK button and always answers Ok.
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

MsgAnswer QtDialogs::detailedMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                        const QString& details, const QString& actionButton)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    box.setIcon(QMessageBox::NoIcon);
    if (!details.isEmpty())
        box.setDetailedText(displayText(details));
    QPushButton* action = actionButton.isEmpty() ? nullptr : box.addButton(actionButton, QMessageBox::ActionRole);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.exec();
    // Only a click on the extra button answers Action; any other way of closing the box answers
    // Ok.
    return action && box.clickedButton() == action ? MsgAnswer::Action : MsgAnswer::Ok;
}

QString QtDialogs::inputBox(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(owner, title, displayText(prompt), QLineEdit::Normal, defaultText, &ok);
    // Cancel returns a null string, which an isEmpty test cannot tell from an accepted empty
    // entry.
    return ok ? text : QString();
}

OpenFileResult SelectionResult(const QStringList& paths, int maxFileNameSize)
{
    OpenFileResult result;
    // An empty list, as from a cancelled dialog, returns the default-built OpenFileResult.
    if (paths.isEmpty())
        return result;
    if (paths.size() == 1) {
        // On Linux toNativeSeparators leaves "/" as it is.
        result.fileName = QDir::toNativeSeparators(paths.first());
    } else {
        // Files typed with their folders, or picked from a search or recent-files view, need not share one
        // folder: then the folder is left empty and every name is the full path.
        const QString folder = QFileInfo(paths.first()).absolutePath();
        const bool oneFolder = std::all_of(paths.begin(), paths.end(),
                                           [&](const QString& p) { return QFileInfo(p).absolutePath() == folder; });
        QStringList pieces{oneFolder ? QDir::toNativeSeparators(folder) : QString()};
        for (const QString& p : paths)
            pieces << (oneFolder ? QFileInfo(p).fileName() : QDir::toNativeSeparators(QFileInfo(p).absoluteFilePath()));
        // Picking /a/x.rtf and /a/y.rtf gives "/a", NUL, "x.rtf", NUL, "y.rtf", 14 characters in
        // all; a limit below that clears the text and sets bufferTooSmall instead.
        result.fileName = pieces.join(QChar(0));
    }
    if (result.fileName.size() > maxFileNameSize) {
        result.fileName.clear();
        result.bufferTooSmall = true;
    }
    return result;
}

OpenFileResult QtDialogs::openFile(QWidget* owner, const OpenFileRequest& request)
{
    const QString filter = qtFilter(request.filter);
    QStringList paths;
    if (request.multiSelect)
        paths = QFileDialog::getOpenFileNames(owner, request.title, QString(), filter);
    else if (const QString one = QFileDialog::getOpenFileName(owner, request.title, QString(), filter); !one.isEmpty())
        paths << one;
    return SelectionResult(paths, request.maxFileNameSize);
}

QString QtDialogs::browseForFolder(QWidget* owner, const QString& prompt, const QString& startFolder)
{
    QString folder = QFileDialog::getExistingDirectory(owner, prompt, startFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return QString();
    // cleanPath drops a trailing slash and "." or ".." parts, so "/home/u/../v/" becomes
    // "/home/v".
    folder = QDir::toNativeSeparators(QDir::cleanPath(folder));
    return folder;
}
