/*
 * Runs a loopback TLS server whose accepted sockets each become a FakeBarConnection; each
 * connection cuts its incoming bytes into lines, and dispatch() records every line, emits
 * lineReceived and calls the handler registered for the frame's "act". Handlers live in one map
 * keyed by act, so on(), answer(), silence() and servePropertyTable() replace earlier entries for
 * the same act. A reply echoes the request's act and id with code 200 and the given fields on top.
 * The constructor installs the auth and pairing handlers; the pairing one keeps the asking
 * connection and its request so approvePairing() or rejectPairing() can answer it later.
 */
#include "support/FakeBar.h"

#include "protocol/Proto.h"

#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace {
const QLatin1String kAct("act");
const QLatin1String kCode("code");
const QLatin1String kData("data");
const QLatin1String kId("id");
} // namespace

// Hands out TLS connections, or in the stalling mode plain TCP ones that never answer.
class FakeBar::Server : public QSslServer
{
public:
    using QSslServer::QSslServer;
    // In stall mode the accepted sockets are kept here, children of the server, so they stay open
    // without ever being handed to FakeBar.
    bool stall = false;
    QList<QTcpSocket *> stalled;

protected:
    // Without stall the base class wraps the descriptor in a TLS socket; with it a plain
    // QTcpSocket never sends a byte, so the client's handshake never completes and the socket
    // never reaches nextPendingConnection.
    void incomingConnection(qintptr descriptor) override
    {
        if (!stall) {
            QSslServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        stalled.append(socket);
    }
};

FakeBar::FakeBar(const TestIdentity &identity, QObject *parent, quint16 port)
    : QObject(parent)
    , m_identity(identity)
    , m_server(new Server(this))
{
    // Builds the first TLS configuration from m_identity; without it the server would have no
    // certificate to present.
    setHandshake(Handshake::normal);
    // QSslServer offers a connection only after its handshake, so adopt() sees encrypted sockets
    // only; the loop drains every connection queued at once.
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            adopt(socket);
    });
    // Counts only errors on sockets not yet encrypted, that is failed handshakes such as a client
    // that refuses TLS 1.1.
    QObject::connect(m_server, &QSslServer::errorOccurred, this, [this](QSslSocket *socket, QAbstractSocket::SocketError) {
        if (!socket->isEncrypted())
            ++m_handshakeFailures;
    });
    // Port 0 lets the system choose; port() reports the result.
    if (!m_server->listen(QHostAddress::LocalHost, port))
        qFatal("fake bar: cannot listen on the loopback address");

    on(Proto::actAuth, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        // An empty token never authenticates; with the default token "fake-bar-token" that exact
        // string gets 200 and anything else 401.
        const bool accepted = frame.value(kData).toString() == m_token && !m_token.isEmpty();
        connection.reply(frame, {{kCode, accepted ? 200 : 401}});
    });
    on(Proto::actPair, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        // Only the latest pairing request is kept: a new one replaces the earlier asker, and the
        // QPointer turns null if that connection object is destroyed.
        m_pairingAsker = &connection;
        m_pairingRequest = frame;
        // The first reply carries code 200 and no token; the final answer comes later with the
        // same act and id.
        connection.reply(frame); // the prompt is showing
    });
}

FakeBar::~FakeBar() = default;

quint16 FakeBar::port() const
{
    return m_server->serverPort();
}

void FakeBar::setHandshake(Handshake mode)
{
    m_handshake = mode;
    // Starts from the default configuration each time, so switching back from tls11Only leaves
    // none of its backend options behind.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_identity.certificate);
    config.setPrivateKey(m_identity.key);
    // The server asks for no client certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (mode == Handshake::tls11Only) {
        // OpenSSL refuses TLS 1.1 at its default security level; this server must offer it.
        config.setProtocol(QSsl::AnyProtocol);
        config.setBackendConfigurationOption("MinProtocol", QByteArrayLiteral("TLSv1.1"));
        config.setBackendConfigurationOption("MaxProtocol", QByteArrayLiteral("TLSv1.1"));
        config.setBackendConfigurationOption("CipherString", QByteArrayLiteral("DEFAULT:@SECLEVEL=0"));
    } else {
        config.setProtocol(QSsl::TlsV1_2OrLater);
    }
    m_server->setSslConfiguration(config);
    // Both the configuration and the stall flag affect only handshakes and connections that come
    // later.
    m_server->stall = mode == Handshake::stall;
}

void FakeBar::setIdentity(const TestIdentity &identity)
{
    m_identity = identity;
    // Reapplies the current mode so the new certificate and key reach the server configuration.
    setHandshake(m_handshake);
}

