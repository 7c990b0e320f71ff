#pragma once

#include "platform/PowerEvents.h"

#include <QDBusConnection>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// Sleep and the session lock from systemd-logind on the system bus: the manager's
// PrepareForSleep, the session's Lock and Unlock, its LockedHint and Active properties.
// Sleeping displays from org.freedesktop.ScreenSaver's ActiveChanged on the session bus,
// where the desktop offers it.
class LogindPowerEvents : public PowerEvents
{
    Q_OBJECT
public:
    // Seconds any single question to a bus may take before it counts as unanswered.
    static constexpr double callTimeoutSeconds = 5.0;

    LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent = nullptr);

    void start() override;

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void askSession(const QString &method, const QVariant &argument, bool lastTry);
    void followSession(const QString &path);
    void readLockedHint(const QString &path);
    void reportMissing(const QString &sentence);
    void setLockState(bool lockedHint, bool active);
    // The screen is locked, or another session is in front (a session switch).
    bool isLocked() const { return m_lockedHint || !m_active; }

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_reported = false;
    bool m_lockedHint = false;
    bool m_active = true;
};
