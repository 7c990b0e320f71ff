#include "server/LocalIP.h"

#include "server/NumericAddress.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LocalIP {

std::optional<QString> address(const QString &reaching)
{
    const std::optional<in_addr> target = NumericAddress::ipv4(reaching);
    if (!target)
        return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> result;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9); // discard; a datagram connect only picks the route
    remote.sin_addr = *target;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[16] = {};
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0
        && local.sin_family == AF_INET
        && ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) {
        result = QString::fromLatin1(text);
    }
    ::close(fd);
    return result;
}

} // namespace LocalIP
