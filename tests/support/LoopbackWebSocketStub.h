#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QWebSocket;
class QWebSocketServer;
struct TestIdentity;

// A web-socket server on 127.0.0.1 and a free port that stream clients are pointed at in
// tests: ws, or wss with a test identity. It keeps the path and the first text message
// (the subscription) of every connection, and a test scripts what the newest connection
// gets: messages of its own, a silence, a close with a code and a reason.
class LoopbackWebSocketStub : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackWebSocketStub(QObject *parent = nullptr);
    // wss with `identity`'s certificate and key.
    explicit LoopbackWebSocketStub(const TestIdentity &identity, QObject *parent = nullptr);
    ~LoopbackWebSocketStub() override;

    quint16 port() const;
    // "ws://127.0.0.1:<port><path>" (wss with an identity).
    QUrl url(const QString &path = QStringLiteral("/v0/stream")) const;

    // Connections accepted so far, and the paths they asked for.
    int connections() const { return int(m_paths.size()); }
    const QList<QString> &paths() const { return m_paths; }
    // The first text message of each connection that sent one, in order.
    const QList<QByteArray> &subscriptions() const { return m_subscriptions; }
    // The newest connection is open.
    bool isOpen() const;

    // To the newest connection: one text message, one binary message, several text
    // messages `spacingMs` apart (0: all at once).
    void send(const QByteArray &text);
    void sendBinary(const QByteArray &bytes);
    void sendSpaced(const QList<QByteArray> &texts, int spacingMs);
    // Closes the newest connection with a close frame.
    void close(int code, const QString &reason = QString());

Q_SIGNALS:
    // Connection `index` (from 0) sent its first text message.
    void subscribed(int index);
    // Connection `index` ended.
    void disconnected(int index);

private:
    void adopt();

    std::unique_ptr<QWebSocketServer> m_server;
    bool m_secure = false;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QString> m_paths;
    QList<QByteArray> m_subscriptions;
};