void FakeBar::closeConnections()
{
    // Entries turn null once a connection object is gone; the list is never pruned, so
    // connectionCount() counts every connection ever adopted.
    for (const auto &connection : std::as_const(m_connections)) {
        if (connection)
            connection->close();
    }
}

void FakeBar::on(qint64 act, Handler handler)
{
    // insert replaces any handler already set for this act, including the default auth and pairing
    // ones.
    m_handlers.insert(act, std::move(handler));
}

void FakeBar::answer(qint64 act, const QJsonObject &fields, int delayMs)
{
    // Fields and delay are captured by value, so the handler does not depend on the caller's
    // objects.
    on(act, [fields, delayMs](FakeBarConnection &connection, const QJsonObject &frame) {
        connection.reply(frame, fields, delayMs);
    });
}

void FakeBar::silence(qint64 act)
{
    // An empty handler records the frame and never answers, and it overrides a default handler for
    // that act.
    on(act, [](FakeBarConnection &, const QJsonObject &) {});
}

void FakeBar::approvePairing(const QString &token)
{
    // Does nothing when no request arrived or the asking connection is gone; reusing the stored
    // request gives the answer the prompt's act and id, with code 200 and data {"token": token}.
    if (m_pairingAsker)
        m_pairingAsker->reply(m_pairingRequest, {{kData, QJsonObject{{QStringLiteral("token"), token}}}});
}

void FakeBar::rejectPairing(qint64 code, const QString &message)
{
    // The given code replaces the default 200, alongside a "msg" field.
    if (m_pairingAsker)
        m_pairingAsker->reply(m_pairingRequest, {{kCode, code}, {QStringLiteral("msg"), message}});
}

void FakeBar::push(const QJsonObject &frame)
{
    // Connections that are closed or destroyed are skipped.
    for (const auto &connection : std::as_const(m_connections)) {
        if (connection && connection->isOpen())
            connection->sendJson(frame);
    }
}

void FakeBar::pushMessage(const QString &id, const QString &type, const QJsonValue &payload)
{
    QJsonObject data{{QStringLiteral("type"), type}};
    // An undefined payload leaves the key out: pushMessage("7", "ping") sends act actPushMessage,
    // id "7" and data {"type":"ping"}.
    if (!payload.isUndefined())
        data.insert(QStringLiteral("payload"), payload);
    push({{kAct, Proto::actPushMessage}, {kId, id}, {kData, data}});
}

namespace {
QString propertyKey(const QString &serial, qint64 deviceId, qint64 propertyId)
{
    // Serial 'SN1', device 2 and property 3 give the key "SN1/2/3".
    return QStringLiteral("%1/%2/%3").arg(serial, QString::number(deviceId), QString::number(propertyId));
}
} // namespace

void FakeBar::servePropertyTable()
{
    // Replaces any handlers already set for reads and writes.
    on(Proto::actReadProp, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(kData).toObject();
        const std::optional<QJsonValue> value = propertyValue(data.value(QLatin1String("serialNo")).toString(),
                                                              data.value(QLatin1String("deviceId")).toInteger(),
                                                              data.value(QLatin1String("propertyId")).toInteger());
        // A key not in the table gives 404; a stored value, even null, counts as present.
        if (value)
            connection.reply(frame, {{kData, QJsonObject{{QStringLiteral("result"), *value}}}});
        else
            connection.reply(frame, {{kCode, 404}});
    });
    on(Proto::actWriteProp, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(kData).toObject();
        setPropertyValue(data.value(QLatin1String("serialNo")).toString(), data.value(QLatin1String("deviceId")).toInteger(),
                         data.value(QLatin1String("propertyId")).toInteger(), data.value(QLatin1String("value")));
        // Answers code 200 with no further fields.
        connection.reply(frame);
    });
}

void FakeBar::setPropertyValue(const QString &serial, qint64 deviceId, qint64 propertyId, const QJsonValue &value)
{
    m_properties.insert(propertyKey(serial, deviceId, propertyId), value);
}

std::optional<QJsonValue> FakeBar::propertyValue(const QString &serial, qint64 deviceId, qint64 propertyId) const
{
    const auto it = m_properties.constFind(propertyKey(serial, deviceId, propertyId));
    return it == m_properties.constEnd() ? std::nullopt : std::optional<QJsonValue>(*it);
}

QList<QJsonObject> FakeBar::received(qint64 act) const
{
    QList<QJsonObject> frames;
    // Every recorded line is parsed again on each call; a line that is not a JSON object has no
    // act, reads as -1 and matches no act other than -1.
    for (const QByteArray &line : m_lines) {
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        if (frame.value(kAct).toInteger(-1) == act)
            frames.append(frame);
    }
    return frames;
}

