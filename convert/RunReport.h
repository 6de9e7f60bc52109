#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/** A document of the run that did not give a PDF file, and why. */
struct FailedDocument
{
    QString source;
    QString reason;
};

/** Where the full list of a run's failures is written: Velmorin/last-run.txt in the user's state folder
    ($XDG_STATE_HOME, else ~/.local/state). */
QString RunReportPath();

/** The report's text: every failed document with its reason, one a line, then the errors whose boxes were not
    shown (an unattended run), if any. */
QString RunReportText(const QList<FailedDocument>& failed, qsizetype total, const QStringList& unshownErrors = {});

/** Replaces the report file with the run's outcome (RunReportText). Creates the folder when missing. Returns false
    with `error` set when the file cannot be written. */
bool WriteRunReport(const QString& path, const QList<FailedDocument>& failed, qsizetype total, QString* error,
                    const QStringList& unshownErrors = {});

/**
 * The run's closing message: "Done.", followed, when some documents failed, by how many, the first 20 with their
 * reasons, "and N more", and where the full list is (`reportPath`) or, when it could not be written
 * (`reportError`), why.
 */
QString DoneMessage(const QList<FailedDocument>& failed, qsizetype total, const QString& reportPath,
                    const QString& reportError = QString());
