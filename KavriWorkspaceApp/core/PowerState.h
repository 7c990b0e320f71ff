#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PowerEvents;

// The one observer of this computer's sleep, sleeping displays and screen lock. The Mac
// counts as idle while any of the three holds; loops read the flags and pause their
// polling while it is idle. Each change of idleness writes one wire-log line.
// Main thread only.
class PowerState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool asleep READ asleep NOTIFY changed)
    Q_PROPERTY(bool screensAsleep READ screensAsleep NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool idle READ idle NOTIFY changed)
public:
    using LogLine = std::function<void(const QString &text)>;

    // Created on first access, listening to logind and the desktop's screen saver; lives
    // to the end of the process.
    static PowerState &shared();

    // Starts `events` at once. `log` receives the wire-log lines (the shared wire log
    // when empty).
    explicit PowerState(std::unique_ptr<PowerEvents> events, LogLine log = {}, QObject *parent = nullptr);
    ~PowerState() override;

    bool asleep() const { return m_asleep; }
    bool screensAsleep() const { return m_screensAsleep; }
    bool locked() const { return m_locked; }
    bool idle() const { return m_asleep || m_screensAsleep || m_locked; }

Q_SIGNALS:
    void changed();

private:
    void apply(bool PowerState::*flag, bool value);

    std::unique_ptr<PowerEvents> m_events;
    LogLine m_log;
    bool m_asleep = false;
    bool m_screensAsleep = false;
    bool m_locked = false;
};
