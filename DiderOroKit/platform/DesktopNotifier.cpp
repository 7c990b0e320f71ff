#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appName)
    : m_bus(std::move(bus))
    , m_appName(std::move(appName))
{
}

void DesktopNotifier::notify(const QString &title, const QString &body) const
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                                                       QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QString::fromLatin1(sound)}};
    call << m_appName << uint(0) << QString() << title << body << QStringList() << hints << int(-1);
    // Sent, never awaited: the reply (or the error of a missing service) is dropped.
    m_bus.asyncCall(call);
}
