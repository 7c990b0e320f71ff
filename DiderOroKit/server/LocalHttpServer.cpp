#include "server/LocalHttpServer.h"

#include "server/MonitorServer.h"
#include "foundation/WireLog.h"

namespace {
QString callerName(const QHostAddress &peer)
{
    return MonitorServer::peerAddress(peer).value_or(QStringLiteral("unknown caller"));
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
    HttpListener::Limits limits = options.limits;
    limits.lifeSeconds = lifeSeconds;
    QString label = QStringLiteral("quillmor.") + name;
    label.remove(QLatin1Char(' '));
    m_listener = std::make_unique<HttpListener>(
        label, options.address, limits, std::move(answerer), [this](const QHostAddress &peer) {
            const QString caller = callerName(peer);
            m_refusals.log(caller, requestLine(QStringLiteral("refused a connection from %1 (too many open connections)").arg(caller)));
        });
}

LocalHttpServer::Started LocalHttpServer::start(quint16 port, double waitSeconds)
{
    if (m_listener->isListening())
        return {m_listener->port(), {}};
    const HttpListener::Listening listening = m_listener->listen(port, waitSeconds);
    if (listening.outcome == HttpListener::Listening::Outcome::Failed)
        return {0, m_name + QStringLiteral(": ") + listening.error};
    if (listening.outcome != HttpListener::Listening::Outcome::Ready || listening.port == 0)
        return {0, m_name + QStringLiteral(": no port")};
    m_log->event(m_name + QStringLiteral(" listening on :") + QString::number(listening.port));
    return {listening.port, {}};
}

QString LocalHttpServer::requestLine(const QString &text) const
{
    return m_tag + QStringLiteral(" \u2190 ") + text;
}

void LocalHttpServer::logRefusal(const HttpListener::Request &request, const QString &text)
{
    m_refusals.log(callerName(request.peer.address), text);
}

bool LocalHttpServer::callerIsOurs(const HttpListener::Request &request) const
{
    // The caller's socket has the peer's end as its own and ours as its other end.
    return m_owner.isOurs(request.peer, request.local);
}

std::optional<QByteArray> LocalHttpServer::misdirected(const HttpListener::Request &request)
{
    if (MonitorServer::hostIsAllowed(request.head))
        return std::nullopt;
    const MonitorServer::RequestLine line = MonitorServer::requestLine(request.head);
    logRefusal(request, requestLine(line.method + QLatin1Char(' ') + line.target + QStringLiteral(" 421 (Host is not an address)")));
    return MonitorServer::frame(line.method, {QStringLiteral("421 Misdirected Request"), QStringLiteral("text/plain"), {}});
}
