#pragma once

#include "server/HttpListener.h"
#include "server/RefusalLog.h"
#include "server/SocketOwner.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class WireLog;

// What the data server and the preview file server share around their listener: where they
// log, how they tell our own user's loopback callers from others, and how they start.
class LocalHttpServer
{
public:
    struct Options {
        // Every interface, both address families.
        QHostAddress address = QHostAddress::Any;
        WireLog *log = nullptr; // the shared wire log when null
        // Empty: the running system's sockets; otherwise socket tables under this folder.
        QString procRoot;
        HttpListener::Limits limits = {};
    };

    struct Started {
        quint16 port = 0;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    // Separate log budgets per caller, so a flood of one kind cannot hide the other.
    enum class Budget { Forbidden, Misdirected, Connections };

    // `name` opens the start line and failures ("monitor server"); `tag` opens the request
    // lines ("monitor"). Every connection lives `lifeSeconds`. Raises the process's limit of
    // open descriptors and keeps the connection caps well below it.
    LocalHttpServer(const QString &name, const QString &tag, const Options &options, double lifeSeconds,
                    HttpListener::Answerer answerer);

    // The port once listening (at once when already listening), or "<name>: " and the reason.
    Started start(quint16 port);
    void stop() { m_listener->close(); }
    bool isListening() const { return m_listener->isListening(); }
    void setReservedPeers(QSet<QString> peers) { m_listener->setReservedPeers(std::move(peers)); }
    quint16 port() const { return m_listener->port(); }

    WireLog &log() { return *m_log; }
    // "<tag> ← " followed by `text`, as one request line of the log (the log escapes the
    // caller's bytes, so they cannot forge or hide lines).
    QString requestLine(const QString &text) const;
    // A request line about a refused caller, limited per caller and budget.
    void logRefusal(const HttpListener::Request &request, const QString &text, Budget budget = Budget::Forbidden);
    // True for a loopback caller whose socket is our own user's (looked up at accept).
    static bool callerIsOurs(const HttpListener::Request &request) { return request.loopbackIsOurs; }
    // The 421 answer, logged, when the request's Host header does not name us by address.
    std::optional<QByteArray> misdirected(const HttpListener::Request &request);

private:
    const QString m_name;
    const QString m_tag;
    WireLog *const m_log;
    const SocketOwner m_owner;
    void logRefusal(const QHostAddress &peer, const QString &text, Budget budget);
    RefusalLog m_refusals;
    std::unique_ptr<HttpListener> m_listener; // last: its answers use the fields above
};
