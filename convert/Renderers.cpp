#include "convert/Renderers.h"

#include "convert/AutomationWorker.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "platform/Shell.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/Paths.h"
#include "util/Wait.h"

#include <algorithm>
#include <limits>

namespace {

const QString WordPadKey = QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server");
constexpr double WordPadWaitSeconds = 2.0;
// The office's own start ends itself after a minute, its office killed; this only covers one that cannot even be ended.
constexpr double StartLimitSeconds = 90.0;
constexpr double QuitLimitSeconds = 30.0;

AutomationObject& objectOf(const AutomationObjectPtr& object)
{
    if (!object)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    return *object;
}

double deadlineAfter(Clock& clock, double seconds)
{
    return seconds > 0 ? clock.monotonicSeconds() + seconds : std::numeric_limits<double>::infinity();
}

} // namespace

AutomationObjectPtr CreateWordApp(AutomationFactory& automation, Clock& clock)
{
    // The worker may outlive a start that hangs: it gets a factory of its own.
    const std::optional<Variant> word = RunOnAutomationWorker(
        [factory = automation] { return Variant(factory.create(QStringLiteral("Word.Application"))); }, clock,
        deadlineAfter(clock, StartLimitSeconds));
    if (!word)
        throw AppError(429, QStringLiteral("ActiveX component can't create object: the word processor did not start "
                                           "within %1 seconds")
                                .arg(StartLimitSeconds));
    return variantToObject(*word);
}

void QuitWordApp(const AutomationObjectPtr& wordApp, Clock& clock)
{
    objectOf(wordApp);
    if (!CallOnWorker(wordApp, QStringLiteral("quit"), {}, clock, deadlineAfter(clock, QuitLimitSeconds)))
        wordApp->terminateServer(); // it is going anyway: nothing left to report
}

