// Times the office behind "Word.Application": start-up and quit, and seconds per document (open + print until
// spooled + close) on the given RTF files, beside one `soffice --headless --convert-to pdf` over the same files.
// Prints to the default printer; each job's PDF goes into a temporary folder.
// Run: build/bin/bench_office [FILE...]   (default: the office test documents)
#include "convert/PrinterSteering.h"
#include "platform/linux/cups/FileRegistryStore.h"
#include "platform/linux/office/WordApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int StartRounds = 3;

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

void printOne(WordApplication& word, const QString& file)
{
    variantToObject(word.get(QStringLiteral("Documents")))->call(QStringLiteral("Open"), {file, Variant(), true});
    word.call(QStringLiteral("PrintOut"), {true});
    while (variantToInt(word.get(QStringLiteral("BackgroundPrintingStatus"))) > 0)
        QThread::msleep(10);
    variantToObject(word.get(QStringLiteral("ActiveDocument")))->call(QStringLiteral("Close"), {std::int32_t(0)});
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        const QDir data(QStringLiteral(VELMORIN_SOURCE_DIR "/tests/data/office"));
        for (const QString& name : data.entryList({QStringLiteral("*.rtf")}, QDir::Files))
            files << data.filePath(name);
    }
    QTemporaryDir out;
    FileRegistryStore registry;
    try {
        double total = 0;
        for (int i = 0; i < StartRounds; ++i) {
            QElapsedTimer t;
            t.start();
            auto word = WordApplication::create();
            const double started = seconds(t);
            word->call(QStringLiteral("quit"), {});
            std::printf("office start %.2f s, quit %.2f s\n", started, seconds(t) - started);
            total += seconds(t);
        }
        std::printf("office start + quit, mean of %d: %.2f s\n", StartRounds, total / StartRounds);

        auto word = WordApplication::create();
        QElapsedTimer all;
        all.start();
        for (const QString& file : std::as_const(files)) {
            WriteJobSettings(registry, out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf")));
            QElapsedTimer t;
            t.start();
            printOne(*word, file);
            std::printf("%-40s open + print + close %.2f s\n", qPrintable(QFileInfo(file).fileName()), seconds(t));
        }
        std::printf("per document through Word.Application: %.2f s\n", seconds(all) / files.size());
        word->call(QStringLiteral("quit"), {});
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_office: %s\n", qPrintable(e.description()));
        return 1;
    }

    QTemporaryDir profile;
    QProcess convert;
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     out.filePath(QStringLiteral("converted"))};
    args += files;
    QElapsedTimer t;
    t.start();
    convert.start(QStringLiteral("soffice"), args);
    convert.waitForFinished(-1);
    std::printf("soffice --convert-to pdf, %lld files in one process: %.2f s (%.2f s per file, start included)\n",
                qlonglong(files.size()), seconds(t), seconds(t) / files.size());
    return 0;
}
