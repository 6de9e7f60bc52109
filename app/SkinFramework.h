#pragma once

#include "platform/SkinControl.h"

#include <QString>

/**
 * Our own look-and-feel layer behind the skin control's dispatch members: 2 loads a skin file (a Qt style
 * sheet), 1 holds the option flags, 5 and 10 hold two options, 3 applies the loaded sheet to the top-level
 * window with the given window id. With option 5 set the sheet also reaches the application's dialogs.
 */
class SkinFramework final : public SkinControl
{
public:
    SkinFramework() = default;
    SkinFramework(const SkinFramework&) = delete;
    SkinFramework& operator=(const SkinFramework&) = delete;

    /** Invokes a member; throws AppError 438 for an unknown one, 13 for a wrong argument, 53 for an unreadable
        skin file and 5 for an unknown window id. */
    Variant invoke(int dispId, DispatchKind kind, const QVector<Variant>& args) override;

    /** The style sheet loaded last. */
    const QString& styleSheet() const { return m_styleSheet; }
    std::int32_t options() const { return m_options; }

private:
    void loadSkin(const QVector<Variant>& args);
    void applySkin(const QVector<Variant>& args);

    QString m_styleSheet;
    bool m_loaded = false;
    std::int32_t m_options = 0;
    bool m_skinDialogs = false;
    bool m_option10 = false;
};
