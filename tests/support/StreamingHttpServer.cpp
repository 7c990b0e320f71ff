#include "support/StreamingHttpServer.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

struct StreamingHttpServer::State {
    qint64 bodyBytes = 0;
    int listener = -1;
    quint16 port = 0;
    std::atomic<int> bodiesStarted = 0;
    std::atomic<bool> stopping = false;
    std::mutex mutex; // guards the two lists below
    std::vector<int> connections;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // False once the client has gone (or the server stops).
    bool sendAll(int socket, const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }

    void serve(int socket)
    {
        QByteArray pending;
        char buffer[4096];
        while (!stopping) {
            const qsizetype headEnd = pending.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                pending.append(buffer, got);
                continue;
            }
            const QByteArray requestLine = pending.left(pending.indexOf("\r\n"));
            pending.remove(0, headEnd + 4);
            const QByteArray target = requestLine.split(' ').value(1);
            if (target.startsWith("/moved")) {
                static const QByteArray moved = "HTTP/1.1 302 Found\r\nLocation: /flood\r\nContent-Length: 0\r\n\r\n";
                if (!sendAll(socket, moved.constData(), moved.size()))
                    return;
                continue;
            }
            ++bodiesStarted;
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(bodyBytes) + "\r\n\r\n";
            if (!sendAll(socket, head.constData(), head.size()))
                return;
            const QByteArray chunk(64 * 1024, 'x');
            for (qint64 left = bodyBytes; left > 0 && !stopping; left -= chunk.size()) {
                if (!sendAll(socket, chunk.constData(), std::min<qint64>(left, chunk.size())))
                    return;
            }
        }
    }

    void accept()
    {
        for (;;) {
            const int socket = ::accept(listener, nullptr, nullptr);
            if (socket < 0)
                return; // shut down
            const std::lock_guard lock(mutex);
            if (stopping) {
                ::close(socket);
                return;
            }
            connections.push_back(socket);
            threads.emplace_back([this, socket] { serve(socket); });
        }
    }
};

StreamingHttpServer::StreamingHttpServer(qint64 bodyBytes)
    : m_state(std::make_unique<State>())
{
    m_state->bodyBytes = bodyBytes;
    m_state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_state->listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_state->listener, 32) != 0
        || ::getsockname(m_state->listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("StreamingHttpServer: no loopback port to listen on");
    m_state->port = ntohs(address.sin_port);
    m_state->acceptor = std::thread([state = m_state.get()] { state->accept(); });
}

StreamingHttpServer::~StreamingHttpServer()
{
    m_state->stopping = true;
    // Wakes the acceptor, and every connection's thread from its send or receive.
    ::shutdown(m_state->listener, SHUT_RDWR);
    m_state->acceptor.join();
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(m_state->mutex);
        for (const int socket : m_state->connections)
            ::shutdown(socket, SHUT_RDWR);
        threads.swap(m_state->threads);
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const int socket : m_state->connections)
        ::close(socket);
    ::close(m_state->listener);
}

QUrl StreamingHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->port).arg(path));
}

int StreamingHttpServer::bodiesStarted() const
{
    return m_state->bodiesStarted;
}
