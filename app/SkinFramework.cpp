/*
 * Answers the skin control's dispatch calls by member id and access kind, keeping the loaded sheet
 * and the option values in the object between calls. loadSkin has to succeed before applySkin,
 * which otherwise fails with error 5. A failed load leaves any earlier sheet and the loaded flag
 * as they were. Every failure is reported by throwing AppError, not by a return value.
 */
#include "app/SkinFramework.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace {

AppError unsupported()
{
    return AppError(438, QStringLiteral("Object doesn't support this property or method"));
}

AppError typeMismatch()
{
    return AppError(13, QStringLiteral("Type mismatch"));
}

// Accepts exactly one argument that holds a bool; an integer 0 or 1 is a type mismatch and is not
// converted.
bool boolArgument(const QVector<Variant>& args)
{
    if (args.size() != 1 || !std::holds_alternative<bool>(args[0]))
        throw typeMismatch();
    return std::get<bool>(args[0]);
}

} // namespace

Variant SkinFramework::invoke(int dispId, DispatchKind kind, const QVector<Variant>& args)
{
    // Ids 1, 5 and 10 are properties that allow get and put, and 2 and 3 are methods; any other
    // id, or a kind the member does not allow, gives error 438.
    switch (dispId) {
    case 1:
        if (kind == DispatchKind::PropertyGet)
            return m_options;
        if (kind != DispatchKind::PropertyPut)
            throw unsupported();
        if (args.size() != 1)
            throw typeMismatch();
        m_options = variantToInt(args[0]);
        return {};
    case 2:
        if (kind != DispatchKind::Method)
            throw unsupported();
        loadSkin(args);
        return {};
    case 3:
        if (kind != DispatchKind::Method)
            throw unsupported();
        applySkin(args);
        return {};
    case 5:
        if (kind == DispatchKind::PropertyGet)
            return m_skinDialogs;
        if (kind != DispatchKind::PropertyPut)
            throw unsupported();
        m_skinDialogs = boolArgument(args);
        return {};
    case 10:
        if (kind == DispatchKind::PropertyGet)
            return m_option10;
        if (kind != DispatchKind::PropertyPut)
            throw unsupported();
        m_option10 = boolArgument(args);
        return {};
    default: throw unsupported();
    }
}

void SkinFramework::loadSkin(const QVector<Variant>& args)
{
    // Only the first argument is checked; any further arguments are ignored.
    if (args.isEmpty() || !std::holds_alternative<QString>(args[0]))
        throw typeMismatch();
    const QString path = std::get<QString>(args[0]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(53, QStringLiteral("The skin file cannot be read: %1").arg(path));
    m_styleSheet = QString::fromUtf8(file.readAll());
    m_loaded = true;
}

void SkinFramework::applySkin(const QVector<Variant>& args)
{
    if (args.size() != 1)
        throw typeMismatch();
    const std::int32_t id = variantToInt(args[0]);
    if (!m_loaded)
        throw AppError(5, QStringLiteral("No skin has been loaded"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // Only windows that already have a native window; asking others for one would create it.
        if (window->internalWinId() != 0 && std::int32_t(window->internalWinId()) == id) {
            window->setStyleSheet(m_styleSheet);
            // With option 5 set, the sheet also becomes the application-wide one, so it reaches
            // windows opened later as well.
            if (m_skinDialogs)
                qApp->setStyleSheet(m_styleSheet);
            return;
        }
    }
    throw AppError(5, QStringLiteral("Invalid window handle: %1").arg(id));
}
