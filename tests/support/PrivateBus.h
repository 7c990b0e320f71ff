#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own, on a socket in a temporary folder: fake services
// register on it, and the code under test is handed a connection to it instead of the
// system or session bus.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // False when dbus-daemon is missing or did not start; why() says which.
    bool isRunning() const { return m_running; }
    QString why() const { return m_why; }
    QString address() const { return m_address; }

    // A new connection of its own (a separate peer on the bus) under `name`.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_why;
    bool m_running = false;
    QStringList m_connections;
};