int FakeBar::openConnectionCount() const
{
    // Counts only connections that still exist and are connected.
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                             [](const QPointer<FakeBarConnection> &connection) { return connection && connection->isOpen(); }));
}

FakeBarConnection *FakeBar::lastConnection() const
{
    // Null when nothing was adopted or the newest connection object has been destroyed.
    return m_connections.isEmpty() ? nullptr : m_connections.constLast().data();
}

void FakeBar::adopt(QTcpSocket *socket)
{
    // The connection is a child of the bar and takes the socket as its own child.
    auto *connection = new FakeBarConnection(this, socket);
    m_connections.append(connection);
}

void FakeBar::dispatch(FakeBarConnection &connection, const QByteArray &line)
{
    // The line is recorded and signalled before any handler runs, even for acts with no handler,
    // so listeners see a request before its reply is written.
    m_lines.append(line);
    Q_EMIT lineReceived(line);
    const QJsonObject frame = QJsonDocument::fromJson(line).object();
    // A line that is not JSON, or has no act, looks up -1.
    const auto handler = m_handlers.constFind(frame.value(kAct).toInteger(-1));
    if (handler != m_handlers.constEnd())
        (*handler)(connection, frame);
}

FakeBarConnection::FakeBarConnection(FakeBar *bar, QTcpSocket *socket)
    : QObject(bar)
    , m_bar(bar)
    , m_socket(socket)
{
    // Reparenting makes the socket live and die with this connection rather than with the server.
    socket->setParent(this);
    QObject::connect(socket, &QTcpSocket::readyRead, this, &FakeBarConnection::onReadable);
    // Bytes that came with the handshake are already waiting.
    QTimer::singleShot(0, this, &FakeBarConnection::onReadable);
}

void FakeBarConnection::onReadable()
{
    const QByteArray bytes = m_socket->readAll();
    // Counts raw bytes before framing, line feeds and carriage returns included.
    m_bar->countBytes(bytes.size());
    m_partial.append(bytes);
    qsizetype newline;
    // One read may hold several lines; an unterminated tail waits in m_partial, so "a\nb"
    // dispatches "a" and keeps "b" for the next read.
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        QByteArray line = m_partial.left(newline);
        m_partial.remove(0, newline + 1);
        // Removes every carriage return in the line, not just a trailing one, so CRLF endings
        // work; lines left empty are not dispatched.
        line.replace("\r", "");
        if (!line.isEmpty())
            m_bar->dispatch(*this, line);
    }
}

void FakeBarConnection::sendJson(const QJsonObject &frame)
{
    // Compact output keeps the whole frame on one line, as the line framing needs.
    sendLine(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void FakeBarConnection::sendLine(const QByteArray &line)
{
    sendRaw(line + '\n');
}

void FakeBarConnection::sendRaw(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void FakeBarConnection::reply(const QJsonObject &request, const QJsonObject &fields, int delayMs)
{
    // Defaults go in first and fields overwrite them, so fields {"code":401} give code 401 with
    // the request's act and id.
    QJsonObject answer{{kAct, request.value(kAct)}, {kId, request.value(kId)}, {kCode, 200}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        answer.insert(it.key(), it.value());
    if (delayMs <= 0) {
        sendJson(answer);
        return;
    }
    // The timer is tied to this connection, so it is dropped if the connection is destroyed; a
    // connection that is no longer connected sends nothing.
    QTimer::singleShot(delayMs, this, [this, answer] {
        if (isOpen())
            sendJson(answer);
    });
}

void FakeBarConnection::close()
{
    // disconnectFromHost closes only after pending writes have gone out.
    m_socket->disconnectFromHost();
}

quint16 FakeBarConnection::peerPort() const
{
    return m_socket->peerPort();
}

bool FakeBarConnection::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray FakeBar::pushAnswerLine(const QByteArray &id, const QByteArray &type, const QByteArray &payload)
{
    // Builds the bytes by hand with keys in alphabetical order; payload is inserted as raw JSON,
    // and id and type go in between quotes unescaped, so id "5" and type "ok" give
    // {"act":1000000,"code":200,"data":{"type":"ok"},"id":"5"}.
    const QByteArray data = payload.isEmpty() ? "{\"type\":\"" + type + "\"}"
                                              : "{\"payload\":" + payload + ",\"type\":\"" + type + "\"}";
    return "{\"act\":1000000,\"code\":200,\"data\":" + data + ",\"id\":\"" + id + "\"}";
}
