#pragma once

#include "foundation/CancelToken.h"
#include "protocol/HttpTransportError.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Waits for one HTTP reply to end and keeps its body, for every client that talks HTTP: the
// feeds' client, the upload POST to the bar, the GETs of the weather, place and coin
// services. A reply counts only when it came whole: one that the transfer or Qt's decoding
// of it cut short (a reset, a gzip body past Qt's bounds) is an error, never a short body.
namespace HttpReplyRead {

struct Body {
    int status = 0;       // the HTTP status, for the callers that look at it
    QByteArray bytes;     // at most the cap
    bool capped = false;  // more came than the cap; the rest was not read
};

// A time limit for a whole exchange (its redirects and its body included), for the few
// services whose own rules bound a request as a whole. Every other answer is bounded by its
// pace instead (ReplyPace).
struct Deadline {
    QDeadlineTimer end;
    double seconds = 0; // the limit as stated, for the sentence of its time-out

    // `seconds` from now, on Timing's scale.
    static Deadline in(double seconds);
    // The error of an exchange that ran past it; a deadline that is the request's
    // `timeout` itself reads as that time-out.
    HttpTransportError passed(double timeout) const;
};

// How much of a reply's body waits in memory for the reader: Qt's network thread takes no
// more from the connection until the reader has read it, so the server is held back and a
// hostile answer costs about this much, not its whole length, before the cap stops it.
inline constexpr qsizetype readBufferBytes = 1024 * 1024;

// A request for read(): given up when no byte moved for `timeoutSeconds` (through Timing, so
// a test's time scale applies), and over HTTP/1.1, since over HTTP/2 Qt takes in a stream's
// data whether or not anyone reads it and only HTTP/1.1 keeps the read buffer's bound.
QNetworkRequest request(const QUrl &url, double timeoutSeconds);

// Reads `reply` as it arrives until it finishes, keeping at most `cap` bytes; past the cap
// the reply is aborted. The reply holds at most readBufferBytes unread, across the redirects
// Qt follows too. An answer that keeps too slow a pace over a stretch of `timeout` seconds
// is aborted (ReplyPace). Throws HttpTransportError when no whole HTTP reply came (the
// text of a time-out names `timeout` seconds), CancelledError when `cancel` fired first (the
// reply is then aborted) or the reply was deleted meanwhile (with its manager). The reply
// stays the caller's; reading it must start before the event loop runs again.
QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, CancelToken cancel = {});
// The same, and the reply is aborted when `deadline`, if any, passes first (Deadline::passed).
QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, std::optional<Deadline> deadline,
                       CancelToken cancel = {});

} // namespace HttpReplyRead
