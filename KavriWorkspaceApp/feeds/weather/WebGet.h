#pragma once

#include "foundation/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// One GET to an outside service of weather and place, through the one network manager of
// these services on the main thread: the default cache policy, a 15-second time-out (of
// silence, and of an answer's pace), no retry. The HTTP status is never looked at; only the body decides.
namespace WebGet {

constexpr double timeout = 15;
// A longer body counts as unusable.
constexpr qsizetype maxBodyBytes = 1024 * 1024;

struct Answer {
    QByteArray body;       // what was read, at most a little past maxBodyBytes
    bool tooLarge = false; // more than maxBodyBytes came

    // The body as a JSON object; nothing when it is too large, not JSON or not an object.
    std::optional<QJsonObject> object() const;
};

// Main thread only. Throws HttpTransportError when no answer came and CancelledError when
// `cancel` fired first. `userAgent`, when given, is the only header added.
QCoro::Task<Answer> get(QUrl url, CancelToken cancel, QByteArray userAgent = {});

} // namespace WebGet
