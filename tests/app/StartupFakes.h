#pragma once

#include "fakes/FakeServices.h"

#include <memory>

/** A word processor that starts and quits, so that the start-up check lets the window come up. */
class QuietWord final : public AutomationObject
{
public:
    Variant get(const QString&) override { return {}; }
    Variant call(const QString&, const QVector<Variant>&) override { return {}; }
};

inline void AllowStartup(FakeServices& fx)
{
    fx.automation.registerProgId(QStringLiteral("Word.Application"), [] { return std::make_shared<QuietWord>(); });
}
