#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// A bar's plain-HTTP upload endpoint for tests, on 127.0.0.1 and a free port. It reads
// each request whole (headers and a Content-Length body), records it and answers with the
// status and body the test set (200 and {"code":200} by default), then closes.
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

    explicit FakeBarUploads(QObject *parent = nullptr);

    quint16 port() const;
    void setReply(int status, const QByteArray &body);
    QList<Request> requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived();

private:
    void serve(QTcpSocket *socket);

    QTcpServer *m_server;
    int m_status = 200;
    QByteArray m_body = QByteArrayLiteral("{\"code\":200}");
    QList<Request> m_requests;
};
