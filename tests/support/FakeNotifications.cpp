#include "support/FakeNotifications.h"

#include "support/PrivateBus.h"

namespace {
const QString fakeNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString fakeNotificationsName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotifications::FakeNotifications(PrivateBus &bus)
    : m_connection(bus.connect(QStringLiteral("fake-notifications")))
{
    m_registered = m_connection.registerObject(fakeNotificationsPath, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(fakeNotificationsName);
}

FakeNotifications::~FakeNotifications()
{
    m_connection.unregisterService(fakeNotificationsName);
    m_connection.unregisterObject(fakeNotificationsPath);
}

uint FakeNotifications::Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                               const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
{
    Q_UNUSED(appIcon)
    Q_UNUSED(actions)
    m_notices.append(Notice{appName, replacesId, summary, body, hints, timeout});
    return uint(m_notices.size());
}
