#include "support/FakeMprisPlayer.h"

#include "support/PrivateBus.h"

namespace {
const QString fakeMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString fakeMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
} // namespace

FakeMprisPlayer::FakeMprisPlayer(PrivateBus &bus, const QString &name, const QString &status, QVariantMap metadata)
    : m_name(name)
    , m_status(status)
    , m_metadata(std::move(metadata))
    , m_connection(bus.connect(QStringLiteral("fake-mpris-") + name))
{
    m_registered = m_connection.registerObject(fakeMprisPath, this,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(busName());
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    m_connection.unregisterService(busName());
    m_connection.unregisterObject(fakeMprisPath);
}

QString FakeMprisPlayer::busName() const
{
    return fakeMprisPrefix + m_name;
}

QVariantMap FakeMprisPlayer::track(const QString &title, const QVariant &artist, const QString &album, const QString &artUrl)
{
    QVariantMap metadata{{QStringLiteral("xesam:title"), title}};
    if (artist.isValid())
        metadata.insert(QStringLiteral("xesam:artist"), artist);
    if (!album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), album);
    if (!artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    return metadata;
}

SilentMprisPlayer::SilentMprisPlayer(PrivateBus &bus, const QString &name)
    : m_connection(bus.connect(QStringLiteral("silent-mpris-") + name))
{
    m_registered = m_connection.registerVirtualObject(fakeMprisPath, this, QDBusConnection::SubPath)
        && m_connection.registerService(fakeMprisPrefix + name);
}
