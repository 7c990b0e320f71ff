/*
 * Turns one of three fixed command strings into an MPRIS player method and sends it over D-Bus
 * without waiting. The chain is asynchronous: run() checks the command and the bus,
 * callFirstPlayer() asks the bus daemon for its names, and that reply's handler sends the method
 * to the first name with the MPRIS prefix. Every failure along the way only logs a warning;
 * nothing is returned to the caller.
 */
#include "cube/AppleMusic.h"
#include "core/AppLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// A player's bus name starts with this prefix; each player is addressed at this one object path
// and interface.
const QString playerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

void logFailure(const QString &why)
{
    qCWarning(lcAppleMusic).noquote() << QStringLiteral("AppleMusic script error: ") + why;
}

// The player's method for each command.
std::optional<QString> methodFor(const QString &script)
{
    // Compares exactly against the header's strings; any other text has no method.
    if (script == AppleMusic::playPauseScript)
        return QStringLiteral("PlayPause");
    if (script == AppleMusic::nextTrackScript)
        return QStringLiteral("Next");
    if (script == AppleMusic::previousTrackScript)
        return QStringLiteral("Previous");
    return std::nullopt;
}

// Calls `finished` with the reply once it arrives; the watcher goes with it.
void whenAnswered(const QDBusConnection &bus, const QDBusMessage &call, std::function<void(const QDBusMessage &)> finished)
{
    // Heap-allocated with no parent, so the finished handler is what frees it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [finished = std::move(finished)](QDBusPendingCallWatcher *done) {
                         // deleteLater takes effect only once control returns to the event loop,
                         // so reading the reply on the next line is still valid.
                         done->deleteLater();
                         finished(done->reply());
                     });
}

void callFirstPlayer(const QDBusConnection &bus, const QString &method)
{
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ListNames"));
    // The bus is captured by value, so the reply handler does not rely on the caller's reference
    // still existing.
    whenAnswered(bus, listNames, [bus, method](const QDBusMessage &names) {
        if (names.type() == QDBusMessage::ErrorMessage) {
            logFailure(QStringLiteral("the session bus does not list its players (%1)").arg(names.errorMessage()));
            return;
        }
        const QStringList all = names.arguments().value(0).toStringList();
        // Takes the first matching name in the order the bus daemon listed them; with several
        // players running, the choice follows that order.
        const auto player = std::find_if(all.begin(), all.end(), [](const QString &name) { return name.startsWith(playerPrefix); });
        if (player == all.end()) {
            logFailure(QStringLiteral("no media player is running"));
            return;
        }
        const QDBusMessage command = QDBusMessage::createMethodCall(*player, playerPath, playerInterface, method);
        // A successful reply is ignored; only an error reply is logged.
        whenAnswered(bus, command, [player = *player, method](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ErrorMessage)
                logFailure(QStringLiteral("%1 refused %2 (%3)").arg(player, method, reply.errorMessage()));
        });
    });
}

} // namespace

namespace AppleMusic {

void run(const QString &script)
{
    run(script, QDBusConnection::sessionBus());
}

void run(const QString &script, const QDBusConnection &bus)
{
    const std::optional<QString> method = methodFor(script);
    if (!method) {
        logFailure(QStringLiteral("the player does not know this command"));
        return;
    }
    if (!bus.isConnected()) {
        logFailure(QStringLiteral("there is no session bus"));
        return;
    }
    callFirstPlayer(bus, *method);
}

} // namespace AppleMusic
