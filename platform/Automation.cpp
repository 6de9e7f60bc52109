/*
 * Turns late-bound call results into numbers or objects and creates automation objects by ProgID,
 * reporting each failure as an AppError with the runtime's error number. The factory keeps one
 * creator per ProgID, and create refuses both an unknown ProgID and a creator that returns no
 * object.
 */
#include "platform/Automation.h"

std::int32_t variantToInt(const Variant& value)
{
    if (const auto* i = std::get_if<std::int32_t>(&value))
        return *i;
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? -1 : 0;
    if (std::holds_alternative<std::monostate>(value))
        return 0;
    if (const auto* s = std::get_if<QString>(&value)) {
        bool ok = false;
        // Surrounding blanks are ignored, so " 42 " gives 42, while "4x" fails and falls through
        // to error 13.
        const int n = s->trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    throw AppError(13, QStringLiteral("Type mismatch"));
}

AutomationObjectPtr variantToObject(const Variant& value)
{
    // An empty pointer counts as no object.
    if (const auto* o = std::get_if<AutomationObjectPtr>(&value); o && *o)
        return *o;
    throw AppError(424, QStringLiteral("Object required"));
}

void AutomationObject::put(const QString& member, const Variant&)
{
    throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
}

void AutomationFactory::registerProgId(const QString& progId, Creator creator)
{
    m_creators.insert(progId, std::move(creator));
}

AutomationObjectPtr AutomationFactory::create(const QString& progId) const
{
    const auto it = m_creators.constFind(progId);
    if (it == m_creators.constEnd() || !*it)
        throw AppError(429, QStringLiteral("ActiveX component can't create object"));
    AutomationObjectPtr object = (*it)();
    if (!object)
        throw AppError(429, QStringLiteral("ActiveX component can't create object"));
    return object;
}
