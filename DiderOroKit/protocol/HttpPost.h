#pragma once

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

// One plain-HTTP POST of a body made by the caller, as the bar's upload endpoint takes it,
// on the calling thread. Never through a proxy: the bar is on the local network.
namespace HttpPost {

// Most bytes of a reply body kept; the rest is not read.
constexpr qsizetype maxReplyBytes = 1024 * 1024;

struct Reply {
    int status = 0;  // the HTTP status
    QByteArray body; // at most maxReplyBytes
};

// Throws HttpTransportError when no HTTP reply came, also when `timeout` seconds pass
// without any bytes moving.
QCoro::Task<Reply> send(QUrl url, QByteArray contentType, QByteArray body, double timeout);

} // namespace HttpPost
