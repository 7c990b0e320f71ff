#pragma once

#include "core/shared/ClaudeUsageSnapshot.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Cards of figures from this computer.
namespace StatCard {

// The Claude Code card: today's tokens, the plan, the share of the daily budget (a
// percentage and a bar; none for a budget of 0 or less), the active sessions and those
// waiting for the user. The S x S card bitmap, or nothing for a side of 0 or less or above
// the kit's maximum.
std::optional<QByteArray> claude(const ClaudeUsage::Snapshot &snapshot, const QString &plan, qint64 dailyBudget, int size);

} // namespace StatCard
