#include "protocol/HttpPost.h"

#include "foundation/Timing.h"
#include "protocol/HttpReplyRead.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace HttpPost {

QCoro::Task<Reply> send(QUrl url, QByteArray contentType, QByteArray body, double timeout)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    HttpReplyRead::prepare(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(std::max(1, Timing::msecs(timeout))); // 0 would mean none

    const std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    HttpReplyRead::Body received = co_await HttpReplyRead::read(reply.get(), maxReplyBytes, timeout);
    co_return Reply{received.status, std::move(received.bytes)};
}

} // namespace HttpPost
