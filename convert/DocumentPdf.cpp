/*
 * Works out where each document's PDF goes, keeps a run's PDFs from landing on one another or on
 * their sources, and judges the outcome of each print. Paths come from OutputPathFor and then
 * UnclaimedPdfPath against the names the run already holds. PdfWouldReplaceSource,
 * PdfFolderProblem and PdfIsUpToDate are checked before printing, and PdfNotNewReason after.
 * DocumentFailure weighs the office's report, the printer's job and that file check into one
 * reason, or none.
 */
#include "convert/DocumentPdf.h"

#include "convert/JobHandshake.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString OutputPathFor(const QString& source, const OutputOptions& options, PathForm form)
{
    const QString name = FileNameOf(source, form);
    QString pdfName;
    // Only the file name is searched, so a dot in a folder name never counts: "report.v2.docx"
    // becomes "report.v2.pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        pdfName = name + QStringLiteral(".pdf");
    else
        pdfName = name.left(dot) + QStringLiteral(".pdf");
    const QString sep(separatorOf(form));
    // option1 is checked first, so with both options set every PDF goes to the chosen folder.
    if (options.option1)
        return CleanPath(options.folder + sep + pdfName, form);
    if (options.option2)
        return CleanPath(FolderOf(source, form) + sep + pdfName, form);
    return pdfName;
}

QString UnclaimedPdfPath(const QString& path, const QSet<QString>& claimed)
{
    if (!claimed.contains(path))
        return path;
    // The "+ 1" makes slash 0 when there is no '/', so the dot test below also works on a bare
    // name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Example: "/out/.pdf" has slash 5 and dot 5, so the whole path is the stem and the first
    // candidate is "/out/.pdf (2)".
    if (dot <= slash)
        dot = path.size(); // no extension, or a name that is all extension (".pdf")
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
    // The claimed set is finite, so some n is always free and the loop ends.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!claimed.contains(candidate))
            return candidate;
    }
}

bool PdfWouldReplaceSource(const QString& source, const QString& outputPath)
{
    // A rename replaces the last name itself, in the real folder that leads to it.
    const auto replacedName = [](const QString& path) {
        const QFileInfo info(path);
        // canonicalFilePath is empty when the folder does not exist, and no PDF can then replace
        // the source.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(info.fileName());
    };
    const QString replaced = replacedName(outputPath);
    // The document is its own name (a link included) and the file it leads to.
    return !replaced.isEmpty() &&
           (replaced == replacedName(source) || replaced == QFileInfo(source).canonicalFilePath());
}

QString PdfFolderProblem(const QString& outputPath)
{
    const QString folder = QFileInfo(outputPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("the folder for the PDF does not exist");
    if (!IsWritableFolder(folder))
        return QStringLiteral("the PDF folder is not writable");
    return {};
}

bool PdfIsUpToDate(const QString& source, const QString& pdf)
{
    const FileIdentity document = IdentifyFile(source);
    const FileIdentity made = IdentifyFile(pdf);
    // An empty PDF never counts as up to date, so a failed earlier run is done again.
    if (!document.exists || !made.exists || made.size == 0)
        return false;
    // Seconds are compared first and nanoseconds break a tie: 10 s 5 ns is newer than 10 s 3 ns.
    return made.modifiedSeconds > document.modifiedSeconds || (made.modifiedSeconds == document.modifiedSeconds &&
                                                               made.modifiedNanoseconds > document.modifiedNanoseconds);
}

QString PdfNotNewReason(const QString& path, const FileIdentity& before)
{
    const FileIdentity now = IdentifyFile(path);
    if (!now.exists)
        return QStringLiteral("no PDF file was written");
    // The printer replaces the file, so a file that is still the same one, to the nanosecond, is an old one.
    if (before.exists && now == before)
        return QStringLiteral("the PDF file there is an old one");
    if (now.size == 0)
        return QStringLiteral("the PDF file is empty");
    QFile file(path);
    // A file that cannot be opened, or holds fewer than four bytes, fails this test as well.
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "%PDF")
        return QStringLiteral("the file written is not a PDF");
    return {};
}

QString DocumentFailure(const QString& officeFailure, const JobResult& job, const QString& pdfFailure)
{
    // A spooler that cannot be asked, or that dropped the job, still leaves the file's own proof.
    const bool jobAllows = job.kind == JobResult::Kind::Completed || job.kind == JobResult::Kind::QueueUnreadable ||
                           job.kind == JobResult::Kind::Vanished;
    // Success needs both a job that allows it and a PDF that passed its check.
    if (jobAllows && pdfFailure.isEmpty())
        return {};
    if (!officeFailure.isEmpty())
        return officeFailure;
    // When the office reported success, the job's own reason comes before the PDF check's.
    if (job.kind != JobResult::Kind::Completed)
        return job.reason;
    return QStringLiteral("the printer finished the job, but ") + pdfFailure;
}

double DocumentTimeLimit(SettingsStore& settings)
{
    bool ok = false;
    const double seconds = ReadSetting(settings, QStringLiteral("DocumentTimeLimit"), 120).toDouble(&ok);
    // A value that is not a number, or is zero or negative, falls back to 120.
    return ok && seconds > 0 ? seconds : 120.0;
}
