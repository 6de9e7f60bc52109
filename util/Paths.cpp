/*
 * Splits, cleans and checks paths as text in Windows or POSIX form, defaulting to the native one;
 * existence checks pass std::filesystem an error code, so a failure reads as false instead of
 * throwing.
 */
#include "util/Paths.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

QChar separatorOf(PathForm form)
{
    return form == PathForm::Windows ? QChar('\\') : QChar('/');
}

QString Sep()
{
    return QString(separatorOf(NativeForm));
}

bool FileIsPresent(const QString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    (void)std::filesystem::last_write_time(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    return !ec;
}

bool FolderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(QFile::encodeName(path).toStdString()), ec) && !ec;
}

QString FileNameOf(const QString& path, PathForm form)
{
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole text; "a/b.txt" gives
    // mid(2), which is "b.txt".
    return path.mid(path.lastIndexOf(separatorOf(form)) + 1);
}

QString FolderOf(const QString& path, PathForm form)
{
    const qsizetype at = path.lastIndexOf(separatorOf(form));
    // For "a/b.txt" the separator is at 1, so left(2) gives "a/".
    return at < 0 ? QString() : path.left(at + 1);
}

namespace {

// One pass, no overlaps: a run of three separators becomes two.
QString collapseOnce(const QString& text, QChar sep)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
    return out;
}

} // namespace

QString CleanPath(const QString& path, PathForm form)
{
    const QChar sep = separatorOf(form);
    if (path.isEmpty() || path[0] != sep)
        return collapseOnce(path, sep);
    // Skips the whole leading run, so "///a//b" in POSIX form becomes "/" plus "a/b".
    qsizetype start = 1;
    while (start < path.size() && path[start] == sep)
        ++start;
    const QString lead = form == PathForm::Windows ? QString(2, sep) : QString(sep);
    return lead + collapseOnce(path.mid(start), sep);
}

QString XdgFolder(const char* variable, const QString& fallback)
{
    // A relative value is to be ignored.
    const QString value = qEnvironmentVariable(variable);
    // An empty variable falls back too, and the join always uses '/' whatever the form.
    if (value.isEmpty() || QDir::isRelativePath(value))
        return QDir::homePath() + QLatin1Char('/') + fallback;
    return value;
}
