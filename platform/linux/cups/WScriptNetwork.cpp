/*
 * Provides the automation object registered as "WScript.Network". Its only working member,
 * SetDefaultPrinter, passes one text argument on to the printers service.
 */
#include "platform/linux/cups/WScriptNetwork.h"

#include "platform/Printers.h"

WScriptNetwork::WScriptNetwork(Printers& printers) : m_printers(printers) {}

Variant WScriptNetwork::get(const QString& member)
{
    throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
}

Variant WScriptNetwork::call(const QString& member, const QVector<Variant>& args)
{
    // Member names compare case-insensitively, so "setdefaultprinter" is accepted too.
    if (member.compare(QStringLiteral("SetDefaultPrinter"), Qt::CaseInsensitive) != 0)
        throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
    if (args.size() != 1)
        throw AppError(450, QStringLiteral("Wrong number of arguments or invalid property assignment"));
    const auto* name = std::get_if<QString>(&args.front());
    if (!name)
        throw AppError(13, QStringLiteral("Type mismatch"));
    m_printers.setDefaultPrinter(*name);
    return {};
}

void registerNetworkAutomation(AutomationFactory& factory, Printers& printers)
{
    // The lambda holds printers by reference, so that service must outlive every object the
    // factory makes.
    factory.registerProgId(QStringLiteral("WScript.Network"),
                           [&printers] { return std::make_shared<WScriptNetwork>(printers); });
}
