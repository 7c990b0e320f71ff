#include "support/LoopbackHttpStub.h"

#include "support/TestCertificates.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

LoopbackHttpStub::Answer LoopbackHttpStub::gzipped(const QByteArray &plain, int status)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip member rather than a zlib stream.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    Answer answer{status, "application/json", out, false, {}};
    answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
    return answer;
}

LoopbackHttpStub::Answer LoopbackHttpStub::gzipOfZeros(qsizetype inflated, int status)
{
    return gzipped(QByteArray(inflated, '\0'), status);
}

LoopbackHttpStub::LoopbackHttpStub(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QTcpServer>())
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("LoopbackHttpStub: cannot listen on 127.0.0.1");
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            adopt(socket);
    });
}

LoopbackHttpStub::LoopbackHttpStub(const TestIdentity &identity, QObject *parent)
    : QObject(parent)
    , m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            adopt(socket);
    });
    m_server = std::move(server);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("LoopbackHttpStub: cannot listen on 127.0.0.1");
}

void LoopbackHttpStub::adopt(QTcpSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        serve(socket);
}

LoopbackHttpStub::~LoopbackHttpStub() = default;

QUrl LoopbackHttpStub::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()).arg(path));
}

void LoopbackHttpStub::route(const QString &path, const Answer &answer)
{
    m_routes.insert(path, answer);
}

void LoopbackHttpStub::respond(const QString &path, std::function<Answer(const Request &)> responder)
{
    m_responders.insert(path, std::move(responder));
}

void LoopbackHttpStub::queue(const QString &path, const Answer &answer)
{
    m_queues[path].append(answer);
}

void LoopbackHttpStub::serve(QTcpSocket *socket)
{
    if (socket->property("served").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (head.size() > kMaxHead) {
        socket->abort();
        return;
    }
    socket->setProperty("head", head);
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request{requestLine.value(0), requestLine.value(1), {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i)
        request.headerLines.append(lines.at(i).trimmed());
    // The whole body first, as far as the head announced one.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (head.size() - (headEnd + 4) < length)
        return;
    request.body = head.mid(headEnd + 4, length);
    socket->setProperty("served", true);
    const QString path = request.path();
    m_received.append(request);
    ++m_total;
    ++m_counts[path];

    QList<Answer> &queued = m_queues[path];
    const auto responder = m_responders.constFind(path);
    const Answer found = !queued.isEmpty()                  ? queued.takeFirst()
                         : responder != m_responders.cend() ? (*responder)(request)
                                                            : m_routes.value(path, Answer{404, "text/plain", "no such route"});
    if (found.hold) {
        m_held[path].append({socket, found});
        return;
    }
    answer(socket, found);
}

void LoopbackHttpStub::answer(QTcpSocket *socket, const Answer &a)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    response += "Content-Type: " + a.contentType + "\r\n";
    if (!a.endless)
        response += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    for (const auto &[name, value] : a.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n";
    socket->write(response);
    if (a.trickle > 0 || a.cutAt >= 0) {
        sendBody(socket, a, 0);
        return;
    }
    socket->write(a.body);
    if (!a.endless) {
        socket->disconnectFromHost();
        return;
    }
    // More whenever the last piece has gone out, until the client hangs up.
    const QPointer<QTcpSocket> guarded(socket);
    const auto more = [guarded] {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState && guarded->bytesToWrite() < 256 * 1024)
            guarded->write(QByteArray(64 * 1024, '\0'));
    };
    // Queued: a write may report itself at once, and the stub must not recurse.
    connect(socket, &QTcpSocket::bytesWritten, socket, more, Qt::QueuedConnection);
    if (auto *secure = qobject_cast<QSslSocket *>(socket))
        connect(secure, &QSslSocket::encryptedBytesWritten, socket, more, Qt::QueuedConnection);
    more();
}

void LoopbackHttpStub::sendBody(QTcpSocket *socket, const Answer &a, qsizetype from)
{
    const qsizetype end = a.cutAt >= 0 ? std::min(a.cutAt, a.body.size()) : a.body.size();
    const qsizetype piece = a.trickle > 0 ? std::min(a.trickle, end - from) : end - from;
    socket->write(a.body.mid(from, piece));
    from += piece;
    if (from < end) {
        const QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(a.trickleMs, this, [this, guarded, a, from] {
            if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
                sendBody(guarded, a, from);
        });
        return;
    }
    if (a.cutAt >= 0) {
        // What was written goes out first; then the connection ends short of the length the
        // head announced.
        socket->flush();
        const QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(a.trickleMs, this, [guarded, quietly = a.closeAtCut] {
            if (guarded && quietly)
                guarded->disconnectFromHost();
            else if (guarded)
                guarded->abort();
        });
        return;
    }
    socket->disconnectFromHost();
}

QString LoopbackHttpStub::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return QString::fromLatin1(query < 0 ? target : target.left(query));
}

QList<std::pair<QByteArray, QByteArray>> LoopbackHttpStub::Request::queryItems() const
{
    QList<std::pair<QByteArray, QByteArray>> items;
    const qsizetype query = target.indexOf('?');
    if (query < 0)
        return items;
    for (const QByteArray &item : target.mid(query + 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        items.append(equals < 0 ? std::pair(item, QByteArray()) : std::pair(item.left(equals), item.mid(equals + 1)));
    }
    return items;
}

QByteArray LoopbackHttpStub::Request::header(const QByteArray &name) const
{
    for (const QByteArray &line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void LoopbackHttpStub::release(const QString &path)
{
    const auto held = m_held.take(path);
    for (auto [socket, a] : held) {
        a.hold = false;
        if (socket)
            answer(socket, a);
    }
}

quint16 LoopbackHttpStub::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
