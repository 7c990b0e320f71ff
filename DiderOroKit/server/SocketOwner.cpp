#include "server/SocketOwner.h"

#include "server/NumericAddress.h"

#include <QFile>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype kReadBytes = 64 * 1024;
// Socket states whose listed user is not the socket's creator, or that are no connection.
constexpr std::string_view kTimeWait = "06";
constexpr std::string_view kListen = "0A";

// The kernel prints each 32-bit word of an address as a native integer, so the text
// follows the machine's byte order; formatting the same way keeps the match exact.
QByteArray words(const quint8 *bytes, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        quint32 word;
        std::memcpy(&word, bytes + 4 * i, 4);
        out += QByteArray::number(word, 16).rightJustified(8, '0').toUpper();
    }
    return out;
}

QByteArray port(quint16 value)
{
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

// The endpoint as the IPv4 table writes it; nothing for an address that has no IPv4 form.
std::optional<QByteArray> v4Text(const SocketOwner::Endpoint &endpoint)
{
    const std::optional<in_addr> address = NumericAddress::ipv4(endpoint.address);
    if (!address)
        return std::nullopt;
    return words(reinterpret_cast<const quint8 *>(&address->s_addr), 1) + ':' + port(endpoint.port);
}

// The endpoint as the IPv6 table writes it (IPv4 addresses in their mapped form).
std::optional<QByteArray> v6Text(const SocketOwner::Endpoint &endpoint)
{
    const std::optional<in6_addr> address = NumericAddress::ipv6(endpoint.address);
    if (!address)
        return std::nullopt;
    return words(address->s6_addr, 4) + ':' + port(endpoint.port);
}

// The first `count` space-separated fields of a table line.
std::vector<std::string_view> fields(std::string_view line, size_t count)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (out.size() < count) {
        i = line.find_first_not_of(' ', i);
        if (i == std::string_view::npos)
            break;
        const size_t end = std::min(line.find(' ', i), line.size());
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

// Looks for the connection in one table; reads no further than the line that holds it.
std::optional<uid_t> search(const QString &path, std::string_view from, std::string_view to)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<uid_t> found;
    std::string pending;
    std::vector<char> chunk(kReadBytes);
    bool header = true;
    while (!found) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk.data(), size_t(n));
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            const std::string_view line(pending.data() + start, end - start);
            start = end + 1;
            if (std::exchange(header, false) || line.find(from) == std::string_view::npos)
                continue;
            // sl, local, remote, state, queues, timer, retransmits, uid
            const std::vector<std::string_view> f = fields(line, 8);
            if (f.size() < 8 || f[1] != from || f[2] != to || f[3] == kTimeWait || f[3] == kListen)
                continue;
            uid_t uid = 0;
            const auto [end7, error] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
            if (error == std::errc() && end7 == f[7].data() + f[7].size()) {
                found = uid;
                break;
            }
        }
        pending.erase(0, start);
    }
    ::close(fd);
    return found;
}
} // namespace

SocketOwner::SocketOwner()
    : m_procRoot(QStringLiteral("/proc"))
    , m_askKernel(true)
{
}

SocketOwner::SocketOwner(QString procRoot)
    : m_procRoot(std::move(procRoot))
    , m_askKernel(false)
{
}

std::optional<uid_t> SocketOwner::uidOf(const Endpoint &from, const Endpoint &to) const
{
    if (m_askKernel) {
        const KernelAnswer answer = askKernel(from, to);
        if (answer.asked)
            return answer.uid;
    }
    return readTables(from, to);
}

std::optional<uid_t> SocketOwner::readTables(const Endpoint &from, const Endpoint &to) const
{
    // An IPv4 caller usually has an IPv4 socket, so its own table comes first.
    const std::optional<QByteArray> from4 = v4Text(from);
    const std::optional<QByteArray> to4 = v4Text(to);
    if (from4 && to4) {
        if (auto uid = search(m_procRoot + QStringLiteral("/net/tcp"), from4->toStdString(), to4->toStdString()))
            return uid;
    }
    const std::optional<QByteArray> from6 = v6Text(from);
    const std::optional<QByteArray> to6 = v6Text(to);
    if (from6 && to6)
        return search(m_procRoot + QStringLiteral("/net/tcp6"), from6->toStdString(), to6->toStdString());
    return std::nullopt;
}

bool SocketOwner::isOurs(const Endpoint &from, const Endpoint &to) const
{
    const std::optional<uid_t> uid = uidOf(from, to);
    return uid && *uid == ::geteuid();
}
