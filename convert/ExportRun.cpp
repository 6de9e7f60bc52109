#include "convert/ExportRun.h"

#include "util/Settings.h"

#include <QFileInfo>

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

bool PdfArrived(const QString& path, const QDateTime& since)
{
    const QFileInfo info(path);
    // File times may be rounded to the second.
    return info.isFile() && info.lastModified() >= since.addMSecs(-since.time().msec());
}

QString DoneMessage(const QStringList& withoutPdf, qsizetype total)
{
    QString text = QStringLiteral("Done.");
    if (withoutPdf.isEmpty())
        return text;
    text += QStringLiteral("\r\n\r\n%1 of %2 documents did not give a PDF file:").arg(withoutPdf.size()).arg(total);
    const qsizetype shown = std::min<qsizetype>(withoutPdf.size(), 20);
    for (qsizetype i = 0; i < shown; ++i)
        text += QStringLiteral("\r\n") + withoutPdf[i];
    if (withoutPdf.size() > shown)
        text += QStringLiteral("\r\nand %1 more").arg(withoutPdf.size() - shown);
    return text;
}

double DocumentTimeLimit(SettingsStore& settings)
{
    bool ok = false;
    const double seconds = ReadSetting(settings, QStringLiteral("DocumentTimeLimit"), 120).toDouble(&ok);
    return ok && seconds > 0 ? seconds : 120.0;
}
