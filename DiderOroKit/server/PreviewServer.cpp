#include "PreviewServer.h"

#include "LocalIP.h"
#include "MonitorServer.h"
#include "PercentDecoding.h"
#include "WireLog.h"

namespace {
const QString kArrow = QStringLiteral("preview server \u2190 ");
const QString kPlain = QStringLiteral("text/plain");

QString callerName(const std::optional<QString> &peer)
{
    return peer.value_or(QStringLiteral("unknown caller"));
}
} // namespace

PreviewServer &PreviewServer::shared()
{
    // Lives for the whole process; its thread must never be torn down during exit.
    static PreviewServer *const server = new PreviewServer();
    return *server;
}

PreviewServer::PreviewServer()
    : PreviewServer(Options())
{
}

PreviewServer::PreviewServer(Options options)
    : m_log(options.log ? options.log : &WireLog::shared())
    , m_owner(options.procRoot.isEmpty() ? SocketOwner() : SocketOwner(options.procRoot))
    , m_refusals(m_log)
{
    HttpListener::Limits limits = options.limits;
    limits.lifeSeconds = MonitorServer::requestTimeout;
    m_listener = std::make_unique<HttpListener>(
        QStringLiteral("quillmor.previewserver"), options.address, limits,
        [this](const HttpListener::Request &request) { return respond(request); },
        [this](const QHostAddress &peer) {
            const QString caller = callerName(MonitorServer::peerAddress(peer));
            m_refusals.log(caller, kArrow + QStringLiteral("refused a connection from %1 (too many open connections)").arg(caller));
        });
}

PreviewServer::~PreviewServer() = default;

PreviewServer::Started PreviewServer::start()
{
    QMutexLocker lock(&m_lock);
    if (m_listener->isListening())
        return {m_listener->port(), {}};
    const HttpListener::Listening listening = m_listener->listen(0, MonitorServer::startWait);
    if (listening.outcome == HttpListener::Listening::Outcome::Failed)
        return {0, QStringLiteral("preview server: ") + listening.error};
    if (listening.outcome != HttpListener::Listening::Outcome::Ready || listening.port == 0)
        return {0, QStringLiteral("preview server: no port")};
    m_log->event(QStringLiteral("preview server listening on :") + QString::number(listening.port));
    return {listening.port, {}};
}

void PreviewServer::publish(QByteArray data, const QString &name, const QString &contentType)
{
    QMutexLocker lock(&m_lock);
    m_files.insert(name, File{std::move(data), contentType});
}

void PreviewServer::unpublish(const QString &name)
{
    QMutexLocker lock(&m_lock);
    m_files.remove(name);
}

void PreviewServer::setAllowedPeers(QSet<QString> peers)
{
    QMutexLocker lock(&m_lock);
    m_allowedPeers = std::move(peers);
}

std::optional<QString> PreviewServer::url(const QString &name, const QString &reachableFrom) const
{
    const quint16 bound = port();
    if (bound == 0)
        return std::nullopt;
    const std::optional<QString> local = LocalIP::address(reachableFrom);
    if (!local)
        return std::nullopt;
    const QString host = local->contains(QLatin1Char(':')) ? QLatin1Char('[') + *local + QLatin1Char(']') : *local;
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(bound) + QLatin1Char('/') + name;
}

quint16 PreviewServer::port() const
{
    return m_listener->port();
}

QByteArray PreviewServer::respond(const HttpListener::Request &request)
{
    const MonitorServer::RequestLine line = MonitorServer::requestLine(request.head);
    const std::optional<QString> peer = MonitorServer::peerAddress(request.peer.address);
    const QString said = line.method + QLatin1Char(' ') + line.target;
    qsizetype slashes = 0;
    while (slashes < line.target.size() && line.target.at(slashes) == QLatin1Char('/'))
        ++slashes;
    const QString name = PercentDecoding::decode(QStringView(line.target).mid(slashes)).value_or(QString());

    if (!MonitorServer::hostIsAllowed(request.head)) {
        m_refusals.log(callerName(peer), kArrow + said + QStringLiteral(" 421 (Host is not an address)"));
        return MonitorServer::frame(line.method, {QStringLiteral("421 Misdirected Request"), kPlain, {}});
    }

    std::optional<File> file;
    QSet<QString> peers;
    {
        QMutexLocker lock(&m_lock);
        peers = m_allowedPeers;
        const auto it = m_files.constFind(name);
        if (it != m_files.constEnd())
            file = *it;
    }
    const auto loopbackIsOurs = [&] { return m_owner.isOurs(request.peer, request.local); };
    if (!MonitorServer::callerIsAdmitted(peer, peers, loopbackIsOurs)) {
        m_refusals.log(callerName(peer), kArrow + said + QStringLiteral(" 403"));
        return MonitorServer::frame(line.method, {QStringLiteral("403 Forbidden"), kPlain,
                                                  QByteArrayLiteral("answered for the paired bar's Quillmor apps only")});
    }

    m_log->http(kArrow + said + QLatin1Char(' ')
                + (file ? QStringLiteral("200 (%1 B)").arg(file->data.size()) : QStringLiteral("404")));
    if (line.method != QLatin1String("GET") && line.method != QLatin1String("HEAD"))
        return MonitorServer::frame(line.method, {QStringLiteral("405 Method Not Allowed"), kPlain, {}});
    if (!file)
        return MonitorServer::frame(line.method, {QStringLiteral("404 Not Found"), kPlain, QByteArrayLiteral("not found")});
    return MonitorServer::frame(line.method, {QStringLiteral("200 OK"), file->type, file->data});
}
