#pragma once

#include "server/HttpListener.h"
#include "server/LocalHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QSet>
#include <QString>

#include <optional>

// Serves files published in memory under a name, on a port the system picks, so the bar can
// fetch them by address. Answers only our own user's loopback callers and the admitted bar.
class PreviewServer
{
public:
    using Options = LocalHttpServer::Options;

    static PreviewServer &shared();

    PreviewServer();
    explicit PreviewServer(Options options);
    ~PreviewServer();
    PreviewServer(const PreviewServer &) = delete;
    PreviewServer &operator=(const PreviewServer &) = delete;

    // The bound port once listening (at once when already listening); otherwise the error
    // text: "preview server: " with the system's reason, or "preview server: no port".
    using Started = LocalHttpServer::Started;
    [[nodiscard]] Started start();

    void publish(QByteArray data, const QString &name, const QString &contentType);
    void unpublish(const QString &name);
    // Addresses besides our own user's loopback callers that may fetch files.
    void setAllowedPeers(QSet<QString> peers);

    // "http://<local address>:<port>/<name>" as the host reaches us; nothing before start.
    std::optional<QString> url(const QString &name, const QString &reachableFrom) const;
    quint16 port() const;

private:
    struct File {
        QByteArray data;
        QString type;
    };
    QByteArray respond(const HttpListener::Request &request);

    mutable QMutex m_lock; // guards the fields below
    QHash<QString, File> m_files;
    QSet<QString> m_allowedPeers;

    LocalHttpServer m_http; // last: its answers use the fields above
};
