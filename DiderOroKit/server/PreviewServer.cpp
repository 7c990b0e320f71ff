/*
 * Serves in-memory files by name through a LocalHttpServer whose answer hook is respond. publish
 * and unpublish change a name-to-file map under m_lock. respond takes the matching file and the
 * allowed peers out under that lock, admits the caller with MonitorServer's checks, frames the
 * answer and logs one line per request. start binds port 0, so the system picks the port, and url
 * builds addresses from it.
 */
#include "server/PreviewServer.h"

#include "server/LocalIP.h"
#include "server/MonitorServer.h"
#include "server/PercentDecoding.h"
#include "foundation/WireLog.h"

namespace {
const QString kPreviewPlainType = QStringLiteral("text/plain");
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

namespace {
// A picture now and then: one socket loop is plenty.
PreviewServer::Options withOneLoop(PreviewServer::Options options)
{
    // A loop count of zero is raised to one; any other count is kept.
    if (options.limits.loops == 0)
        options.limits.loops = 1;
    return options;
}
} // namespace

PreviewServer::PreviewServer(Options options)
    : m_http(QStringLiteral("preview server"), QStringLiteral("preview server"), withOneLoop(std::move(options)), MonitorServer::requestTimeout,
             // Published files are in memory: every answer is made at once.
             [this](const HttpListener::Request &request, HttpListener::Answering) { return respond(request); })
{
}

PreviewServer::~PreviewServer() = default;

PreviewServer::Started PreviewServer::start()
{
    QMutexLocker lock(&m_lock);
    // Port 0 makes the system pick a free port. Holding the lock keeps publish and the peer setter
    // waiting until start returns.
    return m_http.start(0);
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
    // The reserved peers are set before the move, which leaves peers empty.
    m_http.setReservedPeers(peers);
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
    return m_http.port();
}

QByteArray PreviewServer::respond(const HttpListener::Request &request)
{
    // An answer from misdirected is returned before any other check or log line.
    if (std::optional<QByteArray> refused = m_http.misdirected(request))
        return *refused;
    const MonitorServer::RequestLine line = MonitorServer::requestLine(request.head);
    const QString said = line.method + QLatin1Char(' ') + line.target;
    qsizetype slashes = 0;
    // All leading slashes are skipped, so "//a.png" and "/a.png" both name "a.png".
    while (slashes < line.target.size() && line.target.at(slashes) == QLatin1Char('/'))
        ++slashes;
    // A target that does not decode becomes the empty name, which is looked up like any other.
    const QString name = PercentDecoding::decode(QStringView(line.target).mid(slashes)).value_or(QString());

    std::optional<File> file;
    QSet<QString> peers;
    {
        // The file and the peers are taken out under the lock so the checks and framing below run
        // without holding it.
        QMutexLocker lock(&m_lock);
        peers = m_allowedPeers;
        const auto it = m_files.constFind(name);
        if (it != m_files.constEnd())
            file = *it;
    }
    const std::optional<QString> peer = MonitorServer::peerAddress(request.peer.address);
    // Our-user ownership is asked only for loopback peers. Refusals go through logRefusal rather
    // than the plain log line.
    if (!MonitorServer::callerIsAdmitted(peer, peers, [&] { return LocalHttpServer::callerIsOurs(request); })) {
        m_http.logRefusal(request, m_http.requestLine(said + QStringLiteral(" 403")));
        return MonitorServer::frame(line.method, {QStringLiteral("403 Forbidden"), kPreviewPlainType,
                                                  QByteArrayLiteral("answered for the paired bar's Quillmor apps only")});
    }

    // The line says what was sent.
    MonitorServer::Response response;
    QString status;
    // The method is checked first, so a POST to a published name gets 405, not the file. HEAD gets
    // the file's head with no body.
    if (line.method != QLatin1String("GET") && line.method != QLatin1String("HEAD")) {
        response = {QStringLiteral("405 Method Not Allowed"), kPreviewPlainType, {}};
        status = QStringLiteral("405");
    } else if (!file) {
        response = {QStringLiteral("404 Not Found"), kPreviewPlainType, QByteArrayLiteral("not found")};
        status = QStringLiteral("404");
    } else {
        response = {QStringLiteral("200 OK"), file->type, file->data};
        // A 2048-byte file logs "GET /a.png 200 (2048 B)".
        status = QStringLiteral("200 (%1 B)").arg(file->data.size());
    }
    m_http.log().http(m_http.requestLine(said + QLatin1Char(' ') + status));
    return MonitorServer::frame(line.method, response);
}
