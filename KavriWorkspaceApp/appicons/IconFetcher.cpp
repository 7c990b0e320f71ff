#include "appicons/IconFetcher.h"
#include "core/AppLogging.h"

#include "appicons/IconCache.h"
#include "foundation/ImageShrink.h"
#include "foundation/Timing.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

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

    QNetworkRequest request(url);
    request.setTransferTimeout(Timing::msecs(timeoutSeconds));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    QNetworkReply *reply = m_network->get(request);

    connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl &target) {
        // Only to another web address, and never from https down to http.
        const bool downgrade = url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
        if (isHttp(target) && !downgrade) {
            Q_EMIT reply->redirectAllowed();
        } else {
            qCDebug(lcIcons) << "refused redirect of" << forLog(url) << "to" << forLog(target);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { onReplyFinished(reply, url); });
}

void IconFetcher::onReplyFinished(QNetworkReply *reply, const QUrl &url)
{
    reply->deleteLater();
    // An error status still carries a body, which may well be a picture: only transport
    // failures (and our own aborts) end here without one.
    const bool transportFailed = reply->error() != QNetworkReply::NoError
        && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (transportFailed || reply->error() == QNetworkReply::OperationCanceledError) {
        qCDebug(lcIcons) << "fetch of" << forLog(url) << "failed:" << reply->errorString();
        complete(url, QImage());
        return;
    }
    QByteArray body = reply->read(maxBodyBytes + 1);
    if (body.size() > maxBodyBytes) {
        qCDebug(lcIcons) << "answer for" << forLog(url) << "is too large";
        complete(url, QImage());
        return;
    }
    m_decoders.start([this, url, body = std::move(body)]() mutable {
        QBuffer buffer(&body);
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
