#include "server/HttpListener.h"
#include "foundation/KitLogging.h"

#include "foundation/Timing.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <sys/resource.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kListenBacklog = 256;
// Chunks read per wake-up, so one busy caller cannot keep the others waiting.
constexpr int kChunksPerWake = 16;
const QByteArray kBlankLine = QByteArrayLiteral("\r\n\r\n");

SocketOwner::Endpoint endpointOf(const sockaddr_storage &storage)
{
    SocketOwner::Endpoint endpoint;
    const auto *address = reinterpret_cast<const sockaddr *>(&storage);
    if (storage.ss_family == AF_INET) {
        endpoint.address = QHostAddress(address);
        endpoint.port = ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        endpoint.address = QHostAddress(address);
        endpoint.port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    }
    return endpoint;
}

// One caller, however its address is written (IPv4-mapped or plain).
QString listenerPeerText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool listenerPeerIsLoopback(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).isLoopback() : address.isLoopback();
}

// Every local account reaches us from some 127.x address: they share one budget, so one of
// them cannot take all the slots by spreading its connections over addresses.
const QString kLoopbackPeer = QStringLiteral("loopback");

// Descriptors left for the rest of the process (files, the bar link, child processes).
constexpr qint64 kDescriptorsKeptFree = 64;
// Seconds between two log lines about running out of descriptors.
constexpr double kOutOfDescriptorsLogSeconds = 60.0;

// Hands accepted descriptors to the worker instead of wrapping them in QTcpSockets.
class Acceptor : public QTcpServer
{
public:
    Acceptor(std::function<void(qintptr)> onIncoming, QObject *parent)
        : QTcpServer(parent)
        , m_onIncoming(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};
} // namespace

// Everything that touches a socket; lives on the listener's thread only.
class HttpListener::Worker : public QObject
{
public:
    Worker(QHostAddress address, Limits limits, Refused refused, OwnerCheck ownerCheck, std::atomic<quint16> *port)
        : m_address(std::move(address))
        , m_limits(limits)
        , m_refused(std::move(refused))
        , m_ownerCheck(std::move(ownerCheck))
        , m_port(port)
        , m_chunk(limits.chunkBytes, Qt::Uninitialized)
    {
    }

    ~Worker() override { closeAll(); }

    // Set before the thread starts; called on this thread with each complete head.
    std::function<void(quint64, Request)> dispatch;

    void setReservedPeers(QSet<QString> peers)
    {
        QMutexLocker lock(&m_reservedLock);
        m_reservedPeers = std::move(peers);
    }

    Listening listen(quint16 port)
    {
        Listening result;
        if (m_acceptor && m_acceptor->isListening()) {
            result.outcome = Listening::Outcome::Ready;
            result.port = m_acceptor->serverPort();
            return result;
        }
        auto acceptor = std::make_unique<Acceptor>([this](qintptr descriptor) { accept(int(descriptor)); }, this);
        acceptor->setListenBacklogSize(kListenBacklog);
        // Out of descriptors, accept fails at once for as long as the connection waits; rest
        // a moment instead of trying again and again (or never again).
        connect(acceptor.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { restAccepting(); });
        if (!acceptor->listen(m_address, port)) {
            result.outcome = Listening::Outcome::Failed;
            result.error = acceptor->errorString();
            return result;
        }
        m_acceptor = acceptor.release();
        result.outcome = Listening::Outcome::Ready;
        result.port = m_acceptor->serverPort();
        m_port->store(result.port);
        return result;
    }

    void closeAll()
    {
        if (m_acceptor) {
            m_acceptor->close();
            m_acceptor->deleteLater();
            m_acceptor = nullptr;
        }
        m_port->store(0);
        m_acceptResting = false;
        while (!m_connections.empty())
            finish(m_connections.begin()->first);
    }

    // The answer for connection `id`; empty bytes close it without one.
    void send(quint64 id, QByteArray bytes)
    {
        Connection *c = find(id);
        if (!c)
            return; // closed meanwhile, by its life or by close()
        if (bytes.isEmpty()) {
            finish(id);
            return;
        }
        c->out = std::move(bytes);
        flush(id);
    }

private:
    struct Connection {
        int fd = -1;
        QString peerKey;
        SocketOwner::Endpoint peer;
        SocketOwner::Endpoint local;
        bool loopbackIsOurs = false;
        QByteArray buffer;
        bool headDone = false;
        QByteArray out;
        qsizetype sent = 0;
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr;
        QTimer *life = nullptr;
    };

    Connection *find(quint64 id)
    {
        const auto it = m_connections.find(id);
        return it == m_connections.end() ? nullptr : &it->second;
    }

