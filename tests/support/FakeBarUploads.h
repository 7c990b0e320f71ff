#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A bar's plain-HTTP upload endpoint for tests, on 127.0.0.1 and a free port (or the one
// given). It reads each request whole (headers and a Content-Length body), records it and
// answers with the next queued reply, else the status and body the test set (200 and
// {"code":200} by default), then closes. A silent endpoint reads and never answers.
class FakeBarUploads : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                  // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
    };

    // Makes the reply to one request from what it carries.
    using Responder = std::function<Reply(const Request &request)>;

    explicit FakeBarUploads(quint16 port = 0, QObject *parent = nullptr);

    quint16 port() const;
    void setReply(int status, const QByteArray &body);
    // Replies for the next requests, in order; the set reply serves the rest.
    void queueReplies(const QList<Reply> &replies);
    // Replies made per request, in place of the set reply (queued replies still go first).
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void setSilent(bool silent) { m_silent = silent; }
    QList<Request> requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived();

private:
    void serve(QTcpSocket *socket);

    QTcpServer *m_server;
    int m_status = 200;
    QByteArray m_body = QByteArrayLiteral("{\"code\":200}");
    QList<Reply> m_queued;
    Responder m_responder;
    bool m_silent = false;
    QList<Request> m_requests;
};
