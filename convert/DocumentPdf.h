#pragma once

#include "platform/FileIdentity.h"
#include "util/Paths.h"

#include <QSet>
#include <QString>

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

/** `path`, or when a document of this run already has it ("a.pdf"), the first free "a (2).pdf", "a (3).pdf", ...
    in the same folder, so that a later document of a run never overwrites an earlier one's PDF. */
QString UnclaimedPdfPath(const QString& path, const QSet<QString>& claimed);

/** Whether writing the PDF at `outputPath` (the printer renames its file into place) would replace the source
    document itself, as when a PDF in the list goes to its own folder. */
bool PdfWouldReplaceSource(const QString& source, const QString& outputPath);

/** Why a PDF cannot be written into its folder, checked before the office is asked to print (empty text when it
    can): the folder is missing or this user may not write into it. */
QString PdfFolderProblem(const QString& outputPath);

/** Whether the PDF at `pdf` is newer than its document `source` (an earlier run made it: nothing to do). */
bool PdfIsUpToDate(const QString& source, const QString& pdf);

/**
 * Why the file at `path` is not a PDF that the printer has just written, `before` being what was there before the
 * job (or nothing); empty text when it is one: there, not the same file as before, not empty, beginning with
 * "%PDF". File times are compared exactly and never with this machine's clock.
 */
QString PdfNotNewReason(const QString& path, const FileIdentity& before);

/** Why a document gave no PDF file, from the office's failure (empty when it reported the document printed), the
    printer's job and the PDF check; empty text when its PDF is proven. */
QString DocumentFailure(const QString& officeFailure, const JobResult& job, const QString& pdfFailure);

/** The per-document limit in seconds (setting "DocumentTimeLimit", default 120). */
double DocumentTimeLimit(SettingsStore& settings);
