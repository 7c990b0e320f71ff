#pragma once

#include "server/ConnectionRoom.h"
#include "server/HttpListener.h"

#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// What every socket loop of one listener shares.
struct ListenerShared {
    HttpListener::Limits limits;
    HttpListener::Answerer answerer;
    HttpListener::Refused refused;
    HttpListener::OwnerCheck ownerCheck;
    ConnectionRoom room;
    // The socket every loop waits on, while listening (kept by the listener).
    int listening = -1;
    // Held while a connection is taken from the queue and counted.
    std::mutex acceptLock;
    QThreadPool *pool = nullptr;
    // When the last line about running out of descriptors was written (steady ms; 0: never).
    std::atomic<qint64> lastRestLogMs{0};
};

// One socket loop of a listener: its share of the new connections on the listening socket
// all loops wait on, its connections on plain non-blocking sockets under one epoll set, their
// lives, and the answers handed back by the answer pool. No Qt object per connection; every
// connection lives on the thread of the loop that took it.
class ListenerLoop
{
public:
    // Waits on `listeningFd` (non-blocking, listening; the listener keeps it) and starts the
    // loop's thread, unless the system has no descriptor left for the loop's own.
    ListenerLoop(int listeningFd, std::shared_ptr<ListenerShared> shared, const QString &threadName);
    // Stops the loop and closes its socket and every connection it holds.
    ~ListenerLoop();
    ListenerLoop(const ListenerLoop &) = delete;
    ListenerLoop &operator=(const ListenerLoop &) = delete;

    bool isRunning() const { return m_thread.joinable(); }

private:
    class Inbox;
    class Loop;

    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<Loop> m_loop;
    std::thread m_thread;
};
