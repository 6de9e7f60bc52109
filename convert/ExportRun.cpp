#include "convert/ExportRun.h"

#include "convert/JobHandshake.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString OutputPathFor(const QString& source, const OutputOptions& options, PathForm form)
{
    const QString name = FileNameOf(source, form);
    QString pdfName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        pdfName = name + QStringLiteral(".pdf");
    else
        pdfName = name.left(dot) + QStringLiteral(".pdf");
    const QString sep(separatorOf(form));
    if (options.option1)
        return CleanPath(options.folder + sep + pdfName, form);
    if (options.option2)
        return CleanPath(FolderOf(source, form) + sep + pdfName, form);
    return pdfName;
}

bool PdfWouldReplaceSource(const QString& source, const QString& outputPath)
{
    // A rename replaces the last name itself, in the real folder that leads to it.
    const auto replacedName = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(info.fileName());
    };
    const QString replaced = replacedName(outputPath);
    // The document is its own name (a link included) and the file it leads to.
    return !replaced.isEmpty() &&
           (replaced == replacedName(source) || replaced == QFileInfo(source).canonicalFilePath());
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
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "%PDF")
        return QStringLiteral("the file written is not a PDF");
    return {};
}

QString DocumentFailure(const QString& officeFailure, const JobResult& job, const QString& pdfFailure)
{
    // A spooler that cannot be asked, or that dropped the job, still leaves the file's own proof.
    const bool jobAllows = job.kind == JobResult::Kind::Completed || job.kind == JobResult::Kind::QueueUnreadable ||
                           job.kind == JobResult::Kind::Vanished;
    if (jobAllows && pdfFailure.isEmpty())
        return {};
    if (!officeFailure.isEmpty())
        return officeFailure;
    if (job.kind != JobResult::Kind::Completed)
        return job.reason;
    return QStringLiteral("the printer finished the job, but ") + pdfFailure;
}

QString RunReportPath()
{
    // The XDG base directory rules: a relative XDG_STATE_HOME is to be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/Velmorin/last-run.txt"));
}

namespace {

QString failedCountLine(qsizetype failed, qsizetype total)
{
    return QStringLiteral("%1 of %2 documents did not give a PDF file:").arg(failed).arg(total);
}

QString failedLine(const FailedDocument& document)
{
    return document.source + QStringLiteral(": ") + document.reason;
}

} // namespace

bool WriteRunReport(const QString& path, const QList<FailedDocument>& failed, qsizetype total, QString* error)
{
    QString text;
    if (failed.isEmpty()) {
        text = QStringLiteral("All %1 documents gave a PDF file.\n").arg(total);
    } else {
        text = failedCountLine(failed.size(), total) + QLatin1Char('\n');
        for (const FailedDocument& document : failed)
            text += failedLine(document) + QLatin1Char('\n');
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString DoneMessage(const QList<FailedDocument>& failed, qsizetype total, const QString& reportPath,
                    const QString& reportError)
{
    QString text = QStringLiteral("Done.");
    if (failed.isEmpty())
        return text;
    const QString crlf = QStringLiteral("\r\n");
    text += crlf + crlf + failedCountLine(failed.size(), total);
    const qsizetype shown = std::min<qsizetype>(failed.size(), 20);
    for (qsizetype i = 0; i < shown; ++i)
        text += crlf + failedLine(failed[i]);
    if (failed.size() > shown)
        text += crlf + QStringLiteral("and %1 more").arg(failed.size() - shown);
    text += crlf + crlf;
    if (reportError.isEmpty())
        text += QStringLiteral("The full list is in %1").arg(reportPath);
    else
        text += QStringLiteral("The full list could not be written to %1: %2").arg(reportPath, reportError);
    return text;
}

double DocumentTimeLimit(SettingsStore& settings)
{
    bool ok = false;
    const double seconds = ReadSetting(settings, QStringLiteral("DocumentTimeLimit"), 120).toDouble(&ok);
    return ok && seconds > 0 ? seconds : 120.0;
}
