#include "protocol/HttpReplyRead.h"

#include "foundation/OneShot.h"
#include "protocol/HttpTransportError.h"

#include <QNetworkReply>
#include <QPointer>

namespace {
// Errors of the transport itself and of proxies: no HTTP reply came.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}
} // namespace

namespace HttpReplyRead {

QCoro::Task<Body> read(QNetworkReply *reply, qsizetype cap, double timeout, CancelToken cancel)
{
    Body body;
    const auto take = [reply, cap, &body] {
        if (body.capped || !reply->isOpen())
            return;
        body.bytes += reply->read(cap - body.bytes.size());
        if (body.bytes.size() >= cap && reply->bytesAvailable() > 0) {
            // The reply is judged on what came; nobody needs the rest.
            body.capped = true;
            reply->abort();
        }
    };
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
    co_await finished;
    cancel.unsubscribe(subscription);
    QObject::disconnect(reading);
    QObject::disconnect(ending);
    QObject::disconnect(gone);
    // A manager deletes its replies when it goes: the client that asked is gone too.
    if (cancel.isCancelled() || !guarded)
        throw CancelledError();
    take();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!body.capped && (!status.isValid() || isTransportError(reply->error()))) {
        // A transfer time-out shows as a cancelled request: we cancel nothing else.
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw HttpTransportError(QNetworkReply::TimeoutError,
                                     QStringLiteral("The request timed out after %1 seconds.").arg(qint64(timeout)));
        throw HttpTransportError(reply->error(), reply->errorString());
    }
    body.status = status.toInt();
    co_return body;
}

} // namespace HttpReplyRead
