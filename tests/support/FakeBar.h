#pragma once

#include "support/TestCertificates.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class FakeBarConnection;
class QSslServer;
class QTcpSocket;

// A bar's core service for tests: a real TLS server on 127.0.0.1 and a free port that
// speaks one JSON object per line. It records every line it receives and answers by act
// from a script the test sets up; acts without a script are read and never answered.
//
// Out of the box it accepts the token `token()` (act 100: code 200, any other token 401)
// and shows its approval prompt to a pairing request (act 101: code 200, no token) until
// the test calls approvePairing() or rejectPairing().
class FakeBar : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(FakeBarConnection &connection, const QJsonObject &frame)>;

    enum class Handshake {
        normal,    // TLS 1.2 or later
        tls11Only, // offers TLS 1.1 and nothing else
        stall,     // accepts TCP connections and never answers the handshake
    };

    // `port` 0 takes a free one (tests); a fixed port is for a manual run only.
    explicit FakeBar(const TestIdentity &identity = TestCertificates::barA(), QObject *parent = nullptr, quint16 port = 0);
    ~FakeBar() override;

    quint16 port() const;
    // The line Quillmor answers a push with: act 1000000, code 200, the type and payload.
    static QByteArray pushAnswerLine(const QByteArray &id, const QByteArray &type, const QByteArray &payload = {});
    static QString host() { return QHostAddress(QHostAddress::LocalHost).toString(); }
    const TestIdentity &identity() const { return m_identity; }
    void setHandshake(Handshake mode);
    // A bar that restarted with another certificate: later handshakes show `identity`.
    void setIdentity(const TestIdentity &identity);
    // The bar ends every open connection (a restart, a crash, a dropped network).
    void closeConnections();

    // Script. A handler replaces the one of its act.
    void on(qint64 act, Handler handler);
    // Answers `act` with {"act", "id" of the request, "code": 200} and `fields` on top.
    void answer(qint64 act, const QJsonObject &fields = {}, int delayMs = 0);
    void silence(qint64 act);
    void setToken(const QString &token) { m_token = token; }
    const QString &token() const { return m_token; }
    // Ends the pending pairing on the connection that asked last.
    void approvePairing(const QString &token);
    void rejectPairing(qint64 code, const QString &message);
    // Sends a frame to every open connection.
    void push(const QJsonObject &frame);
    // A push of `type` with an optional payload, as the bar sends them over the link.
    void pushMessage(const QString &id, const QString &type, const QJsonValue &payload = QJsonValue::Undefined);

    // Module properties, served on acts 30200 and 30201 once servePropertyTable() is
    // called: a read answers {"data":{"result": value}}, or code 404 for a property not
    // in the table; a write stores the value and answers code 200.
    void servePropertyTable();
    void setPropertyValue(const QString &serial, qint64 deviceId, qint64 propertyId, const QJsonValue &value);
    std::optional<QJsonValue> propertyValue(const QString &serial, qint64 deviceId, qint64 propertyId) const;

    // What arrived.
    QList<QByteArray> receivedLines() const { return m_lines; }
    QList<QJsonObject> received(qint64 act) const;
    qint64 receivedBytes() const { return m_bytes; }
    int connectionCount() const { return m_connections.size(); }
    int openConnectionCount() const;
    int handshakeFailures() const { return m_handshakeFailures; }
    FakeBarConnection *lastConnection() const;

Q_SIGNALS:
    void lineReceived(const QByteArray &line);

private:
    class Server;
    friend class FakeBarConnection;

    void adopt(QTcpSocket *socket);
    void dispatch(FakeBarConnection &connection, const QByteArray &line);
    void countBytes(qint64 bytes) { m_bytes += bytes; }

    TestIdentity m_identity;
    Handshake m_handshake = Handshake::normal;
    Server *m_server = nullptr;
    QMap<QString, QJsonValue> m_properties; // "serial/device/property"
    QMap<qint64, Handler> m_handlers;
    QString m_token = QStringLiteral("fake-bar-token");
    QList<QPointer<FakeBarConnection>> m_connections;
    QPointer<FakeBarConnection> m_pairingAsker;
    QJsonObject m_pairingRequest;
    QList<QByteArray> m_lines;
    qint64 m_bytes = 0;
    int m_handshakeFailures = 0;
};

// One client's connection to the fake bar, to answer, push or misbehave on.
class FakeBarConnection : public QObject
{
    Q_OBJECT
public:
    FakeBarConnection(FakeBar *bar, QTcpSocket *socket);

    void sendJson(const QJsonObject &frame);
    void sendLine(const QByteArray &line); // adds the line feed
    void sendRaw(const QByteArray &bytes); // exactly these bytes: partial lines, odd endings
    // {"act", "id" of `request`, "code": 200} with `fields` on top, now or after `delayMs`.
    void reply(const QJsonObject &request, const QJsonObject &fields = {}, int delayMs = 0);
    void close();
    bool isOpen() const;
    // The client's port of this connection.
    quint16 peerPort() const;

private:
    void onReadable();

    FakeBar *m_bar;
    QTcpSocket *m_socket;
    QByteArray m_partial;
};
