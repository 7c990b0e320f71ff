#include "protocol/HttpReplyRead.h"

#include "foundation/OneShot.h"
#include "foundation/Timing.h"
#include "protocol/ReplyPace.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// The error Qt sets on a whole answer with this status (none below 400). Any other error on
// a reply with a status means the answer did not come whole: the connection broke, or Qt
// gave up decoding the body.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

HttpTransportError timedOut(double timeout)
{
    return HttpTransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out after %1 seconds.").arg(qint64(timeout)));
}

QCoro::Task<HttpReplyRead::Body> readWithin(QNetworkReply *reply, qsizetype cap, double timeout,
                                            std::optional<HttpReplyRead::Deadline> deadline, CancelToken cancel)
{
    using HttpReplyRead::Body;
    Body body;
    // The limit reaches only an exchange already under way. Qt starts a get() at once, an
    // exchange with a body (a custom verb) and a redirect it follows from a queued call, and
    // a redirect the caller allowed from two: the limit is set again after each of the next
    // two turns of the event loop, and when an answer's head arrives, before its body does,
    // whichever way the exchange was started.
    const auto limit = [reply] { reply->setReadBufferSize(HttpReplyRead::readBufferBytes); };
    const auto limitOnceStarted = [reply, limit] {
        QMetaObject::invokeMethod(reply, [reply, limit] {
            limit();
            QMetaObject::invokeMethod(reply, limit, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    };
    limit();
    limitOnceStarted();
    const QMetaObject::Connection followed = QObject::connect(reply, &QNetworkReply::redirected, reply, limitOnceStarted);
    const QMetaObject::Connection allowed = QObject::connect(reply, &QNetworkReply::redirectAllowed, reply, limitOnceStarted);
    // Set below, before the event loop runs: nothing is taken before then.
    QPointer<ReplyPace> pace;
    const auto take = [reply, cap, &body, &pace] {
        if (body.capped || !reply->isOpen())
            return;
        const QByteArray more = reply->read(cap - body.bytes.size());
        if (pace)
            pace->taken(more.size());
        body.bytes += more;
        if (body.bytes.size() >= cap && reply->bytesAvailable() > 0) {
            // The reply is judged on what came; nobody needs the rest.
            body.capped = true;
            reply->abort();
        }
    };
    pace = new ReplyPace(reply, timeout, take);
    const QMetaObject::Connection headed = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, limit);
    const OneShot<bool> finished;
    const QMetaObject::Connection reading = QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    const QMetaObject::Connection ending =
        QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished.finish(true); });
    // A reply deleted before it finished (its manager went) ends the wait too.
    const QMetaObject::Connection gone = QObject::connect(reply, &QObject::destroyed, [finished] { finished.finish(false); });
    // Cancelling aborts the reply on its own thread, whichever thread cancels.
    const QPointer<QNetworkReply> guarded(reply);
    const quint64 subscription = cancel.subscribe([guarded] {
        // Dropped by Qt when the reply is gone before the call is delivered.
        if (QNetworkReply *r = guarded)
            QMetaObject::invokeMethod(r, [r] { r->abort(); }, Qt::QueuedConnection);
    });
    if (subscription == 0)
        reply->abort();
    const auto late = std::make_shared<bool>(false);
    QPointer<QTimer> timer;
    if (deadline) {
        timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, late] {
            *late = true;
            reply->abort();
        });
        timer->start(int(std::clamp<qint64>(deadline->end.remainingTime(), 0, std::numeric_limits<int>::max())));
    }
    co_await finished;
    // The reply may outlive this read; its deadline and its pace end here.
    const bool slow = pace && pace->tooSlow();
    delete timer.data();
    delete pace.data();
    cancel.unsubscribe(subscription);
    QObject::disconnect(reading);
    QObject::disconnect(ending);
    QObject::disconnect(gone);
    QObject::disconnect(followed);
    QObject::disconnect(allowed);
    QObject::disconnect(headed);
    // A manager deletes its replies when it goes: the client that asked is gone too.
    if (cancel.isCancelled() || !guarded)
        throw CancelledError();
    if (*late)
        throw deadline->passed(timeout);
    if (slow)
        throw timedOut(timeout);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!body.capped) {
        // Judged before the rest is read: what Qt kept of a body it gave up on is no answer.
        const QNetworkReply::NetworkError error = reply->error();
        if (!status.isValid() || error != errorOfStatus(status.toInt())) {
            // A transfer time-out shows as a cancelled request: we cancel nothing else.
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
                throw timedOut(timeout);
            throw HttpTransportError(error, reply->errorString());
        }
        take();
    }
    body.status = status.toInt();
    co_return body;
}

} // namespace

namespace HttpReplyRead {

QNetworkRequest request(const QUrl &url, double timeoutSeconds)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(std::max(1, Timing::msecs(timeoutSeconds))); // 0 would mean none
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

Deadline Deadline::in(double seconds)
{
    return Deadline{QDeadlineTimer(Timing::msecs(seconds)), seconds};
}

HttpTransportError Deadline::passed(double timeout) const
{
    if (seconds == timeout)
        return timedOut(timeout);
    return HttpTransportError(QNetworkReply::TimeoutError, QStringLiteral("The request took longer than %1 seconds.").arg(qint64(seconds)));
}

QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, CancelToken cancel)
{
    return readWithin(reply, cap, timeout, std::nullopt, std::move(cancel));
}

QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, std::optional<Deadline> deadline, CancelToken cancel)
{
    return readWithin(reply, cap, timeout, deadline, std::move(cancel));
}

} // namespace HttpReplyRead
