#include "protocol/HttpPost.h"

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
    QNetworkRequest request = HttpReplyRead::request(url, timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    const std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    HttpReplyRead::Body received = co_await HttpReplyRead::read(reply.get(), maxReplyBytes, timeout);
    co_return Reply{received.status, std::move(received.bytes)};
}

} // namespace HttpPost
