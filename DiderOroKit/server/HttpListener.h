#pragma once

#include "server/SocketOwner.h"

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ListenerLoop;
struct ListenerShared;

// The connection machinery the local HTTP servers share: socket loops of their own on one
// port (one per core), one request per connection, the request head read in bounded chunks,
// a fixed life per connection, caps on open connections, and a small pool on which the
// answers that may wait are made, so that an answer waiting on the main thread never holds
// up the sockets. An answer that needs no waiting is made on the socket loop itself.
class HttpListener
{
public:
    struct Limits {
        qsizetype chunkBytes = 8192;
        qsizetype maxHeadBytes = 65536;
        double lifeSeconds = 15.0;
        // A flood of connections, from one caller or from many, cannot exhaust memory or
        // descriptors. Every loopback caller counts as one peer.
        int maxConnections = 512;
        int maxConnectionsPerPeer = 128;
        // Slots of the total that only a reserved peer (the admitted bar) may take, so that
        // other callers cannot lock it out.
        int reservedConnections = 32;
        int answerThreads = 8;
        // Socket loops; 0: one per core.
        int loops = 0;
        // How long accepting rests when the process is out of descriptors.
        double acceptPauseSeconds = 0.1;
    };

    struct Request {
        QString head; // every byte before the blank line, as UTF-8 with bad sequences replaced
        SocketOwner::Endpoint peer;
        SocketOwner::Endpoint local;
        bool loopbackIsOurs = false; // a loopback caller whose socket is our own user's
    };

    // Where an answer is being made: on the socket loop, where nothing may wait, or on the
    // answer pool.
    enum class Answering { AtOnce, MayWait };
    // Makes the whole answer to one request head; empty bytes close the connection without
    // one. Asked first on the socket loop (AtOnce): nothing there sends the request on to the
    // answer pool, where it is asked again (MayWait) and must answer.
    using Answerer = std::function<std::optional<QByteArray>(const Request &, Answering)>;
    // Whether a loopback caller's socket (its end, our end) is our own user's; asked once, at
    // accept, on a socket loop.
    using OwnerCheck = std::function<bool(const SocketOwner::Endpoint &peer, const SocketOwner::Endpoint &local)>;
    // Why a connection was closed at accept, without an answer.
    enum class Refusal { TooManyConnections, AnotherUser };
    // Told about each connection closed at accept (on a socket loop).
    using Refused = std::function<void(const QHostAddress &peer, Refusal why)>;

    struct Listening {
        quint16 port = 0;
        QString error; // the system's text when listening failed
        bool ok() const { return port != 0; }
    };

    HttpListener(const QString &label, QHostAddress address, Limits limits, Answerer answerer, Refused refused,
                 OwnerCheck ownerCheck);
    ~HttpListener();
    HttpListener(const HttpListener &) = delete;
    HttpListener &operator=(const HttpListener &) = delete;

    // Listens on `port` (0: any free port); a listener that is already up is reported as it
    // is.
    Listening listen(quint16 port);
    // Stops listening and closes every open connection.
    void close();

    // Callers that may take the reserved slots (numeric addresses, IPv4 as dotted text).
    void setReservedPeers(QSet<QString> peers);

    // Raises this process's soft limit of open descriptors to its hard limit (once).
    static void raiseDescriptorLimit();
    // The soft limit of open descriptors now.
    static qint64 descriptorLimit();
    // Whether a new connection fits: under the total cap, under its peer's cap, and outside
    // the reserved slots unless it comes from a reserved peer.
    static bool hasRoom(const Limits &limits, int open, int fromPeer, bool reservedPeer);
    // `limits` with the connection caps held well below the descriptor limit.
    static Limits fitted(Limits limits, qint64 descriptors);

    bool isListening() const { return m_port.load() != 0; }
    quint16 port() const { return m_port.load(); }

private:
    const QString m_label;
    const QHostAddress m_address;
    QThreadPool m_pool;
    std::shared_ptr<ListenerShared> m_shared;
    std::mutex m_control; // listen and close, one at a time
    std::vector<std::unique_ptr<ListenerLoop>> m_loops;
    std::atomic<quint16> m_port{0};
};
