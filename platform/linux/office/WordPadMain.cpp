// velmorin-wordpad: the WordPad stand-in. "velmorin-wordpad /p FILE" prints FILE to the default printer through a
// LibreOffice of its own, waits until the job has spooled and exits; non-zero with a message on failure.
#include "platform/AppError.h"
#include "platform/linux/office/WordApplication.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Wall-clock limit on the wait for BackgroundPrintingStatus to reach zero after PrintOut; the
// office's start has its own limit inside create.
constexpr double PrintLimitSeconds = 120.0;

int fail(const QString& message)
{
    std::fprintf(stderr, "velmorin-wordpad: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Accepts exactly a program name, "/p" in any letter case, and one file; anything else exits
    // with 2, while failures once printing has begun exit with 1 through fail.
    if (args.size() != 3 || args.at(1).compare(QStringLiteral("/p"), Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr, "usage: velmorin-wordpad /p FILE\n");
        return 2;
    }
    const QString source = args.at(2);
    try {
        const auto word = WordApplication::create();
        // In Word's argument order: FileName, an empty ConfirmConversions, and ReadOnly true.
        variantToObject(word->get(QStringLiteral("Documents")))
            ->call(QStringLiteral("Open"), {source, Variant(), true});
        // Background printing is on, so PrintOut may return before the job has spooled; a print
        // the printer refuses throws AppError here or at a later status read.
        word->call(QStringLiteral("PrintOut"), {true});
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PrintLimitSeconds);
        // Polls every 50 ms; past the limit the early return leaves quit uncalled, and dropping
        // word still ends the office.
        while (variantToInt(word->get(QStringLiteral("BackgroundPrintingStatus"))) > 0) {
            if (std::chrono::steady_clock::now() >= end)
                return fail(
                    QStringLiteral("\"%1\" was not printed within %2 seconds").arg(source).arg(PrintLimitSeconds));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Close with 0, Word's value for not saving changes.
        variantToObject(word->get(QStringLiteral("ActiveDocument")))->call(QStringLiteral("Close"), {std::int32_t(0)});
        word->call(QStringLiteral("quit"), {});
    } catch (const AppError& e) {
        return fail(e.description());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
