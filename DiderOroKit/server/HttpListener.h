#pragma once

#include "server/SocketOwner.h"

#include <QHostAddress>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// The connection machinery the local HTTP servers share: a listener on a thread of its own,
// one request per connection, the request head read in bounded chunks, a fixed life per
// connection, caps on open connections, and a small pool on which the answers are made so
// that an answer waiting on the main thread never holds up the sockets.
class HttpListener
{
public:
    struct Limits {
        qsizetype chunkBytes = 8192;
        qsizetype maxHeadBytes = 65536;
        double lifeSeconds = 15.0;
        // A flood of connections, from one caller or from many, cannot exhaust memory.
        int maxConnections = 512;
        int maxConnectionsPerPeer = 128;
        int answerThreads = 8;
    };

    struct Request {
        QString head; // every byte before the blank line, as UTF-8 with bad sequences replaced
        SocketOwner::Endpoint peer;
        SocketOwner::Endpoint local;
    };

    // Makes the whole answer to one request head; empty bytes close the connection without
    // one. Runs on the answer pool, never on the socket thread.
    using Answerer = std::function<QByteArray(const Request &)>;
    // Told about each connection closed at once because a cap was reached (socket thread).
    using Refused = std::function<void(const QHostAddress &peer)>;

    struct Listening {
        enum class Outcome { Ready, Failed, TimedOut };
        Outcome outcome = Outcome::TimedOut;
        quint16 port = 0;
        QString error; // the system's text when Failed
    };

    HttpListener(const QString &label, QHostAddress address, Limits limits, Answerer answerer, Refused refused);
    ~HttpListener();
    HttpListener(const HttpListener &) = delete;
    HttpListener &operator=(const HttpListener &) = delete;

    // Listens on `port` (0: any free port) and waits at most `waitSeconds` for the socket
    // thread; a listener that is already up is reported as it is.
    Listening listen(quint16 port, double waitSeconds);
    // Stops listening and closes every open connection.
    void close(double waitSeconds);

    bool isListening() const { return m_port.load() != 0; }
    quint16 port() const { return m_port.load(); }

private:
    class Worker;

    bool runOnWorker(std::function<void()> job, double waitSeconds);

    const Limits m_limits;
    const Answerer m_answerer;
    QThreadPool m_pool;
    QThread m_thread;
    Worker *m_worker; // lives on m_thread, deleted when it finishes
    std::atomic<quint16> m_port{0};
};
