/*
 * Sends one GET through a network manager shared by all calls and parented to the application. It
 * reads at most one byte past maxBodyBytes through HttpReplyRead and marks an answer too large
 * when more than the limit came. Answer::object() then turns a usable body into a JSON object.
 * get() is a coroutine: the reply is scheduled for deletion whenever it ends, by return or by
 * exception.
 */
#include "feeds/weather/WebGet.h"

#include "protocol/HttpReplyRead.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {
// The services' one manager, made on first use and gone with the application.
QNetworkAccessManager &network()
{
    // Made lazily on the first call. The guard makes a later call build a new manager if the old
    // one was destroyed with the application.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}
} // namespace

namespace WebGet {

std::optional<QJsonObject> Answer::object() const
{
    // An oversized body is never parsed, even if its first part would be valid JSON.
    if (tooLarge)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Arrays and bare values count as unusable, as does any parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QCoro::Task<Answer> get(QUrl url, CancelToken cancel, QByteArray userAgent)
{
    // The shared manager belongs to the main thread, so calls from other threads are caught in
    // debug builds.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // An already cancelled token throws before any request is sent.
    if (cancel.isCancelled())
        throw CancelledError();
    QNetworkRequest request = HttpReplyRead::request(url, timeout);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);

    // deleteLater rather than an immediate delete, since the reply's signals may still be in
    // delivery when the coroutine ends.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network().get(request),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
    // One byte past the limit tells a body at the limit from a longer one.
    HttpReplyRead::Body read = co_await HttpReplyRead::read(reply.get(), maxBodyBytes + 1, timeout, cancel);
    Answer answer;
    // Example: with a 1 MiB limit, a 1 MiB + 1 byte read is too large and exactly 1 MiB is not; a
    // capped read counts as too large either way.
    answer.tooLarge = read.capped || read.bytes.size() > maxBodyBytes;
    answer.body = std::move(read.bytes);
    co_return answer;
}

} // namespace WebGet
