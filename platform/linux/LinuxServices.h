#pragma once

#include "platform/Services.h"

#include <memory>

/** Builds and owns the Linux realisation of every outside service. */
class LinuxServices final
{
public:
    explicit LinuxServices(const QString& programFolder);
    ~LinuxServices();
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    Services& services() { return m_services; }

private:
    struct Owned;
    std::unique_ptr<Owned> m_owned;
    Services m_services;
};
