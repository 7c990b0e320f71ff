/*
 * Coroutine helpers that talk to MPRIS media players over one D-Bus connection, built on QCoro.
 * Every operation builds a message and awaits it through ask. ask turns a D-Bus error reply into
 * an Answer that carries the error text instead of a value. names lists the bus names that carry
 * the MPRIS prefix, and choose awaits PlaybackStatus from each of them in turn. The property and
 * method helpers all address objectPath and playerInterface. The only state is the connection and
 * the timeout.
 */
#include "platform/MprisPlayers.h"

#include "foundation/Timing.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbus.h>

#include <algorithm>

namespace {
const QString mprisPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString mprisPlaybackStatus = QStringLiteral("PlaybackStatus");
} // namespace

MprisPlayers::MprisPlayers(QDBusConnection bus, double timeoutSeconds)
    : m_bus(std::move(bus))
    , m_timeoutSeconds(timeoutSeconds)
{
}

// When the bus is not connected, the question is never sent. The timeout is at least one
// millisecond, even if Timing scales the seconds down to zero. Error text prefers the D-Bus
// message and falls back to the error name when the message is empty.
QCoro::Task<MprisPlayers::Answer<QList<QVariant>>> MprisPlayers::ask(QDBusMessage message) const
{
    if (!m_bus.isConnected())
        co_return {std::nullopt, QStringLiteral("there is no session bus")};
    const QDBusMessage reply = co_await m_bus.asyncCall(message, std::max(1, Timing::msecs(m_timeoutSeconds)));
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return {std::nullopt, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()};
    // On success the answer holds every reply argument and an empty error.
    co_return {reply.arguments(), {}};
}

QCoro::Task<MprisPlayers::Answer<QStringList>> MprisPlayers::names() const
{
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ListNames"));
    const Answer<QList<QVariant>> answer = co_await ask(listNames);
    // With no bus, ask's "there is no session bus" is passed through unchanged. Every other
    // failure is wrapped with context.
    if (!answer.value && !m_bus.isConnected())
        co_return {std::nullopt, answer.error};
    if (!answer.value)
        co_return {std::nullopt, QStringLiteral("the session bus does not list its players (%1)").arg(answer.error)};
    QStringList players;
    // A reply without a first argument gives an empty QVariant, which yields an empty list rather
    // than an error.
    for (const QString &name : answer.value->value(0).toStringList()) {
        if (name.startsWith(prefix))
            players << name;
    }
    // Sorting gives a fixed name order, so choose picks the same player for the same set of
    // statuses.
    players.sort();
    co_return {players, {}};
}

// Players are asked one after another, each for up to one timeout, so silent players add up.
// Example: with statuses Paused, no answer and Playing, the third player wins; if the third
// reported Stopped instead, the first would win.
QCoro::Task<MprisPlayers::Answer<QString>> MprisPlayers::choose() const
{
    const Answer<QStringList> all = co_await names();
    if (!all.value)
        co_return {std::nullopt, all.error};
    if (all.value->isEmpty())
        co_return {std::nullopt, QStringLiteral("no media player is running")};
    std::optional<QString> paused;
    for (const QString &player : *all.value) {
        // A player that does not say counts as neither playing nor paused.
        const Answer<QVariant> answer = co_await property(player, mprisPlaybackStatus);
        // A failed question gives an empty QVariant, which becomes an empty string and matches
        // neither status.
        const QString status = answer.value.value_or(QVariant()).toString();
        if (status == u"Playing")
            co_return {player, {}};
        if (status == u"Paused" && !paused)
            paused = player;
    }
    // When no player is playing or paused, the first name in name order is chosen.
    co_return {paused.value_or(all.value->first()), {}};
}

QCoro::Task<MprisPlayers::Answer<QVariantMap>> MprisPlayers::properties(QString player) const
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(player, objectPath, mprisPropertiesInterface, QStringLiteral("GetAll"));
    getAll << playerInterface;
    const Answer<QList<QVariant>> answer = co_await ask(getAll);
    if (!answer.value)
        co_return {std::nullopt, answer.error};
    // A reply whose first argument is not a map gives an empty map, not an error.
    co_return {toMap(answer.value->value(0)), {}};
}

QCoro::Task<MprisPlayers::Answer<QVariant>> MprisPlayers::property(QString player, QString name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(player, objectPath, mprisPropertiesInterface, QStringLiteral("Get"));
    get << playerInterface << name;
    const Answer<QList<QVariant>> answer = co_await ask(get);
    if (!answer.value)
        co_return {std::nullopt, answer.error};
    const QVariant value = answer.value->value(0);
    // Get returns a D-Bus variant; the value inside is unwrapped when Qt hands it over as a
    // QDBusVariant.
    co_return {value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value, {}};
}

QCoro::Task<QString> MprisPlayers::setProperty(QString player, QString name, QVariant value) const
{
    QDBusMessage set = QDBusMessage::createMethodCall(player, objectPath, mprisPropertiesInterface, QStringLiteral("Set"));
    // The value is wrapped in a QDBusVariant so it travels with the variant signature that Set
    // expects.
    set << playerInterface << name << QVariant::fromValue(QDBusVariant(value));
    const Answer<QList<QVariant>> answer = co_await ask(set);
    // The reply's arguments are ignored; only the error text matters, and empty means success.
    co_return answer.error;
}

QCoro::Task<QString> MprisPlayers::call(QString player, QString method) const
{
    const QDBusMessage message = QDBusMessage::createMethodCall(player, objectPath, playerInterface, method);
    const Answer<QList<QVariant>> answer = co_await ask(message);
    co_return answer.error;
}

// Accepts two forms. A marshalled QDBusArgument of map type is cast to a map, and a value that is
// already a QVariantMap is returned as is. Anything else, including a QDBusArgument that is not a
// map, gives an empty map.
QVariantMap MprisPlayers::toMap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType)
            return qdbus_cast<QVariantMap>(argument);
        return {};
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value.toMap();
    return {};
}
