#pragma once

#include "foundation/CancelToken.h"
#include "protocol/HttpReplyRead.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The feeds' HTTP client: one awaited exchange with an outside service, on the main thread,
// through a manager that keeps no cache and no cookies. Each request states its own limits:
// a time-out (the longest silence, and the stretch over which an answer must keep its pace),
// a deadline for the whole exchange only where the service's rules give one, a
// cap on the body (read as it arrives; past it the transfer stops and the answer is marked
// cut, keeping what came), and which redirects it follows. An answer that the connection or
// Qt's decoding cut short is an error, never a short body. A request that carries a
// credential never follows a redirect off its origin, so a token is only ever sent where
// the feed sent it. Nothing of a request or
// an answer is logged: headers and bodies hold secrets.
class FeedHttp : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // The body cap unless a request states its own.
    static constexpr qsizetype defaultCap = 4 * 1024 * 1024;

    enum class Redirects {
        none,       // a redirect is the answer
        sameOrigin, // followed while scheme, host and port stay the same
        web,        // followed to any http or https address, never from https to http
        anyWeb,     // followed to any http or https address, either way (a browser's rule)
    };

    struct Request {
        QUrl url;
        QByteArray method = "GET";
        Headers headers;
        QByteArray body;
        // Seconds without a byte moving; an answer slower than HttpReplyRead's pace over that
        // long ends too. A slow answer that keeps coming is read whole, however long it takes.
        double timeout = 20;
        // Seconds for the whole exchange, redirects included; none bounds it by default.
        std::optional<double> deadline;
        qsizetype cap = defaultCap;
        Redirects redirects = Redirects::none;
        int maxRedirects = 5;
        // The request carries a secret (an "Authorization" header counts by itself): its
        // redirects stay on the origin whatever `redirects` says.
        bool credential = false;
        // The TLS set-up (trusted roots, protocols); the default configuration when none.
        std::optional<QSslConfiguration> tls;
        // A keyless GET whose answer the manager's own cache may give and keep (map tiles):
        // only with a manager that has a cache; every other request goes to the network.
        bool cached = false;
        // A further check of the server's chain after the handshake; false ends the exchange.
        std::function<bool(const QList<QSslCertificate> &chain)> acceptChain;
        // The server's chain failed the usual checks: true lets the handshake go on anyway (a
        // certificate pinned by the caller). Empty: such a chain ends the exchange.
        std::function<bool(const QList<QSslCertificate> &chain)> allowErrors;
    };

    struct Reply {
        int status = 0;
        Headers headers; // as received, in order (Qt joins repeats of one name with ", ")
        QByteArray body;
        bool cut = false; // the body passed the cap; `body` holds what came before it
        QUrl url;         // where the answer came from, after redirects
        QList<QSslCertificate> peerChain;

        // The first header of that name (any case); none when absent.
        std::optional<QByteArray> header(QByteArrayView name) const;
        // That header as a number of seconds ("120", "1.5"); none when absent, not a
        // number, not finite or negative.
        std::optional<double> seconds(QByteArrayView name) const;
    };

    // With a manager of its own.
    explicit FeedHttp(QObject *parent = nullptr);
    // With `manager`, which outlives this client.
    explicit FeedHttp(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~FeedHttp() override;

    // Main thread only. Throws HttpTransportError when no whole answer came (refused, reset,
    // time-out, deadline, refused certificate, a body cut short) and CancelledError when `cancel` fired or the
    // client went away first.
    QCoro::Task<Reply> send(Request request, CancelToken cancel = {});

    // Whether `to` keeps the origin (scheme, host, port) of `from`.
    static bool sameOrigin(const QUrl &from, const QUrl &to);

private:
    QCoro::Task<Reply> once(const Request &request, QUrl url, QByteArray method, QByteArray body,
                            std::optional<HttpReplyRead::Deadline> deadline, CancelToken cancel);

    QPointer<QNetworkAccessManager> m_manager;
};
