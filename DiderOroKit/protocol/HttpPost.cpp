#include "protocol/HttpPost.h"

#include "protocol/HttpTransportError.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {
// Errors of the transport itself and of proxies: no HTTP reply came.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}
} // namespace

namespace HttpPost {

QCoro::Task<Reply> send(QUrl url, QByteArray contentType, QByteArray body, double timeout)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(std::max(1, Timing::msecs(timeout))); // 0 would mean none

    const std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    QByteArray received;
    bool capped = false;
    const auto take = [&] {
        if (capped || !reply->isOpen())
            return;
        received += reply->read(maxReplyBytes - received.size());
        if (received.size() >= maxReplyBytes && reply->bytesAvailable() > 0) {
            // The reply is judged on what came; nobody needs the rest.
            capped = true;
            reply->abort();
        }
    };
    const OneShot<bool> finished;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [finished] { finished.finish(true); });
    co_await finished;
    take();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!capped && (!status.isValid() || isTransportError(reply->error()))) {
        // A transfer time-out shows as a cancelled request: we cancel nothing else.
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw HttpTransportError(QNetworkReply::TimeoutError,
                                     QStringLiteral("The request timed out after %1 seconds.").arg(qint64(timeout)));
        throw HttpTransportError(reply->error(), reply->errorString());
    }
    co_return Reply{status.toInt(), received};
}

} // namespace HttpPost
