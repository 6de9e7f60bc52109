#pragma once

#include "platform/FileIdentity.h"
#include "util/Paths.h"

#include <QList>
#include <QString>
#include <QStringList>

class SettingsStore;
struct JobResult;

/** Where the output goes, as the options say. */
struct OutputOptions
{
    bool option1 = true;  // every PDF into `folder`
    bool option2 = false; // every PDF next to its source
    QString folder;       // the text of the folder box, read afresh for every file
};

/**
 * The PDF path for a source: its name with the last extension replaced by ".pdf" (a name without any "."
 * gets ".pdf" appended, so such files do not all become ".pdf"), in the chosen folder, separators collapsed.
 * With neither option selected the bare PDF name is the path.
 */
QString OutputPathFor(const QString& source, const OutputOptions& options, PathForm form = NativeForm);

/** Whether writing the PDF at `outputPath` (the printer renames its file into place) would replace the source
    document itself, as when a PDF in the list goes to its own folder. */
bool PdfWouldReplaceSource(const QString& source, const QString& outputPath);

/**
 * Why the file at `path` is not a PDF that the printer has just written, `before` being what was there before the
 * job (or nothing); empty text when it is one: there, not the same file as before, not empty, beginning with
 * "%PDF". File times are compared exactly and never with this machine's clock.
 */
QString PdfNotNewReason(const QString& path, const FileIdentity& before);

/** Why a document gave no PDF file, from the office's failure (empty when it reported the document printed), the
    printer's job and the PDF check; empty text when its PDF is proven. */
QString DocumentFailure(const QString& officeFailure, const JobResult& job, const QString& pdfFailure);

/** A document of the run that did not give a PDF file, and why. */
struct FailedDocument
{
    QString source;
    QString reason;
};

/** Where the full list of a run's failures is written: Velmorin/last-run.txt in the user's state folder
    ($XDG_STATE_HOME, else ~/.local/state). */
QString RunReportPath();

/** Replaces the report file with the run's outcome: every failed document with its reason, one a line. Creates the
    folder when missing. Returns false with `error` set when the file cannot be written. */
bool WriteRunReport(const QString& path, const QList<FailedDocument>& failed, qsizetype total, QString* error);

/**
 * The run's closing message: "Done.", followed, when some documents failed, by how many, the first 20 with their
 * reasons, "and N more", and where the full list is (`reportPath`) or, when it could not be written
 * (`reportError`), why.
 */
QString DoneMessage(const QList<FailedDocument>& failed, qsizetype total, const QString& reportPath,
                    const QString& reportError = QString());

/** The per-document limit in seconds (setting "DocumentTimeLimit", default 120). */
double DocumentTimeLimit(SettingsStore& settings);
