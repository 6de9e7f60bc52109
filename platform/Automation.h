#pragma once

#include "platform/AppError.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

class AutomationObject;
using AutomationObjectPtr = std::shared_ptr<AutomationObject>;

/** An argument or result of a late-bound call: empty (also an omitted argument), Boolean, 32-bit integer, text or
 * object. */
using Variant = std::variant<std::monostate, bool, std::int32_t, QString, AutomationObjectPtr>;

/** Converts a result to a number as the callers compare it; throws AppError 13 (type mismatch) otherwise. */
std::int32_t variantToInt(const Variant& value);
/** The object held by a result; throws AppError 424 ("Object required") otherwise. */
AutomationObjectPtr variantToObject(const Variant& value);

/** The error number of a call whose server has gone ("The remote server machine does not exist or is
    unavailable"): the object is of no further use. */
constexpr int ServerGoneError = 462;

/** The error number of a print that the printer refused, or that failed on its way to the printer ("Printer error"):
    the document was not printed, and the server is still of use. */
constexpr int PrinterRefusedError = 482;

/**
 * An object whose members are looked up by name when they are used. Every failure is an AppError
 * (440 for a failure of the server, 462 when the server has gone, 482 for a print that the printer refused, 438 for a
 * member the object does not support)
 * whose description says what went wrong, so that an error trap can report it. Calls may come from any one
 * thread at a time.
 */
class AutomationObject
{
public:
    virtual ~AutomationObject() = default;
    /** Reads a property. */
    virtual Variant get(const QString& member) = 0;
    /** Calls a method with positional arguments (an empty Variant stands for an omitted one). */
    virtual Variant call(const QString& member, const QVector<Variant>& args) = 0;
    /** Writes a property; by default the object has no writable property. */
    virtual void put(const QString& member, const Variant& value);
    /** Ends the server behind the object at once, from any thread, for a server that stops answering: calls blocked
        in it return with error 462, and so do later ones. By default there is no server of its own to end. */
    virtual void terminateServer() {}
};

/** Creates automation objects by their programmatic identifier ("Word.Application", "WScript.Network", …). */
class AutomationFactory
{
public:
    using Creator = std::function<AutomationObjectPtr()>;

    /** Registers (or replaces) the creator of a ProgID. */
    void registerProgId(const QString& progId, Creator creator);
    /** A new object; throws AppError 429 ("ActiveX component can't create object") for an unknown ProgID, or the
        creator's own AppError when creation fails. */
    AutomationObjectPtr create(const QString& progId) const;

private:
    QHash<QString, Creator> m_creators;
};
