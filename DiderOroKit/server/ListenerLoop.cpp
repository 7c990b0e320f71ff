#include "server/ListenerLoop.h"
#include "foundation/KitLogging.h"

#include "foundation/Timing.h"

#include <QLoggingCategory>

#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Chunks read per wake-up, so one busy caller cannot keep the others waiting.
constexpr int kLoopChunksPerWake = 16;
// Connections taken from the queue per wake-up, for the same reason.
constexpr int kAcceptsPerWake = 64;
constexpr int kEventsPerWait = 256;
const QByteArray kLoopBlankLine = QByteArrayLiteral("\r\n\r\n");
// The epoll tags of the two descriptors that are no connection.
constexpr quint64 kListeningTag = 0;
constexpr quint64 kInboxTag = 1;
// Seconds between two log lines about running out of descriptors.
constexpr double kOutOfDescriptorsLogSeconds = 60.0;

qint64 loopNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SocketOwner::Endpoint loopEndpointOf(const sockaddr_storage &storage)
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

} // namespace

// Answers made on the answer pool, waiting for the loop to send them. Outlives the loop while
// a pool job holds it; what arrives after the loop has gone is dropped.
class ListenerLoop::Inbox
{
public:
    Inbox()
        : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~Inbox()
    {
        if (m_wake >= 0)
            ::close(m_wake);
    }
    Inbox(const Inbox &) = delete;
    Inbox &operator=(const Inbox &) = delete;

    int wakeFd() const { return m_wake; }

    void post(quint64 id, QByteArray bytes)
    {
        {
            std::lock_guard lock(m_lock);
            m_answers.emplace_back(id, std::move(bytes));
        }
        wake();
    }
    void wake()
    {
        const quint64 one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    std::vector<std::pair<quint64, QByteArray>> take()
    {
        quint64 count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        std::lock_guard lock(m_lock);
        return std::exchange(m_answers, {});
    }

private:
    const int m_wake;
    std::mutex m_lock; // guards m_answers
    std::vector<std::pair<quint64, QByteArray>> m_answers;
};

// Everything that touches a socket; runs on the loop's thread only (but for stop()).
class ListenerLoop::Loop
{
public:
    Loop(int listeningFd, std::shared_ptr<ListenerShared> shared, std::shared_ptr<Inbox> inbox)
        : m_listening(listeningFd)
        , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_shared(std::move(shared))
        , m_inbox(std::move(inbox))
        , m_chunk(m_shared->limits.chunkBytes, Qt::Uninitialized)
    {
        watchListening();
        watch(EPOLL_CTL_ADD, m_inbox->wakeFd(), kInboxTag, EPOLLIN);
    }

    ~Loop()
    {
        while (!m_connections.empty())
            finish(m_connections.begin()->first);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    // False when the system gave no descriptor for the epoll set or the wake-up.
    bool isReady() const { return m_epoll >= 0 && m_inbox->wakeFd() >= 0; }

    void stop()
    {
        m_stopping.store(true);
        m_inbox->wake();
    }

    void run()
    {
        std::vector<epoll_event> events(kEventsPerWait);
        while (!m_stopping.load()) {
            const int ready = ::epoll_wait(m_epoll, events.data(), int(events.size()), waitMs());
            if (ready < 0 && errno != EINTR)
                break;
            for (int i = 0; i < ready; ++i) {
                const quint64 tag = events[i].data.u64;
                if (tag == kListeningTag)
                    acceptWaiting();
                else if (tag == kInboxTag)
                    takeAnswers();
                else
                    handle(tag, events[i].events);
            }
            endLives();
        }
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
        bool reading = true;
        QByteArray out;
        qsizetype sent = 0;
        quint32 interest = EPOLLIN;
    };

    void watch(int operation, int fd, quint64 tag, quint32 events)
    {
        epoll_event event{};
        event.events = events;
        event.data.u64 = tag;
        ::epoll_ctl(m_epoll, operation, fd, &event);
    }

    // Every loop waits on the one listening socket; the kernel wakes one of them (or a few)
    // for each new connection, not all.
    void watchListening() { watch(EPOLL_CTL_ADD, m_listening, kListeningTag, EPOLLIN | EPOLLEXCLUSIVE); }

    Connection *find(quint64 id)
    {
        const auto it = m_connections.find(id);
        return it == m_connections.end() ? nullptr : &it->second;
    }

    // How long epoll may wait: until the next life ends or accepting may resume.
    int waitMs() const
    {
        qint64 until = -1;
        if (!m_lives.empty())
            until = m_lives.front().first;
        if (m_restUntilMs && (until < 0 || m_restUntilMs < until))
            until = m_restUntilMs;
        if (until < 0)
            return -1;
        return int(qBound<qint64>(0, until - loopNowMs() + 1, qint64(std::numeric_limits<int>::max())));
    }

    // A connection never outlives its life, answered or not. Every connection of a loop has
    // the same life, so they end in the order they came.
    void endLives()
    {
        const qint64 now = loopNowMs();
        // Entries of connections already closed go as soon as they come first.
        while (!m_lives.empty() && (m_lives.front().first <= now || !find(m_lives.front().second))) {
            const quint64 id = m_lives.front().second;
            m_lives.pop_front();
            finish(id);
        }
        if (m_restUntilMs && m_restUntilMs <= now) {
            m_restUntilMs = 0;
            watchListening();
        }
    }

    void restAccepting(int error)
    {
        const double pause = m_shared->limits.acceptPauseSeconds;
        m_restUntilMs = loopNowMs() + qMax(1, Timing::msecs(pause));
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listening, nullptr);
        const qint64 now = loopNowMs();
        qint64 last = m_shared->lastRestLogMs.load();
        if (last != 0 && now - last < Timing::duration(kOutOfDescriptorsLogSeconds).count())
            return;
        if (!m_shared->lastRestLogMs.compare_exchange_strong(last, now))
            return; // another loop is writing it
        // Out of descriptors nothing here may need one: the line is formatted without QDebug,
        // whose stream the sanitizers' checks cannot look at without a free descriptor.
        char reason[128] = "unknown error";
        const char *text = ::strerror_r(error, reason, sizeof reason);
        qCWarning(lcHttpListener, "cannot accept connections: %s - resting %g s", text, pause);
    }

