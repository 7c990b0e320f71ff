#pragma once

#include "foundation/CancelToken.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

class QNetworkReply;

// Waits for one HTTP reply to end and keeps its body, for the clients that make their own
// request: the upload POST to the bar and the GETs of the weather and place services.
namespace HttpReplyRead {

struct Body {
    int status = 0;       // the HTTP status, for the callers that look at it
    QByteArray bytes;     // at most the cap
    bool capped = false;  // more came than the cap; the rest was not read
};

// Reads `reply` as it arrives until it finishes, keeping at most `cap` bytes; past the cap
// the reply is aborted. Throws HttpTransportError when no HTTP reply came (the text of a
// time-out names `timeout` seconds), CancelledError when `cancel` fired first (the reply
// is then aborted) or the reply was deleted meanwhile (with its manager). The reply stays
// the caller's.
QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, CancelToken cancel = {});

} // namespace HttpReplyRead
