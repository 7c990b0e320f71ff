#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port that outside-service clients are
// pointed at in tests. Answers come from a table by path; every request is counted.
// An answer can be held back until release(), to test slow services without real waits.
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
    };

    explicit LoopbackHttpStub(QObject *parent = nullptr);
    ~LoopbackHttpStub() override;

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const;

    void route(const QString &path, const Answer &answer);
    int requests(const QString &path) const { return m_counts.value(path); }
    int totalRequests() const { return m_total; }
    // Sends the held answers of `path`.
    void release(const QString &path);
    // A port on which nothing listens (connections are refused).
    static quint16 closedPort();

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QHash<QString, Answer> m_routes;
    QHash<QString, int> m_counts;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
    int m_total = 0;
};
