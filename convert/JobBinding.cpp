/*
 * Keeps the PDF printer's per-user registry key that steers a run's jobs by name. BeginRunSteering
 * clears any leftover bindings and writes the run marker. BindDocumentJobs and UnbindDocumentJobs
 * add and remove one job-name-to-path value under the "Jobs" sub-key for each document in flight.
 * EndRunSteering resets the bypass slot and removes the marker and all bindings. The remaining
 * helpers match the further job names of one document and name or remove their part files.
 */
#include "convert/JobBinding.h"

#include "convert/PrinterSteering.h"
#include "platform/RegistryStore.h"

#include <QFile>

#include <algorithm>

namespace {

QString jobKey()
{
    return QStringLiteral("Software\\") + PdfPrinterName;
}

QString jobsKey()
{
    return jobKey() + QStringLiteral("\\Jobs");
}

/** Runs `work` on the printer's key, created when missing, and closes it. */
template <class Work> void onKey(RegistryStore& registry, const QString& path, Work work)
{
    // When the key can neither be opened nor created, `work` is silently skipped, and only a key
    // that was opened is closed.
    RegKey key = 0;
    if (registry.createKey(Hive::CurrentUser, path, &key) != RegOk)
        return;
    work(key);
    registry.closeKey(key);
}

} // namespace

void BeginRunSteering(RegistryStore& registry, const QString& processIdentity)
{
    // Bindings go before the marker is written, so no binding left by a killed run is live under
    // the new marker.
    registry.deleteKey(Hive::CurrentUser, jobsKey());
    onKey(registry, jobKey(),
          [&](RegKey key) { registry.setStringValue(key, QStringLiteral("Run"), processIdentity); });
}

void EndRunSteering(RegistryStore& registry)
{
    // The slot first: without the marker, a "1" would steer the user's next print from any program.
    onKey(registry, jobKey(), [&](RegKey key) {
        registry.setStringValue(key, QStringLiteral("BypassSaveAs"), QStringLiteral("0"));
        registry.deleteValue(key, QStringLiteral("Run"));
    });
    registry.deleteKey(Hive::CurrentUser, jobsKey());
}

void BindDocumentJobs(RegistryStore& registry, const QString& jobName, const QString& pdfPath)
{
    onKey(registry, jobsKey(), [&](RegKey key) { registry.setStringValue(key, jobName, pdfPath); });
}

void UnbindDocumentJobs(RegistryStore& registry, const QString& jobName)
{
    onKey(registry, jobsKey(), [&](RegKey key) { registry.deleteValue(key, jobName); });
}

int JobPartOf(const QString& jobName, const QString& documentName)
{
    if (jobName == documentName)
        return 0;
    // The "+ 2" requires the space and at least one digit. For "Report.docx", "Report.docx 2"
    // gives 2, while "Report.docx" followed by a space alone gives -1.
    if (jobName.size() < documentName.size() + 2 || !jobName.startsWith(documentName) ||
        jobName.at(documentName.size()) != QLatin1Char(' '))
        return -1;
    const QString number = jobName.mid(documentName.size() + 1);
    // This rejects "Report.docx 02" and also "Report.docx 0", so part 0 can only come from the
    // exact name.
    if (number.startsWith(QLatin1Char('0')))
        return -1;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    bool ok = false;
    // toInt fails on a digit run too large for an int, which then gives -1.
    const int part = number.toInt(&ok);
    return ok && part >= 1 ? part : -1;
}

bool JobNameCanCarry(const QString& documentName)
{
    return std::none_of(documentName.cbegin(), documentName.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString PartPath(const QString& pdfPath, int part)
{
    return pdfPath + QStringLiteral(".part") + QString::number(part);
}

void RemoveParts(const QString& pdfPath, int parts)
{
    // `parts` counts job 0 as well, so with parts = 3 this removes ".part1" and ".part2" and
    // leaves the main PDF.
    for (int part = 1; part < parts; ++part)
        QFile::remove(PartPath(pdfPath, part));
}