    void refuse(int fd, const QHostAddress &peer, HttpListener::Refusal why)
    {
        ::close(fd);
        if (m_shared->refused)
            m_shared->refused(peer, why);
    }

    void acceptWaiting()
    {
        for (int round = 0; round < kAcceptsPerWake; ++round) {
            Connection c;
            bool roomy = false;
            {
                // Connections are taken from the queue and counted in the order they came, by
                // whichever loop: the caps refuse the latest, as one acceptor would.
                std::lock_guard lock(m_shared->acceptLock);
                sockaddr_storage peer{};
                socklen_t peerLength = sizeof peer;
                c.fd = ::accept4(m_listening, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c.fd >= 0) {
                    c.peer = loopEndpointOf(peer);
                    c.peerKey = ConnectionRoom::peerKey(c.peer.address);
                    roomy = m_shared->room.take(c.peerKey, c.peer.address);
                }
            }
            if (c.fd < 0) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                    continue;
                if (error != EAGAIN && error != EWOULDBLOCK)
                    restAccepting(error); // rest a moment instead of trying again and again
                return;
            }
            if (!roomy) {
                refuse(c.fd, c.peer.address, HttpListener::Refusal::TooManyConnections);
                continue;
            }
            admit(std::move(c));
        }
    }

    // A connection that has its slot: the owner check, then its life.
    void admit(Connection c)
    {
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(c.fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
            m_shared->room.give(c.peerKey);
            ::close(c.fd);
            return;
        }
        c.local = loopEndpointOf(local);
        if (ConnectionRoom::isLoopback(c.peer.address)) {
            // Another account on this machine gets nothing, not even a refusal to read.
            c.loopbackIsOurs = m_shared->ownerCheck && m_shared->ownerCheck(c.peer, c.local);
            if (!c.loopbackIsOurs) {
                m_shared->room.give(c.peerKey);
                refuse(c.fd, c.peer.address, HttpListener::Refusal::AnotherUser);
                return;
            }
        }
        const quint64 id = ++m_lastId;
        const int fd = c.fd;
        watch(EPOLL_CTL_ADD, fd, id, c.interest);
        m_lives.emplace_back(loopNowMs() + Timing::msecs(m_shared->limits.lifeSeconds), id);
        m_connections.emplace(id, std::move(c));
    }

    void handle(quint64 id, quint32 events)
    {
        if (events & EPOLLIN)
            readable(id);
        if (events & EPOLLOUT)
            flush(id);
        // An error, or both directions shut: no answer can reach the caller any more.
        if ((events & (EPOLLERR | EPOLLHUP)) && find(id))
            finish(id);
    }

    void setInterest(quint64 id, Connection &c)
    {
        const quint32 wanted = (c.reading ? quint32(EPOLLIN) : 0u) | (c.sent < c.out.size() ? quint32(EPOLLOUT) : 0u);
        if (wanted == c.interest)
            return;
        c.interest = wanted;
        watch(EPOLL_CTL_MOD, c.fd, id, wanted);
    }

