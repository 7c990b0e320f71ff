#include "appicons/IconFetcher.h"
#include "core/AppLogging.h"

#include "appicons/IconCache.h"
#include "foundation/ImageShrink.h"
#include "protocol/HttpReplyRead.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace {
QString forLog(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool isHttp(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}
} // namespace

IconFetcher &IconFetcher::shared()
{
    static QPointer<IconFetcher> fetcher;
    if (!fetcher)
        fetcher = new IconFetcher(QCoreApplication::instance());
    return *fetcher;
}

IconFetcher::IconFetcher(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_decoders.setMaxThreadCount(2);
}

IconFetcher::~IconFetcher()
{
    // No decoder may post a result into a fetcher that is going away.
    m_decoders.waitForDone();
}

bool IconFetcher::isFetchable(const QUrl &url)
{
    return url.isValid() && isHttp(url) && !url.host().isEmpty();
}

void IconFetcher::fetch(const QUrl &url)
{
    if (!isFetchable(url) || m_inFlight.contains(url) || m_failed.contains(url))
        return;
    m_inFlight.insert(url);
    ++m_started;
    download(url);
}

QCoro::Task<> IconFetcher::download(QUrl url)
{
    QNetworkRequest request = HttpReplyRead::request(url, timeoutSeconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // The manager deletes its replies when the fetcher goes first.
    const QPointer<QNetworkReply> reply = m_network->get(request);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // Set when a redirect was refused: that, not the abort, ends the fetch.
    const auto refused = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::redirected, reply, [reply = reply.data(), url, refused](const QUrl &target) {
        // Only to another web address, and never from https down to http.
        const bool downgrade = url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
        if (isHttp(target) && !downgrade) {
            Q_EMIT reply->redirectAllowed();
        } else {
            qCDebug(lcIcons) << "refused redirect of" << forLog(url) << "to" << forLog(target);
            *refused = true;
            reply->abort();
        }
    });
    const QPointer<IconFetcher> self(this);
    HttpReplyRead::Body body;
    try {
        // An error status still carries a body, which may well be a picture.
        body = co_await HttpReplyRead::read(reply, maxBodyBytes + 1, timeoutSeconds);
    } catch (const HttpTransportError &error) {
        if (self) {
            if (!*refused)
                qCDebug(lcIcons) << "fetch of" << forLog(url) << "failed:" << error.text();
            complete(url, QImage());
        }
        co_return;
    } catch (const CancelledError &) {
        co_return; // the fetcher went, and its manager with it
    }
    if (!self)
        co_return;
    if (body.capped || body.bytes.size() > maxBodyBytes) {
        qCDebug(lcIcons) << "answer for" << forLog(url) << "is too large";
        complete(url, QImage());
        co_return;
    }
    m_decoders.start([this, url, bytes = std::move(body.bytes)]() mutable {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image = decode(&buffer);
        QMetaObject::invokeMethod(this, [this, url, image = std::move(image)] { complete(url, image); },
                                  Qt::QueuedConnection);
    });
}

void IconFetcher::complete(const QUrl &url, const QImage &image)
{
    m_inFlight.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
        qCDebug(lcIcons) << "no picture at" << forLog(url);
    } else {
        IconCache::insert(url, image);
    }
    Q_EMIT finished(url, image);
}

QImage IconFetcher::decode(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxSourcePixels)
        return {};
    return ImageShrink::readWithin(reader, maxSide);
}
