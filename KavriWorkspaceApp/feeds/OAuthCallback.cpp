#include "feeds/OAuthCallback.h"

#include "foundation/SecureRandom.h"
#include "foundation/Timing.h"
#include "server/MonitorServer.h"
#include "server/PercentDecoding.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QByteArray kPagePrefix = QByteArrayLiteral(
    "<!doctype html><meta charset=utf-8><title>Quillmor</title>"
    "<body style=\"font:16px -apple-system,sans-serif;margin:3em;color:#222\"><p>");

OAuthCallback::Answer notFound()
{
    return {"404 Not Found", QStringLiteral("Not found."), std::nullopt};
}

bool splitHas(const QString &scope, QChar separator, const std::function<bool(const QString &)> &enough)
{
    const QStringList pieces = scope.split(separator, Qt::SkipEmptyParts);
    return std::any_of(pieces.begin(), pieces.end(), enough);
}

// A query piece decoded as form data: "+" is a space (RFC 6749 §4.1.2 sends the redirect's
// parameters form-encoded), then the percent escapes. None when an escape is broken.
std::optional<QString> formDecoded(QStringView piece)
{
    QString text = piece.toString();
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return PercentDecoding::decode(text);
}

// The host name of a Host header value: "[::1]:9" gives "[::1]", "localhost:9" gives
// "localhost".
QString hostName(const QString &value)
{
    const QString lowered = value.toLower();
    if (lowered.startsWith(QLatin1Char('['))) {
        const qsizetype close = lowered.indexOf(QLatin1Char(']'));
        return close < 0 ? lowered : lowered.left(close + 1);
    }
    return lowered.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
}

bool peerIsLoopback(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127;
    return address.isLoopback();
}

} // namespace

const OAuthCallback::Spec &OAuthCallback::Spec::strava()
{
    static const Spec spec{
        QStringLiteral("/strava/callback"), QStringLiteral("Strava"),
        QStringLiteral("You did not allow Quillmor to read your Strava activities."),
        QStringLiteral("Strava gave no access to your activities. Connect again and leave “View data about your activities” ticked."),
        [](const QString &scope) {
            return splitHas(scope, QLatin1Char(','), [](const QString &piece) {
                return piece == u"activity:read" || piece == u"activity:read_all";
            });
        }};
    return spec;
}

const OAuthCallback::Spec &OAuthCallback::Spec::google()
{
    static const Spec spec{
        QStringLiteral("/google/callback"), QStringLiteral("Google"),
        QStringLiteral("You did not allow Quillmor to read your Search Console data."),
        QStringLiteral("Google gave no access to Search Console. Connect again and tick “View Search Console data for your verified sites”."),
        [](const QString &scope) {
            return splitHas(scope, QLatin1Char(' '), [](const QString &piece) {
                return piece.endsWith(u"/auth/webmasters.readonly") || piece.endsWith(u"/auth/webmasters");
            });
        }};
    return spec;
}

const OAuthCallback::Spec &OAuthCallback::Spec::netatmo()
{
    static const Spec spec{QStringLiteral("/netatmo/callback"), QStringLiteral("Netatmo"),
                           QStringLiteral("You did not allow Quillmor to read your Netatmo weather station."), QString(),
                           [](const QString &) { return true; }};
    return spec;
}

QString OAuthCallback::randomState()
{
    const std::optional<QByteArray> bytes = SecureRandom::bytes(24);
    return bytes ? QString::fromLatin1(bytes->toHex()) : QString();
}

OAuthCallback::OAuthCallback(QString state, Spec spec, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_spec(std::move(spec))
{
}

OAuthCallback::~OAuthCallback()
{
    closeListeners();
    if (m_waiter)
        m_waiter->finish(std::nullopt);
}

bool OAuthCallback::isListening() const
{
    return !m_servers.isEmpty();
}

std::optional<quint16> OAuthCallback::start()
{
    if (!m_servers.isEmpty() || m_state.isEmpty())
        return std::nullopt;
    auto *v4 = new QTcpServer(this);
    if (!v4->listen(QHostAddress::LocalHost, 0)) {
        delete v4;
        return std::nullopt;
    }
    m_servers.append(v4);
    auto *v6 = new QTcpServer(this);
    if (v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort()))
        m_servers.append(v6);
    else
        delete v6; // no IPv6 loopback, or the port is taken there: 127.0.0.1 still serves
    for (QTcpServer *server : std::as_const(m_servers))
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    return v4->serverPort();
}

