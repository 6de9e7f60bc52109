#pragma once

#include "platform/Automation.h"

enum class DispatchKind { Method, PropertyGet, PropertyPut };

/** The skin control of the main window, addressed late-bound by dispatch identifier. */
class SkinControl
{
public:
    virtual ~SkinControl() = default;
    /** Invokes member `dispId`. Throws AppError when the member fails or is unknown. */
    virtual Variant invoke(int dispId, DispatchKind kind, const QVector<Variant>& args) = 0;
};
