/*
 * Holds three flags fed by a PowerEvents source and emits changed on each real change. It writes
 * one log line whenever their OR, idle, flips. The handlers are connected before the source is
 * started.
 */
#include "core/PowerState.h"

#include "platform/LogindPowerEvents.h"
#include "foundation/WireLog.h"

PowerState &PowerState::shared()
{
    // Never destroyed: loops may read it until the very end.
    static PowerState *const instance = new PowerState(
        std::make_unique<LogindPowerEvents>(QDBusConnection::systemBus(), QDBusConnection::sessionBus()));
    return *instance;
}

PowerState::PowerState(std::unique_ptr<PowerEvents> events, LogLine log, QObject *parent)
    : QObject(parent)
    , m_events(std::move(events))
    , m_log(log ? std::move(log) : [](const QString &text) { WireLog::shared().event(text); })
{
    // The state found at start is the starting point, not a change: no log line.
    connect(m_events.get(), &PowerEvents::lockedAtStart, this, [this](bool locked) {
        // The starting lock state updates the flag and emits changed, but writes no log line.
        if (locked == m_locked)
            return;
        m_locked = locked;
        Q_EMIT changed();
    });
    connect(m_events.get(), &PowerEvents::sleepChanged, this, [this](bool on) { apply(&PowerState::m_asleep, on); });
    connect(m_events.get(), &PowerEvents::screensChanged, this, [this](bool on) { apply(&PowerState::m_screensAsleep, on); });
    connect(m_events.get(), &PowerEvents::lockChanged, this, [this](bool on) { apply(&PowerState::m_locked, on); });
    m_events->start();
}

PowerState::~PowerState() = default;

void PowerState::apply(bool PowerState::*flag, bool value)
{
    // Taken before the flag changes. Example: screens asleep, then locked: idle stays true, so
    // changed is emitted but nothing is logged.
    const bool wasIdle = idle();
    if (this->*flag == value)
        return;
    this->*flag = value;
    Q_EMIT changed();
    if (idle() != wasIdle) {
        m_log(idle() ? QStringLiteral("power: this computer is idle (asleep, screens off or locked)")
                     : QStringLiteral("power: this computer is in use again"));
    }
}
