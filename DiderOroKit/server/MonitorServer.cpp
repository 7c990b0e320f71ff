#include "server/MonitorServer.h"
#include "foundation/KitLogging.h"

#include "foundation/BoundedHop.h"
#include "server/LocalIP.h"
#include "server/PercentDecoding.h"
#include "foundation/WireLog.h"

#include <QLoggingCategory>

namespace {
const QString kPlain = QStringLiteral("text/plain");

MonitorServer::Response plain(const char *status, const char *body = "")
{
    return {QString::fromLatin1(status), kPlain, QByteArray(body)};
}

bool isServedMethod(const QString &method)
{
    return method == QLatin1String("GET") || method == QLatin1String("HEAD") || method == QLatin1String("POST");
}
} // namespace

MonitorServer &MonitorServer::shared()
{
    // Lives for the whole process; its thread must never be torn down during exit.
    static MonitorServer *const server = new MonitorServer();
    return *server;
}

MonitorServer::MonitorServer()
    : MonitorServer(Options())
{
}

MonitorServer::MonitorServer(Options options)
    : m_http(QStringLiteral("monitor server"), QStringLiteral("monitor"), options, requestTimeout,
             [this](const HttpListener::Request &request, HttpListener::Answering where) { return respond(request, where); })
{
}

MonitorServer::~MonitorServer() = default;

void MonitorServer::setRoute(Route route, HttpListener::Answering answering)
{
    auto shared = std::make_shared<const Route>(std::move(route));
    QMutexLocker lock(&m_lock);
    m_route = std::move(shared);
    m_routeAnswersAtOnce = answering == HttpListener::Answering::AtOnce;
}

void MonitorServer::setActionRoute(Route route)
{
    auto shared = std::make_shared<const Route>(std::move(route));
    QMutexLocker lock(&m_lock);
    m_actionRoute = std::move(shared);
}

void MonitorServer::setAllowedPeers(QSet<QString> peers)
{
    QMutexLocker lock(&m_lock);
    m_http.setReservedPeers(peers);
    m_allowedPeers = std::move(peers);
}

void MonitorServer::setPeerKey(std::optional<QString> key)
{
    QMutexLocker lock(&m_lock);
    m_peerKey = key && !key->isEmpty() ? std::move(key) : std::nullopt;
}

std::optional<QString> MonitorServer::start(quint16 port)
{
    QMutexLocker lock(&m_lock);
    const LocalHttpServer::Started started = m_http.start(port);
    return started.ok() ? std::nullopt : std::optional<QString>(started.error);
}

void MonitorServer::stop()
{
    {
        QMutexLocker lock(&m_lock);
        m_http.stop();
    }
    m_http.log().event(QStringLiteral("monitor server stopped"));
}

bool MonitorServer::isRunning() const
{
    QMutexLocker lock(&m_lock);
    return m_http.isListening();
}

quint16 MonitorServer::port() const
{
    return m_http.port();
}

std::optional<QString> MonitorServer::baseURL(const QString &reachableFrom) const
{
    const quint16 bound = port();
    if (bound == 0)
        return std::nullopt;
    const std::optional<QString> local = LocalIP::address(reachableFrom);
    if (!local)
        return std::nullopt;
    return QStringLiteral("http://") + *local + QLatin1Char(':') + QString::number(bound);
}

MonitorServer::Route MonitorServer::onThreadOf(QObject *context, Route route)
{
    return [context, route = std::move(route)](const QString &path) -> std::optional<Response> {
        // The work keeps its own copy of the route: after a time-out it may still be running.
        std::function<std::optional<Response>()> work = [route, path] { return route ? route(path) : std::nullopt; };
        const std::optional<std::optional<Response>> answer =
            BoundedHop::call<std::optional<Response>>(context, std::move(work), hopTimeout);
        if (!answer) {
            qCWarning(lcMonitorServer) << "the main thread did not answer within" << hopTimeout << "s";
            return plain("503 Service Unavailable");
        }
        return *answer;
    };
}

std::optional<QByteArray> MonitorServer::respond(const HttpListener::Request &request, HttpListener::Answering where)
{
    if (std::optional<QByteArray> refused = m_http.misdirected(request))
        return *refused;
    const RequestLine line = requestLine(request.head);
    if (!isServedMethod(line.method))
        return frame(line.method, plain("405 Method Not Allowed"));

    const QString path = PercentDecoding::decode(line.target).value_or(line.target);
    std::shared_ptr<const Route> route;
    bool routeAnswersAtOnce = false;
    std::shared_ptr<const Route> actionRoute;
    QSet<QString> peers;
    std::optional<QString> key;
    {
        QMutexLocker lock(&m_lock);
        route = m_route;
        routeAnswersAtOnce = m_routeAnswersAtOnce;
        actionRoute = m_actionRoute;
        peers = m_allowedPeers;
        key = m_peerKey;
    }

    const std::optional<QString> peer = peerAddress(request.peer.address);
    const auto loopbackIsOurs = [&] { return LocalHttpServer::callerIsOurs(request); };
    Response response;
    bool refused = true;
    if (!requestIsAllowed(peer, request.head, peers, key, loopbackIsOurs)) {
        response = plain("403 Forbidden", "answered for the paired bar's Quillmor apps only");
    } else if (line.method == QLatin1String("POST") && !hasActionMarker(request.head)) {
        response = plain("403 Forbidden", "actions need the X-Quillmor header");
    } else {
        // Only what has been checked so far is asked again on the answer pool: nothing logged.
        const bool isAction = line.method == QLatin1String("POST");
        if (where == HttpListener::Answering::AtOnce && (isAction || !routeAnswersAtOnce))
            return std::nullopt;
        refused = false;
        const std::shared_ptr<const Route> &hook = isAction ? actionRoute : route;
        std::optional<Response> answer = hook && *hook ? (*hook)(path) : std::nullopt;
        response = answer ? std::move(*answer) : plain("404 Not Found", "not found");
    }

    // Refusals are always logged (limited per caller), so key guessing leaves a trace; the
    // bar's answered polls end in ".json" and would fill the log every few seconds.
    const QString text = line.method + QLatin1Char(' ') + line.target + QLatin1Char(' ') + response.status;
    if (refused)
        m_http.logRefusal(request, m_http.requestLine(text));
    else if (!line.target.endsWith(QLatin1String(".json")))
        m_http.log().http(m_http.requestLine(text));
    return frame(line.method, response);
}
