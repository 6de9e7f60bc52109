#include "convert/Renderers.h"

#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "platform/Shell.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/Paths.h"
#include "util/Wait.h"

namespace {

const QString WordPadKey = QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server");
constexpr double WordPadWaitSeconds = 2.0;

AutomationObject& objectOf(const AutomationObjectPtr& object)
{
    if (!object)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    return *object;
}

} // namespace

AutomationObjectPtr CreateWordApp(AutomationFactory& automation)
{
    return automation.create(QStringLiteral("Word.Application"));
}

void QuitWordApp(const AutomationObjectPtr& wordApp)
{
    objectOf(wordApp).call(QStringLiteral("quit"), {});
}

PrintOutcome PrintWithWord(const AutomationObjectPtr& wordApp, const QString& source, ErrorTrap& trap, int line,
                           StatusDisplay& status, std::int32_t& stepCounter, Clock& clock, double limitSeconds)
{
    PrintOutcome outcome;
    const QString name = FileNameOf(source);
    const QString plainText = QStringLiteral("Processing: ") + name;
    const double started = clock.secondsSinceMidnight();

    const auto show = [&](bool withCounter) {
        status.setStatusText(withCounter
                                 ? plainText + QStringLiteral(" (") + QString::number(stepCounter) + QLatin1Char(')')
                                 : plainText);
        status.refresh();
    };
    const auto fail = [&](const QString& reason) {
        outcome.stepFailed = true;
        if (outcome.reason.isEmpty())
            outcome.reason = reason; // the first failure is the cause
    };
    const auto run = [&](const QString& reason, auto&& work) {
        if (!trap.step(line, work))
            fail(reason);
    };
    // One status read per pass; a failed read or an overdue document ends the polling with one error box,
    // since the same read would otherwise fail (or wait) forever.
    const auto poll = [&](const QString& member, bool (*busy)(std::int32_t)) {
        for (;;) {
            bool stillBusy = false;
            const bool read = trap.step(line, [&] { stillBusy = busy(variantToInt(objectOf(wordApp).get(member))); });
            if (!read) {
                fail(QStringLiteral("the word processor ended unexpectedly"));
                outcome.rendererLost = true;
                return;
            }
            if (!stillBusy)
                return;
            if (limitSeconds > 0 && ElapsedSince(started, clock.secondsSinceMidnight()) > limitSeconds) {
                trap.report(line, QStringLiteral("\"%1\" was not printed within %2 seconds; the word processor is "
                                                 "given up for it")
                                      .arg(name)
                                      .arg(limitSeconds));
                fail(QStringLiteral("not printed within %1 seconds").arg(limitSeconds));
                outcome.rendererLost = true;
                return;
            }
            DoEventsWaiting();
            stepCounter += 10;
            show(true);
        }
    };

    run(QStringLiteral("the office could not read it"), [&] {
        variantToObject(objectOf(wordApp).get(QStringLiteral("Documents")))
            ->call(QStringLiteral("Open"), {source, Variant(), true});
    });
    stepCounter = 1;
    DoEvents();
    show(true);
    stepCounter = 10;
    DoEvents();
    show(true);
    run(QStringLiteral("the word processor could not print it"),
        [&] { objectOf(wordApp).call(QStringLiteral("PrintOut"), {true}); });
    DoEvents();
    show(false);
    poll(QStringLiteral("BackgroundPrintingStatus"), [](std::int32_t v) { return v > 0; });
    // A lost instance would only fail again here; its document goes with it.
    if (outcome.rendererLost)
        return outcome;
    run(QStringLiteral("the word processor could not close it"), [&] {
        variantToObject(objectOf(wordApp).get(QStringLiteral("ActiveDocument")))
            ->call(QStringLiteral("Close"), {std::int32_t(0)});
    });
    poll(QStringLiteral("BackgroundSavingStatus"), [](std::int32_t v) { return v != 0; });
    return outcome;
}

QString FindWordPadPath(RegistryStore& registry)
{
    QString result;
    RegKey key = 0;
    if (registry.openKey(Hive::ClassesRoot, WordPadKey, &key) == RegOk) {
        QString data;
        if (registry.queryValue(key, QString(), &data) == RegOk) {
            const qsizetype nul = data.indexOf(QChar(u'\0'));
            result = nul < 0 ? data : data.left(nul);
        }
    }
    registry.closeKey(key);
    return result;
}

void PrintWithWordPad(RegistryStore& registry, Shell& shell, Clock& clock, const QString& source,
                      const std::function<void()>& afterStart)
{
    // An argument vector, not a command string: a quote in the file name stays part of the name.
    shell.startProcess({FindWordPadPath(registry), QStringLiteral("/p"), source});
    if (afterStart)
        afterStart();
    WaitSeconds(clock, WordPadWaitSeconds);
}
