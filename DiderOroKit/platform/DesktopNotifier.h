#pragma once

#include <QDBusConnection>
#include <QString>

// A notice on the desktop through org.freedesktop.Notifications on the session bus. Each call
// posts a new notice (replaces_id 0) and returns at once: the answer is never waited for, so
// a desktop without the service shows nothing and costs nothing. Linux asks no permission.
class DesktopNotifier
{
public:
    static constexpr char service[] = "org.freedesktop.Notifications";
    static constexpr char path[] = "/org/freedesktop/Notifications";
    static constexpr char interface[] = "org.freedesktop.Notifications";
    // The sound the notice asks the desktop to play (the freedesktop sound theme's name).
    static constexpr char sound[] = "message-new-instant";

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QString appName = QStringLiteral("Quillmor"));

    void notify(const QString &title, const QString &body) const;

private:
    QDBusConnection m_bus;
    QString m_appName;
};
