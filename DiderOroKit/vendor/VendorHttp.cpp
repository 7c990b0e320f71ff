#include "vendor/VendorHttp.h"

#include "protocol/HttpReplyRead.h"
#include "protocol/HttpTransportError.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <memory>

namespace VendorHttp {

QNetworkAccessManager &network()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QNetworkRequest request(const QUrl &url, double timeoutSeconds, const QSslConfiguration &tls, const QByteArray &userAgent)
{
    QNetworkRequest request = HttpReplyRead::request(url, timeoutSeconds);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return request;
}

QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body, qsizetype maxBytes, double timeoutSeconds)
{
    // Redirects follow the request's policy: from https to https only.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network().sendCustomRequest(request, method, body), [](QNetworkReply *r) { r->deleteLater(); });
    auto reading = HttpReplyRead::read(reply.get(), maxBytes + 1, timeoutSeconds);
    HttpReplyRead::Body read = co_await std::move(reading);
    if (read.capped || read.bytes.size() > maxBytes)
        throw HttpTransportError(QNetworkReply::UnknownContentError,
                                 QStringLiteral("The answer is larger than %1 bytes.").arg(maxBytes));
    co_return Reply{read.status, std::move(read.bytes)};
}

} // namespace VendorHttp
