/*
 * Opens the listening socket of a local HTTP server and starts the socket loops that share it
 * through one ListenerShared, which holds the limits, the callbacks, the connection room, the
 * listening descriptor and the answer pool. listen() binds (dual-stack on Any, falling back to
 * IPv4), starts loopCount loops on that one descriptor and publishes the port only when all of
 * them run. close() destroys the loops before closing the descriptor. The static helpers raise and
 * read the descriptor limit and fit the connection caps to it.
 */
#include "server/HttpListener.h"
#include "foundation/KitLogging.h"

#include "server/ListenerLoop.h"

#include <QLoggingCategory>

#include <limits>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kListenBacklog = 256;
// More loops than this would only wait on the same few answers.
constexpr int kMostLoops = 16;

// Descriptors left for the rest of the process (files, the bar link, child processes).
constexpr qint64 kDescriptorsKeptFree = 64;

// Maps the limits onto ConnectionRoom caps in its member order: total, per peer, reserved.
ConnectionRoom::Caps capsOf(const HttpListener::Limits &limits)
{
    return {limits.maxConnections, limits.maxConnectionsPerPeer, limits.reservedConnections};
}

// The system's reason, in the words the rest of the program has used for it.
QString bindError(int error)
{
    switch (error) {
    case EADDRINUSE:
        return QStringLiteral("The bound address is already in use");
    case EADDRNOTAVAIL:
        return QStringLiteral("The address is not available");
    case EACCES:
        return QStringLiteral("The address is protected");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Where a socket listens: the address and port as the system takes them.
struct BindAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    bool v6Only = false;
};

// Any with dualStack gives an IPv6 wildcard that is not v6-only, so IPv4 callers arrive too. Any
// without it gives the IPv4 wildcard, and an IPv4 or IPv4-mapped address gives AF_INET. Anything
// else is bound IPv6-only with its scope id.
BindAddress bindAddressOf(const QHostAddress &address, quint16 port, bool dualStack)
{
    BindAddress out;
    if (address == QHostAddress(QHostAddress::Any) && dualStack) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        v6->sin6_port = htons(port);
        out.family = AF_INET6;
        out.length = sizeof(sockaddr_in6);
        return out;
    }
    bool isV4 = false;
    quint32 v4 = address.toIPv4Address(&isV4);
    if (address == QHostAddress(QHostAddress::Any)) {
        isV4 = true;
        v4 = INADDR_ANY;
    }
    if (isV4) {
        auto *in = reinterpret_cast<sockaddr_in *>(&out.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(v4);
        in->sin_port = htons(port);
        out.length = sizeof(sockaddr_in);
        return out;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
    v6->sin6_family = AF_INET6;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
    v6->sin6_scope_id = address.scopeId().toUInt();
    v6->sin6_port = htons(port);
    out.family = AF_INET6;
    out.length = sizeof(sockaddr_in6);
    out.v6Only = true;
    return out;
}

// A listening socket on `where`; -1 and the system's error when it cannot be had.
int listeningSocket(const BindAddress &where, int &error)
{
    const int fd = ::socket(where.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // SO_REUSEADDR lets a restart rebind the port while old connections linger in TIME_WAIT.
    const int on = 1;
    const int v6Only = where.v6Only ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // IPV6_V6ONLY is set explicitly either way, so the result does not hang on the system default.
    if (where.family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where.storage), where.length) != 0
        || ::listen(fd, kListenBacklog) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port the system chose, which matters when listen() was given 0; it returns 0 when
// getsockname fails.
quint16 boundPort(int fd)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return 0;
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
}

// An explicit count is capped at 16. Zero or less takes the core count clamped to 1..16, since
// hardware_concurrency may report 0.
int loopCount(const HttpListener::Limits &limits)
{
    if (limits.loops > 0)
        return qMin(limits.loops, kMostLoops);
    return qBound(1, int(std::thread::hardware_concurrency()), kMostLoops);
}
} // namespace

HttpListener::HttpListener(const QString &label, QHostAddress address, Limits limits, Answerer answerer, Refused refused,
                           OwnerCheck ownerCheck)
    : m_label(label)
    , m_address(std::move(address))
    , m_shared(new ListenerShared{limits, std::move(answerer), std::move(refused), std::move(ownerCheck),
                                  ConnectionRoom(capsOf(limits)), -1, {}, &m_pool, {}})
{
    // At least one answer thread, even when the limits ask for none.
    m_pool.setMaxThreadCount(qMax(1, limits.answerThreads));
}

HttpListener::~HttpListener()
{
    // close() comes first, so no loop hands the pool new work while it is waited on.
    close();
    // Answers still being made finish first; what they send back is dropped with the loops.
    m_pool.waitForDone();
}

HttpListener::Listening HttpListener::listen(quint16 port)
{
    std::lock_guard lock(m_control);
    // A second listen() reports the existing port and ignores the port it is given.
    if (!m_loops.empty())
        return {m_port.load(), {}};
    // Every interface: both families on one socket where the system has IPv6.
    const BindAddress where = bindAddressOf(m_address, port, true);
    int error = 0;
    int first = listeningSocket(where, error);
    // When the system refuses IPv6 on the wildcard, the bind is retried as a plain IPv4 wildcard.
    if (first < 0 && where.family == AF_INET6 && m_address == QHostAddress(QHostAddress::Any)
        && (error == EAFNOSUPPORT || error == EADDRNOTAVAIL)) {
        first = listeningSocket(bindAddressOf(m_address, port, false), error);
    }
    if (first < 0)
        return {0, bindError(error)};
    const quint16 bound = boundPort(first);
    const int count = loopCount(m_shared->limits);
    for (int i = 0; i < count; ++i) {
        // Every loop polls the same listening descriptor; the first loop that fails to start ends
        // the series.
        auto loop = std::make_unique<ListenerLoop>(first, m_shared, m_label);
        if (!loop->isRunning())
            break;
        m_loops.push_back(std::move(loop));
    }
    // A partial start counts as failure: the loops are destroyed before the descriptor is closed,
    // so none polls a closed descriptor.
    if (m_loops.size() != size_t(count)) {
        m_loops.clear();
        ::close(first);
        qCWarning(lcHttpListener, "could not start the socket loops");
        return {0, QStringLiteral("no socket loop could be started")};
    }
    // The port is stored last, so isListening() turns true only once all loops run.
    m_shared->listening = first;
    m_port.store(bound);
    return {bound, {}};
}

void HttpListener::close()
{
    std::lock_guard lock(m_control);
    // Clearing the loops stops and joins their threads before the descriptor they watch is closed.
    m_port.store(0);
    m_loops.clear();
    if (m_shared->listening >= 0)
        ::close(m_shared->listening);
    m_shared->listening = -1;
}

void HttpListener::setReservedPeers(QSet<QString> peers)
{
    m_shared->room.setReservedPeers(std::move(peers));
}

void HttpListener::raiseDescriptorLimit()
{
    // call_once makes repeated calls harmless; a limit that cannot be read, or is already at its
    // maximum, is left alone.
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
    return ConnectionRoom::hasRoom(capsOf(limits), open, fromPeer, reservedPeer);
}

// Example: 1024 descriptors leave 960, and a quarter of that is 240, so maxConnections 512 becomes
// 240. The per-peer cap of 128 stays, and reserved 32 stays under its cap of 120. The share never
// drops below 8.
HttpListener::Limits HttpListener::fitted(Limits limits, qint64 descriptors)
{
    // Both local servers together take at most half of what is left.
    const qint64 share = qMax<qint64>(8, (descriptors - kDescriptorsKeptFree) / 4);
    limits.maxConnections = int(qMin<qint64>(limits.maxConnections, share));
    limits.maxConnectionsPerPeer = qMin(limits.maxConnectionsPerPeer, limits.maxConnections);
    limits.reservedConnections = qBound(0, limits.reservedConnections, limits.maxConnections / 2);
    return limits;
}
