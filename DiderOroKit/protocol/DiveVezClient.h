#pragma once

#include "foundation/BarIoThread.h"
#include "protocol/DiderOroError.h"
#include "protocol/LineFramer.h"
#include "foundation/OneShot.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QSslCertificate;
class QSslError;
class QSslSocket;
class QTimer;

// One TLS connection to a bar's core service on its control port, carrying one JSON
// object per line in each direction.
//
// The bar's certificate is trusted by its SHA-256 fingerprint alone: the client compares
// it with the pin recorded at pairing during the handshake, and nothing of ours is sent
// before that check has passed. Without a pin (pairing) any certificate is accepted and
// its fingerprint kept for the caller to record.
//
// A client serves one connection. It lives on one thread (the bar I/O thread in the
// application) and every operation runs there; operations fail with DiderOroError unless
// said otherwise. Destroy it only when none of its operations is waiting.
class DiveVezClient : public QObject
{
    Q_OBJECT
public:
    // Longest wait of connect() for the handshake to finish, in seconds.
    static constexpr double connectTimeout = 10;
    // Most bytes kept without a line feed; a peer that sends more is cut off.
    static constexpr qsizetype maxLineBytes = 4'194'304;
    // Largest piece read from the connection at once.
    static constexpr qint64 receiveChunkBytes = 65'536;
    // How long authenticate() waits for the bar's verdict, in seconds.
    static constexpr double authTimeout = 10;

    // How the bar answered one line of a pairing exchange.
    struct PairReply {
        enum class Kind { token, rejected, pending, unrelated };
        Kind kind = Kind::unrelated;
        QString token;                   // token: never empty
        qint64 code = 0;                 // rejected
        std::optional<QString> message;  // rejected: never empty when present

        static PairReply issued(QString token) { return {Kind::token, std::move(token), 0, std::nullopt}; }
        static PairReply rejected(qint64 code, std::optional<QString> message) { return {Kind::rejected, {}, code, std::move(message)}; }
        static PairReply pending() { return {Kind::pending, {}, 0, std::nullopt}; }
        static PairReply unrelated() { return {}; }
        friend bool operator==(const PairReply &, const PairReply &) = default;
    };

    // The deleter of owning pointers to clients: ends the connection, then deletes the
    // client from the event loop, so nothing is deleted under one of its own signals.
    struct CloseLater {
        void operator()(DiveVezClient *client) const;
    };

    // `pinnedCertSHA256`: 64 hexadecimal digits in either case; absent only while pairing.
    DiveVezClient(QString host, std::optional<QString> pinnedCertSHA256, quint16 port, QObject *parent = nullptr);
    ~DiveVezClient() override;

    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }
    const std::optional<QString> &pinnedCertSHA256() const { return m_pin; }

    // Keep-alive probes on the connection, so one whose far end has silently gone is found
    // within about a minute. For the long-lived connection; call before connect().
    void setKeepAlive(bool on) { m_keepAlive = on; }

    // Opens the connection; called once. Fails with certPinMismatch when the bar shows
    // another certificate, tlsFailed (the network's text, or "connect timed out after
    // 10s"), or notConnected when close() comes first.
    QCoro::Task<> connect();
    // Ends the connection and hands every waiting reader no line. Lines already received
    // stay readable. Safe at any time, also more than once and during connect().
    void close();

    // Fingerprint of the last handshake's leaf certificate, 64 upper-case hex digits.
    // Readable from any thread.
    std::optional<QString> presentedCertSHA256() const;
    bool certMismatch() const;

    // Sends {"act", "data", "id"} with a new id and returns the raw reply line carrying
    // that id, or none when none came within `timeout` seconds or the stream ended. Every
    // other line read meanwhile is dropped. An undefined `data` is sent as null. A request
    // about a module's Wi-Fi configuration has its reply masked in the wire log.
    QCoro::Task<std::optional<QByteArray>> request(qint64 act, QJsonValue data, double timeout);
    // Sends the same envelope without reading anything.
    QCoro::Task<> fire(qint64 act, QJsonValue data = QJsonValue());
    // Every line with this act that arrives within `duration` seconds, in order; always
    // waits the whole window unless the stream ends. Never fails.
    QCoro::Task<QList<QByteArray>> collect(qint64 act, double duration);
    // The next line, or none after `timeout` seconds or at the end of the stream.
    QCoro::Task<std::optional<QByteArray>> nextLine(double timeout);
    // Sends a frame built by the caller as one line.
    QCoro::Task<> sendFrame(const QJsonObject &frame);
    // Sends a frame the caller wrote as compact JSON text, without line feed, as it stands
    // but for forward slashes, escaped as frameText() escapes them; for numbers a QJsonValue
    // would round.
    QCoro::Task<> sendFrameText(QByteArray text);
    bool isClosed() const { return m_closed; }

    // Asks the bar for a token under `clientName` and waits up to `approvalWindow` seconds
    // for the user to approve it on the bar. Fails with pairingRejected or pairingTimedOut.
    QCoro::Task<QString> pair(const QString &clientName, double approvalWindow);
    // Presents the token; true when the bar accepted it. Fails only when sending fails.
    QCoro::Task<bool> authenticate(const QString &token);

    static PairReply classifyPairReply(const QByteArray &line);
    // An integer from a decoded JSON value: numbers (fraction cut), booleans, and texts of
    // an optional sign and digits; -1 for anything else, undefined (absent) included.
    static qint64 intOf(const QJsonValue &value);
    // A fresh frame identifier: 32 lower-case hexadecimal digits.
    static QString newIdentifier();
    // The bytes of one frame as sent, without its line feed: compact JSON, keys sorted,
    // every forward slash escaped.
    static QByteArray frameText(const QJsonObject &frame);