    void readable(quint64 id)
    {
        const qsizetype cap = m_shared->limits.maxHeadBytes;
        for (int round = 0; round < kLoopChunksPerWake; ++round) {
            Connection *c = find(id);
            if (!c || !c->reading)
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
                if (!c->headDone) {
                    finish(id);
                } else {
                    c->reading = false;
                    setInterest(id, *c);
                }
                return;
            }
            if (c->headDone)
                continue; // bytes after the blank line are ignored
            const qsizetype searchFrom = qMax<qsizetype>(0, c->buffer.size() - (kLoopBlankLine.size() - 1));
            c->buffer.append(m_chunk.constData(), n);
            if (c->buffer.size() > cap) {
                finish(id);
                return;
            }
            const qsizetype end = c->buffer.indexOf(kLoopBlankLine, searchFrom);
            if (end < 0)
                continue;
            c->headDone = true;
            HttpListener::Request request{QString::fromUtf8(c->buffer.constData(), end), c->peer, c->local, c->loopbackIsOurs};
            c->buffer = QByteArray();
            answer(id, std::move(request));
        }
    }

    // Answers at once what needs no waiting; the rest is made on the answer pool.
    void answer(quint64 id, HttpListener::Request request)
    {
        std::optional<QByteArray> now = m_shared->answerer(request, HttpListener::Answering::AtOnce);
        if (now) {
            send(id, std::move(*now));
            return;
        }
        std::weak_ptr<Inbox> inbox = m_inbox;
        std::shared_ptr<ListenerShared> shared = m_shared;
        m_shared->pool->start([id, inbox = std::move(inbox), shared = std::move(shared), request = std::move(request)] {
            QByteArray bytes = shared->answerer(request, HttpListener::Answering::MayWait).value_or(QByteArray());
            if (const std::shared_ptr<Inbox> open = inbox.lock())
                open->post(id, std::move(bytes));
        });
    }

    void takeAnswers()
    {
        for (auto &[id, bytes] : m_inbox->take())
            send(id, std::move(bytes));
    }

    // The answer for connection `id`; empty bytes close it without one.
    void send(quint64 id, QByteArray bytes)
    {
        Connection *c = find(id);
        if (!c)
            return; // closed meanwhile, by its life or its caller
        if (bytes.isEmpty()) {
            finish(id);
            return;
        }
        c->out = std::move(bytes);
        flush(id);
    }

    void flush(quint64 id)
    {
        Connection *c = find(id);
        if (!c || c->out.isEmpty())
            return;
        while (c->sent < c->out.size()) {
            const ssize_t n = ::send(c->fd, c->out.constData() + c->sent, size_t(c->out.size() - c->sent), MSG_NOSIGNAL);
            if (n >= 0) {
                c->sent += n;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                setInterest(id, *c);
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
        const int fd = it->second.fd;
        m_shared->room.give(it->second.peerKey);
        m_connections.erase(it);
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        // Unread bytes at close would turn the goodbye into a reset that can cost the caller
        // the answer; read away what has already arrived.
        for (int round = 0; round < kLoopChunksPerWake; ++round) {
            if (::recv(fd, m_chunk.data(), size_t(m_chunk.size()), MSG_DONTWAIT) <= 0)
                break;
        }
        ::close(fd);
    }

    const int m_listening;
    const int m_epoll;
    const std::shared_ptr<ListenerShared> m_shared;
    const std::shared_ptr<Inbox> m_inbox;
    QByteArray m_chunk;
    std::atomic<bool> m_stopping{false};
    qint64 m_restUntilMs = 0; // accepting rests until then (0: it does not)
    std::unordered_map<quint64, Connection> m_connections;
    std::deque<std::pair<qint64, quint64>> m_lives; // (end, connection) in the order they began
    quint64 m_lastId = kInboxTag;
};

ListenerLoop::ListenerLoop(int listeningFd, std::shared_ptr<ListenerShared> shared, const QString &threadName)
    : m_inbox(std::make_shared<Inbox>())
    , m_loop(std::make_unique<Loop>(listeningFd, std::move(shared), m_inbox))
{
    if (!m_loop->isReady())
        return;
    const QByteArray name = threadName.toUtf8().left(15); // the kernel keeps 15 bytes
    m_thread = std::thread([loop = m_loop.get(), name] {
        ::pthread_setname_np(::pthread_self(), name.constData());
        loop->run();
    });
}

ListenerLoop::~ListenerLoop()
{
    if (!m_thread.joinable())
        return;
    m_loop->stop();
    m_thread.join();
}
