#pragma once

#include "core/shared/ClaudeUsageSnapshot.h"

#include <qcoro/qcorotask.h>

#include <functional>

class PowerState;

// What tests replace in the cube area; empty members take the real thing.
struct CubeSeams {
    // Sleep, sleeping screens and the lock of this computer; empty: PowerState::shared().
    PowerState *power = nullptr;
    // The day's Claude Code use for an active window in seconds; runs off the main thread.
    // Empty: a snapshot without data.
    std::function<ClaudeUsage::Snapshot(double activeWindowSeconds)> claudeSnapshot;
    // The maintenance repairs the package upload calls; empty: the maintenance area's.
    std::function<QCoro::Task<bool>(QString reason)> restartBarLauncher;
    std::function<QCoro::Task<bool>()> recoverStaleCubeModule;
    // Shortens the area's own waits (the apply and settle waits, the rotation's interval and
    // refresh age, the retries) on top of Timing, leaving the bar's time-outs as they are.
    double waitScale = 1;
};
