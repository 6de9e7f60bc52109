/*
 * Turns a run's outcome into two texts that share the same count line and per-document lines.
 * RunReportText gives the full report file: every failure, then any errors collected while no box
 * was shown. DoneMessage gives the closing message, which lists at most 20 failures.
 * WriteRunReport stores the report text at a path such as RunReportPath gives, and its error text
 * can be passed on to DoneMessage.
 */
#include "convert/RunReport.h"

#include "util/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString RunReportPath()
{
    // cleanPath collapses the doubled separator that appears if the folder ends with "/".
    return QDir::cleanPath(XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) +
                           QStringLiteral("/Velmorin/last-run.txt"));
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

QString RunReportText(const QList<FailedDocument>& failed, qsizetype total, const QStringList& unshownErrors)
{
    QString text;
    if (failed.isEmpty()) {
        text = QStringLiteral("All %1 documents gave a PDF file.\n").arg(total);
    } else {
        // The count uses failed.size(), not total: for example, 3 of 10 reads "3 of 10 documents
        // did not give a PDF file:".
        text = failedCountLine(failed.size(), total) + QLatin1Char('\n');
        for (const FailedDocument& document : failed)
            text += failedLine(document) + QLatin1Char('\n');
    }
    if (!unshownErrors.isEmpty()) {
        text += QStringLiteral("\nErrors during the run:\n");
        for (const QString& error : unshownErrors)
            text += error + QLatin1Char('\n');
    }
    return text;
}

bool WriteRunReport(const QString& path, const QList<FailedDocument>& failed, qsizetype total, QString* error,
                    const QStringList& unshownErrors)
{
    // The result is not checked; if the folder cannot be made, the open below fails and supplies
    // the error text.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves the previous report intact. The checks short-circuit, so errorString belongs to the
    // first step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(RunReportText(failed, total, unshownErrors).toUtf8()) < 0 ||
        !file.commit()) {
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
    // The message breaks lines with "\r\n", while the report file uses "\n".
    const QString crlf = QStringLiteral("\r\n");
    text += crlf + crlf + failedCountLine(failed.size(), total);
    // With 25 failures, 20 are listed, followed by "and 5 more".
    const qsizetype shown = std::min<qsizetype>(failed.size(), 20);
    for (qsizetype i = 0; i < shown; ++i)
        text += crlf + failedLine(failed[i]);
    if (failed.size() > shown)
        text += crlf + QStringLiteral("and %1 more").arg(failed.size() - shown);
    text += crlf + crlf;
    // An empty reportError is taken to mean the report was written.
    if (reportError.isEmpty())
        text += QStringLiteral("The full list is in %1").arg(reportPath);
    else
        text += QStringLiteral("The full list could not be written to %1: %2").arg(reportPath, reportError);
    return text;
}
