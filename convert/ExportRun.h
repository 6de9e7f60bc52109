#pragma once

#include "util/Paths.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class SettingsStore;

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

/** Whether a PDF exists at `path`, written at or after `since`. */
bool PdfArrived(const QString& path, const QDateTime& since);

/** The run's closing message: "Done.", followed by the documents without a PDF when there are any (the first
    20 by name, then "and N more"). */
QString DoneMessage(const QStringList& withoutPdf, qsizetype total);

/** The per-document limit in seconds (setting "DocumentTimeLimit", default 120). */
double DocumentTimeLimit(SettingsStore& settings);
