/*
 * Reads and rewrites lpoptions files, where a line is "Dest" or "Default", a destination, then
 * that destination's options. parse() splits one line into that form, and compose() rebuilds it
 * under a chosen keyword, so a line can switch between Dest and Default and keep its options.
 * LpoptionsDefault only reads. WriteUserDefault reads the user's file whole, rebuilds it in memory
 * and writes it back only when the bytes change.
 */
#include "platform/linux/cups/UserDefault.h"

#include "platform/AppError.h"
#include "platform/linux/cups/CupsCall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

// One line of an lpoptions file: "Dest" or "Default", a destination, then its options; any other line is kept as it is.
struct Line
{
    QString text;
    enum class Kind { Other, Dest, Default } kind = Kind::Other;
    QString destination;
    QString options;
};

Line parse(const QString& text)
{
    // Keyword, destination, then the rest as options. A blank line, or a line with a single word,
    // does not match and stays Other.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s*(.*)$"));
    Line line;
    line.text = text;
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return line;
    const QString keyword = m.captured(1);
    if (keyword.compare(QLatin1String("Dest"), Qt::CaseInsensitive) == 0)
        line.kind = Line::Kind::Dest;
    else if (keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        line.kind = Line::Kind::Default;
    else
        return line;
    line.destination = m.captured(2);
    line.options = m.captured(3).trimmed();
    return line;
}

QString compose(const QString& keyword, const Line& line)
{
    // No trailing space when there are no options: "Default a" rather than "Default a ".
    return line.options.isEmpty() ? keyword + QLatin1Char(' ') + line.destination
                                  : keyword + QLatin1Char(' ') + line.destination + QLatin1Char(' ') + line.options;
}

} // namespace

bool SameDestination(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString LpoptionsDefault(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString found;
    // Every line is read, so the last Default line wins.
    while (!f.atEnd()) {
        const Line line = parse(QString::fromUtf8(f.readLine()));
        if (line.kind == Line::Kind::Default)
            found = line.destination;
    }
    return found;
}

QString UserLpoptionsPath()
{
    return QDir::homePath() + QStringLiteral("/.cups/lpoptions");
}

void WriteUserDefault(const QString& destination)
{
    const QString path = UserLpoptionsPath();
    const auto failure = [&](const QString& why) {
        return AppError(PrinterError,
                        QStringLiteral("%1 cannot be made the default printer: %2 (%3)")
                            .arg(destination.isEmpty() ? QStringLiteral("No printer") : destination, why, path));
    };
    QByteArray before;
    if (QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw failure(f.errorString());
        before = f.readAll();
    }
    QStringList lines;
    // With no destination to name there is nothing to add, so it counts as already named, and
    // every Default line below is demoted or dropped.
    bool named = destination.isEmpty();
    // Example: "Default a opt=1\nDest b\n" with destination "b" becomes "Dest a opt=1\nDefault
    // b\n". The old default keeps its options on a Dest line, and b's line becomes the default.
    for (const QString& text : QString::fromUtf8(before).split(QLatin1Char('\n'))) {
        const Line line = parse(text);
        if (line.kind == Line::Kind::Other) {
            lines << text;
        } else if (SameDestination(line.destination, destination)) {
            lines << compose(QStringLiteral("Default"), line);
            named = true;
        } else if (line.kind == Line::Kind::Default) {
            // An instance lives only in this file; a queue without options of its own needs no line.
            if (!line.options.isEmpty() || line.destination.contains(QLatin1Char('/')))
                lines << compose(QStringLiteral("Dest"), line);
        } else {
            lines << text;
        }
    }
    // Splitting text that ends in a newline leaves an empty last item. Trailing blank lines are
    // dropped so they do not pile up before the appended line and the final newline.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (!named)
        lines << QStringLiteral("Default ") + destination;
    const QByteArray after =
        lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // Nothing is written when the text is unchanged, and no empty file is created where none
    // existed.
    if (after == before || (after.isEmpty() && !QFile::exists(path)))
        return;

    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw failure(QStringLiteral("its folder cannot be made"));
        // A newly made ~/.cups is readable, writable and searchable by its owner only.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whole or not at all: libcups in another program may read it at any moment.
    QSaveFile file(path);
    // commit() renames the finished temporary file over the old one. A failure at any step throws
    // with Qt's reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(after) != after.size() || !file.commit())
        throw failure(file.errorString());
}
