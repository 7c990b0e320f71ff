// The exact lookup of one connection through the kernel's socket diagnostics (netlink).
#include "server/SocketOwner.h"

#include "server/NumericAddress.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
// The kernel answers while the request is being sent; this only bounds a kernel that does not.
constexpr suseconds_t kReplyWaitMicroseconds = 500'000;

// Owns a descriptor for the length of one lookup.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

SocketOwner::KernelAnswer SocketOwner::askKernel(const Endpoint &from, const Endpoint &to)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket by its addresses, not a dump
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    inet_diag_sockid &id = message.request.id;
    id.idiag_sport = htons(from.port);
    id.idiag_dport = htons(to.port);
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const std::optional<in_addr> from4 = NumericAddress::ipv4(from.address);
    const std::optional<in_addr> to4 = NumericAddress::ipv4(to.address);
    if (from4 && to4) {
        // IPv4 and IPv4-mapped connections live in the kernel's IPv4 table.
        message.request.sdiag_family = AF_INET;
        std::memcpy(id.idiag_src, &from4->s_addr, 4);
        std::memcpy(id.idiag_dst, &to4->s_addr, 4);
    } else {
        const std::optional<in6_addr> from6 = NumericAddress::ipv6(from.address);
        const std::optional<in6_addr> to6 = NumericAddress::ipv6(to.address);
        if (!from6 || !to6)
            return {true, std::nullopt};
        message.request.sdiag_family = AF_INET6;
        std::memcpy(id.idiag_src, from6->s6_addr, 16);
        std::memcpy(id.idiag_dst, to6->s6_addr, 16);
    }

    const Descriptor socket{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (socket.fd < 0)
        return {};
    const timeval wait{0, kReplyWaitMicroseconds};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(sizeof message))
        return {};

    alignas(nlmsghdr) char buffer[8192];
    ssize_t length;
    do {
        length = ::recv(socket.fd, buffer, sizeof buffer, 0);
    } while (length < 0 && errno == EINTR);
    if (length <= 0)
        return {};
    for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, size_t(length));
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return {};
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
            // No such connection is an answer; anything else means the kernel could not say.
            if (error->error == -ENOENT)
                return {true, std::nullopt};
            return {};
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *socketInfo = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        // A socket in TIME_WAIT has no owner left (the kernel reports it as root's); a
        // listener is what the kernel falls back to when no connection has these addresses.
        if (socketInfo->idiag_state == TCP_TIME_WAIT || socketInfo->idiag_state == TCP_LISTEN)
            return {true, std::nullopt};
        return {true, uid_t(socketInfo->idiag_uid)};
    }
    return {};
}
