#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

// The media players of a D-Bus session that speak MPRIS ("org.mpris.MediaPlayer2.*"), and
// the one that every operation goes to. Every question to a player waits at most
// `timeout` seconds (scaled through Timing); nothing here blocks the calling thread.
class MprisPlayers
{
public:
    static constexpr double defaultTimeoutSeconds = 0.5;
    static inline const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // What a question to a player gave: a value, or why there is none.
    template<typename T>
    struct Answer {
        std::optional<T> value;
        QString error;  // set when value is empty
    };

    explicit MprisPlayers(QDBusConnection bus = QDBusConnection::sessionBus(), double timeoutSeconds = defaultTimeoutSeconds);

    // The player names on the bus, in name order.
    QCoro::Task<Answer<QStringList>> names() const;
    // The player for every operation: of the names in name order, the first "Playing", else
    // the first "Paused", else the first. An error when there is no bus or no player.
    QCoro::Task<Answer<QString>> choose() const;

    // The player interface's properties in one GetAll.
    QCoro::Task<Answer<QVariantMap>> properties(QString player) const;
    // One property of the player interface.
    QCoro::Task<Answer<QVariant>> property(QString player, QString name) const;
    // Sets one property of the player interface; the error, or empty on success.
    QCoro::Task<QString> setProperty(QString player, QString name, QVariant value) const;
    // Calls a method of the player interface without arguments; the error, or empty.
    QCoro::Task<QString> call(QString player, QString method) const;

    // A D-Bus value as a map (a{sv} as Qt hands it, marshalled or not); empty for others.
    static QVariantMap toMap(const QVariant &value);

private:
    QCoro::Task<Answer<QList<QVariant>>> ask(QDBusMessage message) const;

    QDBusConnection m_bus;
    double m_timeoutSeconds;
};