PrintOutcome PrintWithWord(const AutomationObjectPtr& wordApp, const QString& source, ErrorTrap& trap, int line,
                           StatusDisplay& status, std::int32_t& stepCounter, Clock& clock, double limitSeconds)
{
    PrintOutcome outcome;
    const QString name = FileNameOf(source);
    const QString plainText = QStringLiteral("Processing: ") + name;
    const double deadline = deadlineAfter(clock, limitSeconds);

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
    // Ends the instance: a call blocked in it returns, and the next document gets a fresh one.
    const auto lose = [&] {
        outcome.rendererLost = true;
        if (wordApp)
            wordApp->terminateServer();
    };
    const auto overdue = [&] {
        const QString text =
            QStringLiteral("\"%1\" was not printed within %2 seconds; the word processor is given up for it")
                .arg(name)
                .arg(limitSeconds);
        lose(); // first: the box may wait for the user, the office must not
        trap.report(line, text);
        fail(QStringLiteral("not printed within %1 seconds").arg(limitSeconds));
    };
    // One step's calls into Word, on the worker, within the document's time. False when the step failed (its one
    // box was shown) or the document ran out of time; `reason` is what the run's report says then. `work` owns
    // what it uses: it may outlive a hung call.
    const auto officeStep = [&](const QString& reason, std::function<Variant()> work, Variant* result = nullptr,
                                int* failedWith = nullptr) {
        bool late = false;
        int number = 0;
        QString refusal;
        const bool ok = trap.step(line, [&] {
            try {
                std::optional<Variant> r = RunOnAutomationWorker(std::move(work), clock, deadline);
                if (!r)
                    late = true;
                else if (result)
                    *result = std::move(*r);
            } catch (const AppError& e) {
                number = e.number();
                refusal = e.description();
                throw;
            }
        });
        if (failedWith)
            *failedWith = number;
        if (late) {
            overdue();
            return false;
        }
        if (!ok) {
            if (number == ServerGoneError) {
                fail(QStringLiteral("the word processor ended unexpectedly"));
                lose();
            } else if (number == PrinterRefusedError) {
                fail(refusal); // the printer's own reason; the word processor is still of use
            } else {
                fail(reason);
            }
        }
        return ok;
    };
    // One status read per pass. A read that fails would fail on every pass: the instance is taken for lost, unless
    // the printer refused the job and `keepOnRefusal` says the instance is still of use then.
    const auto poll = [&](const QString& member, bool (*busy)(std::int32_t), bool keepOnRefusal = false) {
        for (;;) {
            Variant value;
            int number = 0;
            if (!officeStep(
                    QStringLiteral("the word processor ended unexpectedly"),
                    [app = wordApp, member] { return Variant(variantToInt(objectOf(app).get(member))); }, &value,
                    &number)) {
                if (!(keepOnRefusal && number == PrinterRefusedError) && !outcome.rendererLost)
                    lose();
                return false;
            }
            if (!busy(std::get<std::int32_t>(value)))
                return true;
            if (clock.monotonicSeconds() >= deadline) {
                overdue();
                return false;
            }
            DoEventsWaiting();
            stepCounter += 10;
            show(true);
        }
    };

    // Each step needs the one before it: after a failure the document is given up, with its one box.
    const QVector<Variant> openArgs{source, Variant(), true};
    if (!officeStep(QStringLiteral("the office could not read it"), [app = wordApp, openArgs] {
            return variantToObject(objectOf(app).get(QStringLiteral("Documents")))
                ->call(QStringLiteral("Open"), openArgs);
        }))
        return outcome;
    stepCounter = 1;
    DoEvents();
    show(true);
    stepCounter = 10;
    DoEvents();
    show(true);
    const auto closeWork = [app = wordApp] {
        return variantToObject(objectOf(app).get(QStringLiteral("ActiveDocument")))
            ->call(QStringLiteral("Close"), {std::int32_t(0)});
    };
    // After a failure that leaves the instance of use, the open document must not stay behind in it; the failure
    // was already told.
    const auto closeUnlessLost = [&] {
        if (outcome.rendererLost)
            return;
        try {
            if (!RunOnAutomationWorker(closeWork, clock, deadline))
                lose();
        } catch (const std::exception&) {
        }
    };
    if (!officeStep(QStringLiteral("the word processor could not print it"),
                    [app = wordApp] { return objectOf(app).call(QStringLiteral("PrintOut"), {true}); })) {
        closeUnlessLost();
        return outcome;
    }
    DoEvents();
    show(false);
    // A job that the printer refused costs only the document.
    if (!poll(
            QStringLiteral("BackgroundPrintingStatus"), [](std::int32_t v) { return v > 0; }, true)) {
        closeUnlessLost();
        return outcome;
    }
    if (!officeStep(QStringLiteral("the word processor could not close it"), closeWork))
        return outcome;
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
                      const std::function<void()>& afterStart, double limitSeconds, QString* reason)
{
    const auto because = [reason](const QString& words) {
        if (reason)
            *reason = words;
    };
    const double deadline = deadlineAfter(clock, limitSeconds);
    because(QStringLiteral("the word processor could not be started"));
    // An argument vector, not a command string: a quote in the file name stays part of the name.
    const std::unique_ptr<ChildProcess> pad =
        shell.startWatchedProcess({FindWordPadPath(registry), QStringLiteral("/p"), source});
    if (afterStart)
        afterStart();
    const auto ended = [&] { return pad->hasEnded(); };
    // The fixed wait after the start, unless WordPad has already failed.
    WaitSeconds(clock, WordPadWaitSeconds, [&] { return ended() && pad->exitCode() != 0; });
    // Its job must be handed over before the next job's values are written.
    if (!WaitUntil(clock, std::max(0.0, deadline - clock.monotonicSeconds()), ended)) {
        pad->kill();
        because(QStringLiteral("not printed within %1 seconds").arg(limitSeconds));
        throw AppError(440, QStringLiteral("\"%1\" was not printed within %2 seconds; WordPad was ended")
                                .arg(FileNameOf(source))
                                .arg(limitSeconds));
    }
    if (pad->exitCode() != 0) {
        QString said = pad->errorOutput().trimmed();
        said = said.mid(said.lastIndexOf(QLatin1Char('\n')) + 1);
        because(QStringLiteral("the word processor could not print it"));
        throw AppError(440,
                       QStringLiteral("\"%1\" could not be printed: WordPad ended with an error%2")
                           .arg(FileNameOf(source), said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said)));
    }
}
