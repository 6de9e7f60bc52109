#pragma once

#include "fakes/FakeServices.h"

#include <memory>

/** Lets the start-up check find a word processor that starts and quits, so the window comes up. */
inline void AllowStartup(FakeServices& fx)
{
    fx.automation.registerProgId(QStringLiteral("Word.Application"), [] { return std::make_shared<QuietWord>(); });
}