    void restAccepting()
    {
        if (!m_acceptor || m_acceptResting)
            return;
        m_acceptResting = true;
        m_acceptor->pauseAccepting();
        const qint64 now = Timing::monotonicMs();
        if (m_lastRestLogMs == 0 || now - m_lastRestLogMs >= Timing::duration(kOutOfDescriptorsLogSeconds).count()) {
            m_lastRestLogMs = now;
            qCWarning(lcHttpListener) << "cannot accept connections:" << m_acceptor->errorString() << "- resting"
                                      << m_limits.acceptPauseSeconds << "s";
        }
        QTimer::singleShot(Timing::msecs(m_limits.acceptPauseSeconds), this, [this] {
            m_acceptResting = false;
            if (m_acceptor)
                m_acceptor->resumeAccepting();
        });
    }

    bool isReserved(const QString &peerText)
    {
        QMutexLocker lock(&m_reservedLock);
        return m_reservedPeers.contains(peerText);
    }

    void refuse(int fd, const QHostAddress &peer, Refusal why)
    {
        ::close(fd);
        if (m_refused)
            m_refused(peer, why);
    }

    void accept(int fd)
    {
        sockaddr_storage peer{};
        sockaddr_storage local{};
        socklen_t peerLength = sizeof peer;
        socklen_t localLength = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
            ::close(fd);
            return;
        }
        Connection c;
        c.fd = fd;
        c.peer = endpointOf(peer);
        c.local = endpointOf(local);
        const bool loopback = listenerPeerIsLoopback(c.peer.address);
        const QString peerText = listenerPeerText(c.peer.address);
        c.peerKey = loopback ? kLoopbackPeer : peerText;
        const int open = int(m_connections.size());
        const bool reserved = !loopback && open >= m_limits.maxConnections - m_limits.reservedConnections && isReserved(peerText);
        if (!hasRoom(m_limits, open, m_perPeer.value(c.peerKey), reserved)) {
            refuse(fd, c.peer.address, Refusal::TooManyConnections);
            return;
        }
        if (loopback) {
            // Another account on this machine gets nothing, not even a refusal to read.
            c.loopbackIsOurs = m_ownerCheck && m_ownerCheck(c.peer, c.local);
            if (!c.loopbackIsOurs) {
                refuse(fd, c.peer.address, Refusal::AnotherUser);
                return;
            }
        }
        ++m_perPeer[c.peerKey];
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

        const quint64 id = ++m_lastId;
        c.readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c.readable, &QSocketNotifier::activated, this, [this, id] { readable(id); });
        // A connection never outlives its life, answered or not.
        c.life = new QTimer(this);
        c.life->setSingleShot(true);
        connect(c.life, &QTimer::timeout, this, [this, id] { finish(id); });
        c.life->start(Timing::msecs(m_limits.lifeSeconds));
        m_connections.emplace(id, std::move(c));
    }

    void readable(quint64 id)
    {
        for (int round = 0; round < kChunksPerWake; ++round) {
            Connection *c = find(id);
            if (!c)
                return;
            const ssize_t n = ::recv(c->fd, m_chunk.data(), size_t(m_chunk.size()), 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    finish(id); // receive error: no answer
                return;
            }
            if (n == 0) {
                // The caller closed its side: before a whole head that ends the connection;
                // after it, the answer may still go out.
                if (!c->headDone)
                    finish(id);
                else
                    c->readable->setEnabled(false);
                return;
            }
            if (c->headDone)
                continue; // bytes after the blank line are ignored
            const qsizetype searchFrom = qMax<qsizetype>(0, c->buffer.size() - (kBlankLine.size() - 1));
            c->buffer.append(m_chunk.constData(), n);
            if (c->buffer.size() > m_limits.maxHeadBytes) {
                finish(id);
                return;
            }
            const qsizetype end = c->buffer.indexOf(kBlankLine, searchFrom);
            if (end < 0)
                continue;
            c->headDone = true;
            Request request{QString::fromUtf8(c->buffer.constData(), end), c->peer, c->local, c->loopbackIsOurs};
            c->buffer = QByteArray();
            dispatch(id, std::move(request));
        }
    }

    void flush(quint64 id)
    {
        Connection *c = find(id);
        while (c && c->sent < c->out.size()) {
            const ssize_t n = ::send(c->fd, c->out.constData() + c->sent, size_t(c->out.size() - c->sent), MSG_NOSIGNAL);
            if (n >= 0) {
                c->sent += n;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!c->writable) {
                    c->writable = new QSocketNotifier(c->fd, QSocketNotifier::Write, this);
                    connect(c->writable, &QSocketNotifier::activated, this, [this, id] { flush(id); });
                }
                c->writable->setEnabled(true);
                return;
            }
            break; // the caller is gone
        }
        finish(id);
    }

    void finish(quint64 id)
    {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            return;
        Connection c = std::move(it->second);
        m_connections.erase(it);
        if (--m_perPeer[c.peerKey] <= 0)
            m_perPeer.remove(c.peerKey);
        for (QObject *object : {static_cast<QObject *>(c.readable), static_cast<QObject *>(c.writable), static_cast<QObject *>(c.life)}) {
            if (!object)
                continue;
            if (auto *notifier = qobject_cast<QSocketNotifier *>(object))
                notifier->setEnabled(false);
            object->disconnect(this);
            object->deleteLater();
        }
        c.life->stop();
        // Unread bytes at close would turn the goodbye into a reset that can cost the caller
        // the answer; read away what has already arrived.
        for (int round = 0; round < kChunksPerWake; ++round) {
            if (::recv(c.fd, m_chunk.data(), size_t(m_chunk.size()), MSG_DONTWAIT) <= 0)
                break;
        }
        ::close(c.fd);
    }

    const QHostAddress m_address;
    const Limits m_limits;
    const Refused m_refused;
    const OwnerCheck m_ownerCheck;
    std::atomic<quint16> *const m_port;
    QByteArray m_chunk;
    Acceptor *m_acceptor = nullptr;
    bool m_acceptResting = false;
    qint64 m_lastRestLogMs = 0;
    QMutex m_reservedLock; // guards m_reservedPeers, set from other threads
    QSet<QString> m_reservedPeers;
    std::unordered_map<quint64, Connection> m_connections;
    QHash<QString, int> m_perPeer;
    quint64 m_lastId = 0;
};

