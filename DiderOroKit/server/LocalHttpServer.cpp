#include "server/LocalHttpServer.h"

#include "server/MonitorServer.h"
#include "foundation/WireLog.h"

namespace {
QString callerName(const QHostAddress &peer)
{
    return MonitorServer::peerAddress(peer).value_or(QStringLiteral("unknown caller"));
}

QString budgetKey(const QString &caller, LocalHttpServer::Budget budget)
{
    return caller + QLatin1Char(' ') + QString::number(int(budget));
}
} // namespace

LocalHttpServer::LocalHttpServer(const QString &name, const QString &tag, const Options &options, double lifeSeconds,
                                 HttpListener::Answerer answerer)
    : m_name(name)
    , m_tag(tag)
    , m_log(options.log ? options.log : &WireLog::shared())
    , m_owner(options.procRoot.isEmpty() ? SocketOwner() : SocketOwner(options.procRoot))
    , m_refusals(m_log)
{
    HttpListener::raiseDescriptorLimit();
    HttpListener::Limits limits = HttpListener::fitted(options.limits, HttpListener::descriptorLimit());
    limits.lifeSeconds = lifeSeconds;
    QString label = QStringLiteral("quillmor.") + name;
    label.remove(QLatin1Char(' '));
    m_listener = std::make_unique<HttpListener>(
        label, options.address, limits, std::move(answerer),
        [this](const QHostAddress &peer, HttpListener::Refusal why) {
            const QString caller = callerName(peer);
            const QString reason = why == HttpListener::Refusal::AnotherUser ? QStringLiteral("another user's connection")
                                                                              : QStringLiteral("too many open connections");
            logRefusal(peer, requestLine(QStringLiteral("refused a connection from %1 (%2)").arg(caller, reason)), Budget::Connections);
        },
        [this](const SocketOwner::Endpoint &peer, const SocketOwner::Endpoint &local) {
            // The caller's socket has the peer's end as its own and ours as its other end.
            return m_owner.isOurs(peer, local);
        });
}

LocalHttpServer::Started LocalHttpServer::start(quint16 port)
{
    if (m_listener->isListening())
        return {m_listener->port(), {}};
    const HttpListener::Listening listening = m_listener->listen(port);
    if (!listening.ok())
        return {0, m_name + QStringLiteral(": ") + (listening.error.isEmpty() ? QStringLiteral("no port") : listening.error)};
    m_log->event(m_name + QStringLiteral(" listening on :") + QString::number(listening.port));
    return {listening.port, {}};
}

QString LocalHttpServer::requestLine(const QString &text) const
{
    // The wire log escapes what the caller sent, as it does every line.
    return m_tag + QStringLiteral(" \u2190 ") + text;
}

void LocalHttpServer::logRefusal(const HttpListener::Request &request, const QString &text, Budget budget)
{
    logRefusal(request.peer.address, text, budget);
}

void LocalHttpServer::logRefusal(const QHostAddress &peer, const QString &text, Budget budget)
{
    m_refusals.log(budgetKey(callerName(peer), budget), text);
}

std::optional<QByteArray> LocalHttpServer::misdirected(const HttpListener::Request &request)
{
    if (MonitorServer::hostIsAllowed(request.head))
        return std::nullopt;
    const MonitorServer::RequestLine line = MonitorServer::requestLine(request.head);
    logRefusal(request, requestLine(line.method + QLatin1Char(' ') + line.target + QStringLiteral(" 421 (Host is not an address)")),
               Budget::Misdirected);
    return MonitorServer::frame(line.method, {QStringLiteral("421 Misdirected Request"), QStringLiteral("text/plain"), {}});
}
