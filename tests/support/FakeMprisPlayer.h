#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class PrivateBus;

// A media player on a test's own bus: "org.mpris.MediaPlayer2.<name>" with the player
// interface's PlaybackStatus, Metadata and Volume (writable) and the transport methods,
// which it records. The properties are answered by Qt's own Properties interface.
class FakeMprisPlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
public:
    // Registers on `bus` under its own connection; isRegistered() says whether it worked.
    FakeMprisPlayer(PrivateBus &bus, const QString &name, const QString &status = QStringLiteral("Stopped"),
                    QVariantMap metadata = {});
    ~FakeMprisPlayer() override;

    bool isRegistered() const { return m_registered; }
    QString busName() const;

    QString playbackStatus() const
    {
        ++statusReads;
        return m_status;
    }
    void setPlaybackStatus(const QString &status) { m_status = status; }
    QVariantMap metadata() const { return m_metadata; }
    void setMetadata(const QVariantMap &metadata) { m_metadata = metadata; }
    double volume() const { return m_volume; }
    void setVolume(double volume) { m_volume = volume; }

    // The methods called, in order.
    QStringList calls;
    // How often the playback status was read: once for every GetAll of the player's
    // properties (a player's state is asked in one GetAll).
    mutable int statusReads = 0;

    // Metadata of a track (artist and album left out when empty).
    static QVariantMap track(const QString &title, const QVariant &artist = {}, const QString &album = {}, const QString &artUrl = {});

public Q_SLOTS:
    void PlayPause() { calls.append(QStringLiteral("PlayPause")); }
    void Next() { calls.append(QStringLiteral("Next")); }
    void Previous() { calls.append(QStringLiteral("Previous")); }

private:
    QString m_name;
    QString m_status;
    QVariantMap m_metadata;
    double m_volume = 1.0;
    QDBusConnection m_connection;
    bool m_registered = false;
};

// A player that owns its name and takes every call but never answers one: the caller's
// time-out is all it gets.
class SilentMprisPlayer : public QDBusVirtualObject
{
    Q_OBJECT
public:
    SilentMprisPlayer(PrivateBus &bus, const QString &name);
    bool isRegistered() const { return m_registered; }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};
