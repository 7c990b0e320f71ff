#pragma once

#include "server/HttpListener.h"
#include "server/LocalHttpServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonValue>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// The small HTTP/1.1 server the companion apps on the bar fetch their data from and send
// their button actions to. One request per connection; only the request head is read. What
// a path means is up to the two hooks; the server enforces who may ask, frames the answer
// and logs. Sockets live on the server's own socket loops; a hook that may wait runs on its
// answer pool.
class MonitorServer
{
public:
    struct Response {
        QString status; // code and reason, "200 OK"
        QString type;   // the Content-Type value
        QByteArray body;

        static Response text(const QString &text, const QString &type);
        // Compact JSON; a value that cannot be written gives "{}".
        static Response json(const QJsonValue &value);
    };

    // Gets the percent-decoded path; nothing becomes "404 Not Found".
    using Route = std::function<std::optional<Response>(const QString &path)>;

    struct RequestLine {
        QString method;
        QString target; // the raw path: query cut, control characters removed
    };

    using Options = LocalHttpServer::Options;

    static constexpr quint16 defaultPort = 7432;
    // The life of every connection, here and in the preview file server.
    static constexpr double requestTimeout = 15.0;
    // How long a request waits for a hook's hop to the main thread before "503".
    static constexpr double hopTimeout = 5.0;

    static MonitorServer &shared();

    MonitorServer();
    explicit MonitorServer(Options options);
    ~MonitorServer();
    MonitorServer(const MonitorServer &) = delete;
    MonitorServer &operator=(const MonitorServer &) = delete;

    // `answering` says whether the route answers at once, from what was made ahead (it then
    // runs on the socket loops), or may wait, e.g. for the main thread (on the answer pool).
    // Actions always may wait.
    void setRoute(Route route, HttpListener::Answering answering = HttpListener::Answering::MayWait);
    void setActionRoute(Route route);
    void setAllowedPeers(QSet<QString> peers);
    void setPeerKey(std::optional<QString> key); // empty counts as none

    // Nothing on success (also when already listening, whatever the port); otherwise the
    // failure's text: "monitor server: " with the system's reason, or "monitor server: no port".
    [[nodiscard]] std::optional<QString> start(quint16 port = defaultPort);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://<local address toward the host>:<port>", when listening and the host is reachable.
    std::optional<QString> baseURL(const QString &reachableFrom) const;

    // A route that runs `route` on the thread of `context` through a bounded hop and answers
    // "503 Service Unavailable" when that thread does not take it within hopTimeout.
    static Route onThreadOf(QObject *context, Route route);

    // The request tools, shared with the preview file server and the OAuth callback.
    static RequestLine requestLine(const QString &head);
    static std::optional<QString> header(const QString &name, const QString &in);
    static bool hostIsAllowed(const QString &head);
    static std::optional<QString> peerAddress(const QHostAddress &address);
    static bool isLoopback(const QString &address);
    static bool peerIsAllowed(const std::optional<QString> &peer, const QSet<QString> &peers);
    // An admitted peer that is loopback must be our own user's; any other must carry the key.
    static bool callerIsAdmitted(const std::optional<QString> &peer, const QSet<QString> &peers,
                                 const std::function<bool()> &loopbackIsOurs);
    static bool requestIsAllowed(const std::optional<QString> &peer, const QString &head, const QSet<QString> &peers,
                                 const std::optional<QString> &key, const std::function<bool()> &loopbackIsOurs);
    static bool keysMatch(const QByteArray &given, const QByteArray &expected); // constant time
    static bool hasActionMarker(const QString &head);
    static QByteArray responseHead(const QString &status, const QString &type, qsizetype length);
    // The head and, unless the method is "HEAD", the body.
    static QByteArray frame(const QString &method, const Response &response);

private:
    // Nothing when the answer needs a hook that may wait and `where` is the socket loop.
    std::optional<QByteArray> respond(const HttpListener::Request &request, HttpListener::Answering where);

    mutable QMutex m_lock; // guards the fields below
    std::shared_ptr<const Route> m_route;
    bool m_routeAnswersAtOnce = false;
    std::shared_ptr<const Route> m_actionRoute;
    QSet<QString> m_allowedPeers;
    std::optional<QString> m_peerKey;

    LocalHttpServer m_http; // last: its answers use the fields above
};
