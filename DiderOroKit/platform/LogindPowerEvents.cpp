/*
 * Follows sleep, the session lock and display blanking over D-Bus. start subscribes to
 * ActiveChanged from the screensaver on the session bus and to PrepareForSleep on the system bus.
 * It then asks logind, asynchronously, for this login session's object path: first
 * GetSession("auto"), and once more with GetSessionByPID if that fails. followSession subscribes
 * to the session's Lock, Unlock and PropertiesChanged signals and reads LockedHint once, which
 * emits lockedAtStart. The lock state combines m_lockedHint with m_active, and lockChanged fires
 * only when that combined value flips. reportMissing warns and emits unavailable at most once per
 * object.
 */
#include "platform/LogindPowerEvents.h"
#include "foundation/KitLogging.h"

#include "foundation/Timing.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

LogindPowerEvents::LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : PowerEvents(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
{
}

void LogindPowerEvents::start()
{
    if (m_session.isConnected()) {
        // The screensaver is hooked up before the system bus is checked, so blanked displays are
        // still reported without a system bus. A missing session bus is not reported.
        m_session.connect(kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("ActiveChanged"),
                          this, SLOT(onScreenSaverActiveChanged(bool)));
    }
    if (!m_system.isConnected()) {
        reportMissing(QStringLiteral("power: there is no system bus, so sleep and the screen lock are not followed; this computer counts as awake and unlocked"));
        return;
    }
    m_system.connect(kLogin1, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    // "auto" names the caller's own session, or the user's graphical one.
    askSession(QStringLiteral("GetSession"), QStringLiteral("auto"), false);
}

// lastTry limits the fallback to a single retry. The watcher is parented to this object and
// deletes itself once the reply arrives.
void LogindPowerEvents::askSession(const QString &method, const QVariant &argument, bool lastTry)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager, method);
    call << argument;
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, Timing::msecs(callTimeoutSeconds)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, lastTry](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError()) {
            followSession(reply.value().path());
            return;
        }
        const QString error = reply.error().name();
        // These errors mean logind itself is absent or silent, so retrying with the PID would not
        // help. They are reported at once.
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || error == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
            reportMissing(QStringLiteral("power: logind does not answer on the system bus, so sleep and the screen lock are not followed; this computer counts as awake and unlocked"));
            return;
        }
        // Any other error, such as an unknown method, leads to one retry by PID. A second failure
        // is reported with the error name.
        if (!lastTry) {
            // Older logind knows no "auto"; ask for the session of this process instead.
            askSession(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())), true);
            return;
        }
        reportMissing(QStringLiteral("power: logind knows no login session of this process, so the screen lock is not followed (%1)").arg(error));
    });
}

void LogindPowerEvents::followSession(const QString &path)
{
    // The signals are connected before the initial LockedHint is read. Lock and Unlock keep the
    // current Active value.
    m_system.connect(kLogin1, path, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    m_system.connect(kLogin1, path, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    m_system.connect(kLogin1, path, kProperties, QStringLiteral("PropertiesChanged"),
                     this, SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readLockedHint(path);
}

void LogindPowerEvents::readLockedHint(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, path, kProperties, QStringLiteral("Get"));
    call << kSession << QStringLiteral("LockedHint");
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, Timing::msecs(callTimeoutSeconds)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // Without an answer the session counts as unlocked, as when there is no key.
        const QVariant value = reply.isError() ? QVariant() : reply.value().variant();
        // Anything other than a boolean true counts as unlocked. Active is not read here, so
        // isLocked uses m_active as it stands: true unless a PropertiesChanged event has already
        // set it.
        m_lockedHint = value.typeId() == QMetaType::Bool && value.toBool();
        Q_EMIT lockedAtStart(isLocked());
    });
}

void LogindPowerEvents::reportMissing(const QString &sentence)
{
    // After the first report, later failures are silent; for example, a failed PID fallback that
    // follows an earlier report logs nothing.
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcPowerEvents).noquote() << sentence;
    Q_EMIT unavailable(sentence);
}

void LogindPowerEvents::onPrepareForSleep(bool start) { Q_EMIT sleepChanged(start); }
void LogindPowerEvents::onLock() { setLockState(true, m_active); }
void LogindPowerEvents::onUnlock() { setLockState(false, m_active); }
void LogindPowerEvents::onScreenSaverActiveChanged(bool active) { Q_EMIT screensChanged(active); }

// Changes on other interfaces are ignored, and so is the invalidated list. A property missing from
// `changed` keeps its previous value.
void LogindPowerEvents::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != kSession)
        return;
    const QVariant hint = changed.value(QStringLiteral("LockedHint"));
    const QVariant active = changed.value(QStringLiteral("Active"));
    // Example: changed = {Active: false} with LockedHint false gives setLockState(false, false),
    // which counts as locked because another session is in front.
    setLockState(hint.typeId() == QMetaType::Bool ? hint.toBool() : m_lockedHint,
                 active.typeId() == QMetaType::Bool ? active.toBool() : m_active);
}

// Example: with the hint false and active true, Lock makes the state locked and emits
// lockChanged(true). A later Active=false emits nothing, because the state is still locked.
void LogindPowerEvents::setLockState(bool lockedHint, bool active)
{
    const bool was = isLocked();
    m_lockedHint = lockedHint;
    m_active = active;
    if (isLocked() != was)
        Q_EMIT lockChanged(isLocked());
}