void OAuthCallback::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsLoopback(socket->peerAddress()) || m_open >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // A peer that never finishes its head is dropped, answered or not.
        QTimer::singleShot(Timing::duration(connectionSeconds), socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void OAuthCallback::read(QTcpSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    QByteArray buffer = socket->property("head").toByteArray();
    while (socket->bytesAvailable() > 0) {
        buffer += socket->read(readChunk);
        if (buffer.size() > maxHeadBytes) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        socket->setProperty("answered", true);
        socket->setProperty("head", QVariant());
        const Answer answer = handle(QString::fromUtf8(buffer.left(end)), m_state, m_spec);
        socket->write(response(answer));
        socket->disconnectFromHost();
        if (answer.result)
            finish(answer.result);
        return;
    }
    socket->setProperty("head", buffer);
}

QCoro::Task<std::optional<OAuthCallback::Result>> OAuthCallback::wait(double timeout)
{
    if (m_result) {
        // A copy: QCoro moves from a non-const lvalue handed to co_return, which would empty
        // the recorded outcome for every later waiter.
        const std::optional<Result> recorded = m_result;
        co_return recorded;
    }
    if (m_servers.isEmpty() || m_waiter)
        co_return std::nullopt;
    const OneShot<std::optional<Result>> waiter;
    m_waiter = waiter;
    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_waitTimer->start(Timing::duration(timeout));
    const std::optional<Result> result = co_await waiter;
    co_return result;
}

void OAuthCallback::finish(std::optional<Result> result)
{
    if (!m_result && result)
        m_result = std::move(result);
    const bool given = result.has_value();
    closeListeners();
    if (m_waitTimer)
        m_waitTimer->deleteLater();
    if (std::optional<OneShot<std::optional<Result>>> waiter = std::exchange(m_waiter, std::nullopt))
        waiter->finish(given ? m_result : std::nullopt);
}

void OAuthCallback::closeListeners()
{
    for (QTcpServer *server : std::as_const(m_servers)) {
        server->close();
        server->deleteLater();
    }
    m_servers.clear();
}

OAuthCallback::Answer OAuthCallback::handle(const QString &head, const QString &state, const Spec &spec)
{
    // The request line: the first line that is not empty, split at spaces.
    QString first;
    for (QStringView piece : QStringView(head).split(u'\n')) {
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        if (!piece.isEmpty()) {
            first = piece.toString();
            break;
        }
    }
    const QStringList pieces = first.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2 || pieces.at(0) != u"GET")
        return notFound();
    const QString &target = pieces.at(1);
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return notFound();
    if (url.path(QUrl::FullyDecoded) != spec.path)
        return notFound();

    const QString host = hostName(MonitorServer::header(QStringLiteral("host"), head).value_or(QString()));
    if (host != u"localhost" && host != u"127.0.0.1" && host != u"[::1]")
        return {"421 Misdirected Request", QStringLiteral("Wrong host."), std::nullopt};

    // The parameters, the first of each name winning.
    QHash<QString, QString> parameters;
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    QStringView query = mark < 0 ? QStringView() : QStringView(target).mid(mark + 1);
    if (const qsizetype fragment = query.indexOf(u'#'); fragment >= 0)
        query = query.left(fragment);
    if (!query.isEmpty()) {
        for (QStringView item : query.split(u'&')) {
            const qsizetype equals = item.indexOf(u'=');
            const std::optional<QString> name = formDecoded(equals < 0 ? item : item.left(equals));
            const std::optional<QString> value = equals < 0 ? std::optional<QString>(QString()) : formDecoded(item.mid(equals + 1));
            if (!name || !value)
                return notFound(); // a broken escape: the target does not parse
            if (!parameters.contains(*name))
                parameters.insert(*name, *value);
        }
    }

    if (!MonitorServer::keysMatch(parameters.value(QStringLiteral("state")).toUtf8(), state.toUtf8()))
        return {"400 Bad Request",
                QStringLiteral("This link does not belong to the connection Quillmor started. Press Connect in Quillmor again."),
                std::nullopt};
    if (parameters.contains(QStringLiteral("error"))) {
        const QString error = parameters.value(QStringLiteral("error"));
        const QString message = error == u"access_denied" ? spec.denied : spec.provider + QStringLiteral(" said: ") + error;
        return {"200 OK", message + QStringLiteral(" You can close this tab."), Result::failure(message)};
    }
    const QString code = parameters.value(QStringLiteral("code"));
    if (!code.isEmpty()) {
        const QString scope = parameters.value(QStringLiteral("scope"));
        if (spec.scopeOK && spec.scopeOK(scope))
            return {"200 OK", QStringLiteral("Quillmor is connected to ") + spec.provider + QStringLiteral(". You can close this tab."),
                    Result::success(code, scope)};
        return {"200 OK", spec.missingScope, Result::failure(spec.missingScope)};
    }
    return {"400 Bad Request", QStringLiteral("No code from ") + spec.provider + QLatin1Char('.'), std::nullopt};
}

QByteArray OAuthCallback::page(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return kPagePrefix + escaped.toUtf8() + QByteArrayLiteral("</p>");
}

QByteArray OAuthCallback::response(const Answer &answer)
{
    const QByteArray body = page(answer.text);
    return QByteArrayLiteral("HTTP/1.1 ") + answer.status + QByteArrayLiteral("\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ")
           + QByteArray::number(body.size())
           + QByteArrayLiteral("\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
                               "Connection: close\r\n\r\n")
           + body;
}
