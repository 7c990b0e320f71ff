#pragma once

#include "feeds/haven/HavenAIS.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <optional>

class QWebSocket;

// The AIS stream's socket, on the feed's worker thread: it opens one web socket per
// connection, sends the subscription, decodes every message and parses it there, and hands
// the records to the main thread in batches, the first object at once and then at most one
// batch a second (a timer sends what waits, so a quiet stream holds nothing back). Every
// signal carries the connection's generation, so the feed drops what an ended connection
// still sends. Lives on the worker thread; the feed reaches it only by queued calls.
class HavenStream : public QObject
{
    Q_OBJECT
public:
    // Why a connection ended on the socket's side.
    struct End {
        enum class Kind { serverError, readFailed };
        Kind kind = Kind::readFailed;
        QString text;        // the service's error, or the failure as Qt words it
        int closeCode = 0;   // the close frame's code; 0 without one
        QString closeReason; // its reason, possibly empty
    };

    // Messages past this size end the connection.
    static constexpr qint64 maxMessage = 1024 * 1024;
    // Errors and close reasons are cut to this many characters.
    static constexpr qsizetype maxError = 300;

    explicit HavenStream(QObject *parent = nullptr);
    ~HavenStream() override;

    // Opens connection `generation` and subscribes with `subscription` once it is open;
    // `tls` replaces the default TLS set-up (tests add their own authority). A connection
    // still open is dropped first.
    void open(quint64 generation, const QUrl &url, const QByteArray &subscription, const std::optional<QSslConfiguration> &tls);
    // Closes connection `generation` with `code` (a handshake, not a cut).
    void close(quint64 generation, int code);
    // Drops connection `generation` at once, unless a close of ours is under way.
    void abandon(quint64 generation);

Q_SIGNALS:
    void delivered(quint64 generation, const QList<HavenAIS> &batch);
    void ended(quint64 generation, const HavenStream::End &end);

private:
    void take(const QByteArray &bytes);
    void flush();
    void finish(End end);
    void drop();

    QPointer<QWebSocket> m_socket;
    quint64 m_generation = 0;
    QByteArray m_subscription;
    bool m_finished = false;
    bool m_closing = false;
    QList<HavenAIS> m_pending;
    qint64 m_unsent = 0;                  // objects taken since the last hand-over
    std::optional<qint64> m_handedOverMs; // boot clock
    QTimer m_flush;
};

Q_DECLARE_METATYPE(HavenStream::End)
