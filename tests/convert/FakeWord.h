#pragma once

#include "platform/Automation.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

/**
 * A scripted "Word.Application": status reads answer from queues (std::nullopt makes that read fail), every member
 * access is logged as "get:Member" or "Member(arg, arg)" with omitted arguments shown as "<omitted>".
 */
class FakeWord final : public AutomationObject, public std::enable_shared_from_this<FakeWord>
{
public:
    Variant get(const QString& member) override;
    Variant call(const QString& member, const QVector<Variant>& args) override;

    QStringList log;
    QList<std::optional<std::int32_t>> printingStatus; // read in turn; the last one repeats
    QList<std::optional<std::int32_t>> savingStatus;
    bool failOpen = false;
    bool failQuit = false;
    bool documentOpen = false;

private:
    class Child;
    std::int32_t next(QList<std::optional<std::int32_t>>& queue, const QString& member);
};
