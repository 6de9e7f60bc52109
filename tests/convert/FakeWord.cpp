/*
 * Scripts an automation server for tests. get and call first append the access to the shared log,
 * then pass through enter, which blocks on the member named by hangIn until terminateServer runs
 * and fails every access after termination with ServerGoneError. After that they answer by member
 * name. Documents and ActiveDocument hand out Child objects that share this FakeWord through a
 * shared_ptr, so Open and Close on a child set the documentOpen flag that ActiveDocument and
 * PrintOut on the application check. Status reads draw from printingStatus and savingStatus
 * through next, and names that neither get nor call knows fail with error 438.
 */
#include "FakeWord.h"

namespace {

QString describe(const Variant& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return QStringLiteral("<omitted>");
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return QString::number(*i);
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return QStringLiteral("<object>");
}

// Formats a call for the log, e.g. member "PrintOut" with arguments false, an omitted one and 3
// gives "PrintOut(False, <omitted>, 3)"; no arguments give "PrintOut()".
QString describeCall(const QString& member, const QVector<Variant>& args)
{
    QStringList parts;
    for (const Variant& a : args)
        parts << describe(a);
    return member + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// Documents and ActiveDocument: they log into their application's log.
class FakeWord::Child final : public AutomationObject
{
public:
    // Holding the shared_ptr keeps the FakeWord alive for as long as any document object handed
    // out by it.
    explicit Child(std::shared_ptr<FakeWord> word) : m_word(std::move(word)) {}
    Variant get(const QString& member) override
    {
        throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
    }
    Variant call(const QString& member, const QVector<Variant>& args) override
    {
        // The call is logged before enter, so a call that hangs or fails because the server has
        // ended still shows in the log.
        m_word->log << describeCall(member, args);
        m_word->enter(member);
        if (member == QLatin1String("Open")) {
            // A failing Open leaves documentOpen as it was; std::get throws
            // std::bad_variant_access unless the first argument holds a QString.
            if (m_word->failOpen)
                throw AppError(m_word->openError, QStringLiteral("\"%1\" could not be opened: the file does not exist")
                                                      .arg(std::get<QString>(args.value(0))));
            m_word->documentOpen = true;
            return {};
        }
        if (member == QLatin1String("Close")) {
            if (m_word->failClose)
                throw AppError(440, QStringLiteral("The document could not be closed"));
            m_word->documentOpen = false;
            return {};
        }
        // Any other member goes to get, which throws 438 since a child has no properties.
        return get(member);
    }

private:
    std::shared_ptr<FakeWord> m_word;
};

// Reads a queue without emptying it: an empty queue gives 0, a single entry is read without
// removing it, and longer queues give up their head. E.g. {1, 1, 0} reads 1, 1, 0, 0, … and {1,
// nullopt} reads 1 and then fails on every read after.
std::int32_t FakeWord::next(QList<std::optional<std::int32_t>>& queue, const QString& member)
{
    const std::optional<std::int32_t> value = queue.isEmpty()     ? std::optional<std::int32_t>(0)
                                              : queue.size() == 1 ? queue.first()
                                                                  : queue.takeFirst();
    // Both status queues fail with printError, and the message names the printer only when that
    // code is PrinterRefusedError.
    if (!value)
        throw AppError(printError, printError == PrinterRefusedError
                                       ? QStringLiteral("The printer refused the job: Q is not accepting jobs")
                                       : QStringLiteral("Automation error: %1 could not be read").arg(member));
    return *value;
}

void FakeWord::enter(const QString& member)
{
    // One mutex guards both the hang and the termination flag, so the check and the wait cannot
    // miss a terminateServer that runs between them.
    std::unique_lock<std::mutex> guard(m_lock);
    if (member == hangIn) {
        // hanging is atomic so that a test on another thread can poll it to learn that the call
        // has really reached the hang.
        hanging = true;
        // The wait releases the lock while blocked and the predicate absorbs spurious wake-ups, so
        // it returns only once m_terminated is set.
        m_ended.wait(guard, [this] { return m_terminated; });
        hanging = false;
    }
    // Checked after any hang, so the call that was stuck throws ServerGoneError as well as every
    // call made later.
    if (m_terminated)
        throw AppError(ServerGoneError, QStringLiteral("The word processor has ended unexpectedly"));
}

void FakeWord::terminateServer()
{
    // The counter is atomic and needs no lock; the flag is set under the lock so that a waiter
    // between its predicate check and its sleep still gets the notification.
    ++terminations;
    std::lock_guard<std::mutex> guard(m_lock);
    m_terminated = true;
    m_ended.notify_all();
}

Variant FakeWord::get(const QString& member)
{
    log << QStringLiteral("get:") + member;
    enter(member);
    // Each read of Documents makes a new child.
    if (member == QLatin1String("Documents"))
        return std::make_shared<Child>(shared_from_this());
    if (member == QLatin1String("ActiveDocument")) {
        if (!documentOpen)
            throw AppError(440, QStringLiteral("This command is not available because no document is open"));
        return std::make_shared<Child>(shared_from_this());
    }
    if (member == QLatin1String("BackgroundPrintingStatus"))
        return next(printingStatus, member);
    if (member == QLatin1String("BackgroundSavingStatus"))
        return next(savingStatus, member);
    throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
}

Variant FakeWord::call(const QString& member, const QVector<Variant>& args)
{
    log << describeCall(member, args);
    enter(member);
    if (member == QLatin1String("PrintOut")) {
        // The open document is checked before failPrint, so without an open document PrintOut
        // fails with 440 whatever printError says.
        if (!documentOpen)
            throw AppError(440, QStringLiteral("This command is not available because no document is open"));
        if (failPrint)
            throw AppError(printError, printError == PrinterRefusedError
                                           ? QStringLiteral("The printer refused the job: Q is not accepting jobs")
                                           : QStringLiteral("The document could not be printed"));
        return {};
    }
    if (member == QLatin1String("quit")) {
        if (failQuit)
            throw AppError(440, QStringLiteral("Automation error"));
        return {};
    }
    // Falls back to get, which logs a second line "get:Member" and runs enter again, so an unknown
    // call leaves two log entries before its 438.
    return get(member);
}
