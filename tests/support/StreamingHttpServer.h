#pragma once

#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <memory>

// An HTTP/1.1 server on 127.0.0.1 with threads of its own, for measuring what a client holds
// while a large answer streams in. Every answer's body is made as it is sent, so the server
// keeps nothing in memory, and it goes on sending while the test's own thread is busy.
// Paths that start with "/moved" answer 302 to "/flood"; any other path answers 200 with
// `bodyBytes` bytes (its Content-Length), sent as fast as the client takes them.
class StreamingHttpServer
{
public:
    explicit StreamingHttpServer(qint64 bodyBytes);
    // Closes every connection and waits for the server's threads.
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer &) = delete;
    StreamingHttpServer &operator=(const StreamingHttpServer &) = delete;

    QUrl url(const QString &path) const;
    // The 200 answers begun so far.
    int bodiesStarted() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
