/*
 * Accepts loopback TCP connections and gives each socket its own buffer; each read waits for the
 * blank line that ends the headers, parses the request line and headers, then waits for
 * Content-Length body bytes. The whole request is recorded and signalled, then answered from the
 * queue, the responder or the set reply, and the connection is closed.
 */
#include "support/FakeBarUploads.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {
// Largest request the endpoint takes; more is answered 413.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    case 411: return QByteArrayLiteral("Length Required");
    case 413: return QByteArrayLiteral("Content Too Large");
    case 500: return QByteArrayLiteral("Internal Server Error");
    default: return QByteArrayLiteral("Status");
    }
}

// Each answer states Connection: close and ends the connection; the socket is then deleted through
// the disconnected hook set in serve().
void answer(QTcpSocket *socket, int status, const QByteArray &body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n"
                  "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
} // namespace

FakeBarUploads::FakeBarUploads(quint16 port, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        qFatal("fake bar uploads: cannot listen on the loopback address");
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

quint16 FakeBarUploads::port() const
{
    return m_server->serverPort();
}

void FakeBarUploads::setReply(int status, const QByteArray &body)
{
    m_status = status;
    m_body = body;
}

void FakeBarUploads::queueReplies(const QList<Reply> &replies)
{
    m_queued += replies;
}

void FakeBarUploads::serve(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The lambda shares ownership of the buffer, so it lives as long as that connection to the
    // socket.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // The limit counts the whole buffer, headers included, and is checked before any parsing.
        if (buffer->size() > kMaxRequestBytes) {
            answer(socket, 413, {});
            return;
        }
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        // "POST /upload?x=1 HTTP/1.1" splits into three parts; any other count is answered 400.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        if (start.size() != 3) {
            answer(socket, 400, {});
            return;
        }
        Request request;
        request.method = start.at(0);
        request.target = start.at(1);
        // Starts at 1 to skip the request line; lines with no colon, or one at the start, are
        // ignored, and a repeated header keeps its last value.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        bool ok = false;
        // A missing header means an empty body; a value such as "abc" fails to parse and is
        // answered 411.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
        if (!ok || length < 0) {
            answer(socket, 411, {});
            return;
        }
        // 4 is the length of "\r\n\r\n": with headerEnd 100 and length 10 the buffer needs at
        // least 114 bytes.
        if (buffer->size() - headerEnd - 4 < length)
            return; // more body to come
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        // Drops this object's readyRead handler so later bytes are ignored; the deleteLater hook
        // stays, as its receiver is the socket.
        socket->disconnect(this);
        m_requests.append(request);
        Q_EMIT requestReceived();
        // A silent endpoint leaves the socket open and unanswered.
        if (m_silent)
            return;
        Reply reply{m_status, m_body};
        // A queued reply goes first, then the responder, then the set status and body.
        if (!m_queued.isEmpty())
            reply = m_queued.takeFirst();
        else if (m_responder)
            reply = m_responder(request);
        answer(socket, reply.status, reply.body);
    });
}
