#include "support/LoopbackWebSocketStub.h"

#include "support/TestCertificates.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

LoopbackWebSocketStub::LoopbackWebSocketStub(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("stub"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &LoopbackWebSocketStub::adopt);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackWebSocketStub::LoopbackWebSocketStub(const TestIdentity &identity, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("stub"), QWebSocketServer::SecureMode))
    , m_secure(true)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &LoopbackWebSocketStub::adopt);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackWebSocketStub::~LoopbackWebSocketStub()
{
    for (const QPointer<QWebSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
    m_server->close();
}

quint16 LoopbackWebSocketStub::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackWebSocketStub::url(const QString &path) const
{
    return QUrl((m_secure ? QStringLiteral("wss://127.0.0.1:") : QStringLiteral("ws://127.0.0.1:")) + QString::number(port()) + path);
}

void LoopbackWebSocketStub::adopt()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // The stub takes whatever a test sends it; the client's own limits are under test.
        socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
        const int index = int(m_sockets.size());
        m_sockets.append(socket);
        m_paths.append(socket->requestUrl().path());
        auto first = std::make_shared<bool>(true);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index, first](const QString &text) {
            if (!std::exchange(*first, false))
                return;
            m_subscriptions.append(text.toUtf8());
            Q_EMIT subscribed(index);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, index] { Q_EMIT disconnected(index); });
    }
}

bool LoopbackWebSocketStub::isOpen() const
{
    return !m_sockets.isEmpty() && m_sockets.last() && m_sockets.last()->state() == QAbstractSocket::ConnectedState;
}

void LoopbackWebSocketStub::send(const QByteArray &text)
{
    if (isOpen())
        m_sockets.last()->sendTextMessage(QString::fromUtf8(text));
}

void LoopbackWebSocketStub::sendBinary(const QByteArray &bytes)
{
    if (isOpen())
        m_sockets.last()->sendBinaryMessage(bytes);
}

void LoopbackWebSocketStub::sendSpaced(const QList<QByteArray> &texts, int spacingMs)
{
    if (spacingMs <= 0) {
        for (const QByteArray &text : texts)
            send(text);
        return;
    }
    const QPointer<QWebSocket> socket = m_sockets.isEmpty() ? nullptr : m_sockets.last();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QTimer::singleShot(int(i) * spacingMs, this, [socket, text = texts.at(i)] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->sendTextMessage(QString::fromUtf8(text));
        });
    }
}

void LoopbackWebSocketStub::close(int code, const QString &reason)
{
    if (isOpen())
        m_sockets.last()->close(QWebSocketProtocol::CloseCode(code), reason);
}