HttpListener::HttpListener(const QString &label, QHostAddress address, Limits limits, Answerer answerer, Refused refused,
                           OwnerCheck ownerCheck)
    : m_limits(limits)
    , m_answerer(std::move(answerer))
    , m_worker(new Worker(std::move(address), limits, std::move(refused), std::move(ownerCheck), &m_port))
{
    m_pool.setMaxThreadCount(qMax(1, limits.answerThreads));
    m_worker->dispatch = [this](quint64 id, Request request) {
        m_pool.start([this, id, request = std::move(request)] {
            QByteArray answer = m_answerer(request);
            QMetaObject::invokeMethod(
                m_worker, [this, id, answer = std::move(answer)]() mutable { m_worker->send(id, std::move(answer)); },
                Qt::QueuedConnection);
        });
    };
    m_thread.setObjectName(label);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

HttpListener::~HttpListener()
{
    close(3.0);
    // Answers still being made finish first; what they send back is dropped with the worker.
    m_pool.waitForDone();
    m_thread.quit();
    m_thread.wait();
}

bool HttpListener::runOnWorker(std::function<void()> job, double waitSeconds)
{
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        m_worker,
        [job = std::move(job), done] {
            job();
            {
                std::lock_guard lock(done->mutex);
                done->done = true;
            }
            done->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    return done->changed.wait_for(lock, Timing::workDuration(waitSeconds), [&] { return done->done; });
}

HttpListener::Listening HttpListener::listen(quint16 port, double waitSeconds)
{
    auto result = std::make_shared<Listening>();
    auto mutex = std::make_shared<std::mutex>();
    const bool inTime = runOnWorker(
        [this, port, result, mutex] {
            Listening outcome = m_worker->listen(port);
            std::lock_guard lock(*mutex);
            *result = outcome;
        },
        waitSeconds);
    if (!inTime) {
        // A listener that comes up after the wait is not kept.
        QMetaObject::invokeMethod(m_worker, [this] { m_worker->closeAll(); }, Qt::QueuedConnection);
        qCWarning(lcHttpListener) << "listener did not come up in time";
        return {};
    }
    std::lock_guard lock(*mutex);
    return *result;
}

void HttpListener::close(double waitSeconds)
{
    runOnWorker([this] { m_worker->closeAll(); }, waitSeconds);
}

void HttpListener::setReservedPeers(QSet<QString> peers)
{
    m_worker->setReservedPeers(std::move(peers));
}

void HttpListener::raiseDescriptorLimit()
{
    static std::once_flag raised;
    std::call_once(raised, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return;
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            qCWarning(lcHttpListener) << "could not raise the open-file limit from" << qulonglong(before);
    });
}

qint64 HttpListener::descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<qint64>::max();
    return qint64(limit.rlim_cur);
}

bool HttpListener::hasRoom(const Limits &limits, int open, int fromPeer, bool reservedPeer)
{
    if (open >= limits.maxConnections || fromPeer >= limits.maxConnectionsPerPeer)
        return false;
    return reservedPeer || open < limits.maxConnections - limits.reservedConnections;
}

HttpListener::Limits HttpListener::fitted(Limits limits, qint64 descriptors)
{
    // Both local servers together take at most half of what is left.
    const qint64 share = qMax<qint64>(8, (descriptors - kDescriptorsKeptFree) / 4);
    limits.maxConnections = int(qMin<qint64>(limits.maxConnections, share));
    limits.maxConnectionsPerPeer = qMin(limits.maxConnectionsPerPeer, limits.maxConnections);
    limits.reservedConnections = qBound(0, limits.reservedConnections, limits.maxConnections / 2);
    return limits;
}
