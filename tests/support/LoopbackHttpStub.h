#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <QMetaType>

#include <functional>
#include <memory>

class QTcpSocket;
struct TestIdentity;

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port that outside-service clients are
// pointed at in tests. Answers come from a table by path (the query aside); every request
// is counted by its path and kept whole, so a test can read its query and headers.
// An answer can be held back until release(), to test slow services without real waits.
// A route can also queue answers that are used up one request at a time before its table
// answer (a 429, then a 200).
// Given an identity it speaks HTTPS instead (a client trusts that certificate to reach it).
class LoopbackHttpStub : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        bool hold = false;  // keep the connection open, answer nothing until release()
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool endless = false; // after the body, zero bytes without end (no Content-Length)
        // The body goes out `trickle` bytes at a time, `trickleMs` apart (0: all at once).
        qsizetype trickle = 0;
        int trickleMs = 5;
        // The connection is reset after this many bytes of the body (the head announced all
        // of it); negative: the body goes out whole.
        qsizetype cutAt = -1;
        // With cutAt: the connection is closed in order there instead of reset.
        bool closeAtCut = false;
    };

    // One request as it came: the target exactly as sent ("/v1/search?name=a%2Bb") and the
    // head's lines after the request line.
    struct Request {
        QByteArray method;
        QByteArray target;
        QList<QByteArray> headerLines;
        QByteArray body; // as many bytes as Content-Length announced
        QString path() const;
        // The query's items in order, each still percent-encoded as sent.
        QList<std::pair<QByteArray, QByteArray>> queryItems() const;
        // The value of the first header of that name (case-insensitive); empty when none.
        QByteArray header(const QByteArray &name) const;
    };

    // An answer with a JSON body.
    static Answer json(const QByteArray &body, int status = 200) { return {status, "application/json", body, false, {}}; }
    // A gzip-encoded answer ("Content-Encoding: gzip") whose body inflates to `plain`.
    static Answer gzipped(const QByteArray &plain, int status = 200);
    // One that inflates to `inflated` zero bytes, about a thousandth of that on the wire.
    static Answer gzipOfZeros(qsizetype inflated, int status = 200);

    explicit LoopbackHttpStub(QObject *parent = nullptr);
    // HTTPS with `identity`'s certificate and key.
    explicit LoopbackHttpStub(const TestIdentity &identity, QObject *parent = nullptr);
    ~LoopbackHttpStub() override;

    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString &path) const;

    void route(const QString &path, const Answer &answer);
    // Answers `path` from the request itself (a GraphQL stub dispatching on the operation
    // name), in place of its table answer; queued answers still go first.
    void respond(const QString &path, std::function<Answer(const Request &)> responder);
    // Answers the next requests of `path` with `answer`, one each, in the order queued; the
    // table's answer follows once the queue is used up.
    void queue(const QString &path, const Answer &answer);
    int requests(const QString &path) const { return m_counts.value(path); }
    int totalRequests() const { return m_total; }
    const QList<Request> &received() const { return m_received; }
    // Sends the held answers of `path`.
    void release(const QString &path);
    // A port on which nothing listens (connections are refused).
    static quint16 closedPort();

private:
    void adopt(QTcpSocket *socket);
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    void sendBody(QTcpSocket *socket, const Answer &answer, qsizetype from);

    QHash<QString, Answer> m_routes;
    QHash<QString, QList<Answer>> m_queues;
    QHash<QString, std::function<Answer(const Request &)>> m_responders;
    QHash<QString, int> m_counts;
    QHash<QString, QList<std::pair<QPointer<QTcpSocket>, Answer>>> m_held;
    int m_total = 0;
    QList<Request> m_received;
};

Q_DECLARE_METATYPE(LoopbackHttpStub::Answer)
