#include "appicons/IconLoader.h"
#include "core/AppLogging.h"

#include "appicons/IconCache.h"
#include "appicons/IconFetcher.h"

#include <QFile>
#include <QLoggingCategory>

IconLoader::IconLoader(QObject *parent)
    : QObject(parent)
{
}

void IconLoader::load(const std::optional<QUrl> &url)
{
    if (url == m_url)
        return;
    m_url = url;
    setImage(QImage());
    if (!url)
        return;
    if (const auto cached = IconCache::find(*url)) {
        setImage(*cached);
        return;
    }
    if (url->isLocalFile()) {
        if (m_allowsFiles)
            loadFile(*url);
        else
            qCDebug(lcIcons) << "not reading a file picture for an icon from outside";
        return;
    }
    if (!IconFetcher::isFetchable(*url)) {
        qCDebug(lcIcons) << "not fetching a picture with the scheme" << url->scheme();
        return;
    }
    IconFetcher &fetcher = IconFetcher::shared();
    if (!m_listening) {
        connect(&fetcher, &IconFetcher::finished, this, &IconLoader::onFetched);
        m_listening = true;
    }
    fetcher.fetch(*url);
}

void IconLoader::loadFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return;
    const QImage image = IconFetcher::decode(&file);
    if (image.isNull())
        return;
    IconCache::insert(url, image);
    setImage(image);
}

void IconLoader::onFetched(const QUrl &url, const QImage &image)
{
    // A picture for an address this icon no longer shows stays in the cache only.
    if (!image.isNull() && m_url == url)
        setImage(image);
}

void IconLoader::setImage(const QImage &image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    Q_EMIT imageChanged();
}