private:
    enum class Phase { fresh, connecting, open, failed };

    struct LineWaiter {
        quint64 id = 0;
        OneShot<std::optional<QByteArray>> done;
        QTimer *timer = nullptr;
    };

    // Connection.
    QSslSocket *makeSocket();
    bool verifyLeaf(const QSslCertificate &leaf);
    void onSslErrors(const QList<QSslError> &errors);
    void onEncrypted();
    void onTcpConnected();
    // An error or the end of the connection: fails connect(), or ends the stream.
    void onConnectionEnded(bool abortIfConnecting);
    void finishConnect(std::optional<DiderOroError> outcome, bool abort);
    void dropSocket();

    // Lines.
    void onReadable();
    void ingest(const QByteArray &chunk);
    void drainLines();
    void handleEndOfStream();
    QCoro::Task<std::optional<QByteArray>> readLine(qint64 deadlineMs);
    // Reads until a line is `wanted` (and gives it), the deadline passes or the stream
    // ends. Every line read is consumed, wanted or not.
    QCoro::Task<std::optional<QByteArray>> readUntil(qint64 deadlineMs, std::function<bool(const QByteArray &)> wanted);
    void expireWaiter(quint64 id);
    void wakeAllReaders();
    QCoro::Task<> send(const QJsonObject &frame);
    // Writes one line of frame text (the line feed is added here).
    QCoro::Task<> sendText(QByteArray text);
    void settleSends(const std::optional<QString> &failure);
    // Outside strings JSON has no slash, so escaping every one gives the same text as
    // writers that escape slashes by default.
    static QByteArray escapeSlashes(QByteArray text);
    static QJsonObject envelope(qint64 act, const QJsonValue &data, const QString &id);
    static qint64 deadlineAfter(double seconds);
    static std::optional<QJsonObject> jsonObjectOf(const QByteArray &line);
    static bool concernsWiFiConfig(const QJsonValue &data);
    QString logTextOf(const QByteArray &line) const;

    const QString m_host;
    const quint16 m_port;
    const std::optional<QString> m_pin;

    QSslSocket *m_socket = nullptr; // the connection; none before connect() and after close()
    Phase m_phase = Phase::fresh;
    bool m_closed = false;
    bool m_keepAlive = false;
    bool m_leafVerified = false;
    std::optional<OneShot<std::optional<DiderOroError>>> m_connectOutcome;
    QTimer *m_connectTimer = nullptr;

    LineFramer m_framer;
    std::deque<QByteArray> m_pendingLines;
    std::deque<LineWaiter> m_lineWaiters;
    quint64 m_nextWaiterId = 1;
    std::vector<OneShot<std::optional<QString>>> m_sendWaiters;
    // Ids of requests whose replies carry Wi-Fi secrets, for as long as the connection lives.
    QSet<QString> m_wifiSecretIds;

    // Written during the handshake, read from any thread.
    mutable QMutex m_certLock;
    std::optional<QString> m_presented;
    bool m_mismatch = false;

    // Closes the client when its thread ends, so its waiting operations end too.
    BarIoThread::EndHook m_threadEnd;
};
