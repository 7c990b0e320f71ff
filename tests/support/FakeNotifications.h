#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class PrivateBus;

// The desktop's notification service on a test's own bus: "org.freedesktop.Notifications"
// that records every Notify call and answers a new id.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit FakeNotifications(PrivateBus &bus);
    ~FakeNotifications() override;

    bool isRegistered() const { return m_registered; }
    const QList<Notice> &notices() const { return m_notices; }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QList<Notice> m_notices;
};
