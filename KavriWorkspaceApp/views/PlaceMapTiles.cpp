#include "views/PlaceMapTiles.h"

#include "core/AppInfo.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "foundation/Store.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Decoded tiles kept in memory.
constexpr qsizetype kTilesKept = 256;
}

PlaceMapTiles::PlaceMapTiles(QString urlTemplate, QString cacheFolder, QObject *parent)
    : QObject(parent)
    , m_template(std::move(urlTemplate))
    , m_manager(new QNetworkAccessManager(this))
{
    auto *cache = new QNetworkDiskCache(m_manager);
    cache->setCacheDirectory(cacheFolder.isEmpty() ? standardCacheFolder() : cacheFolder);
    cache->setMaximumCacheSize(cacheBytes);
    m_manager->setCache(cache);
    m_manager->setStrictTransportSecurityEnabled(false);
    m_http = new FeedHttp(m_manager, this);
}

PlaceMapTiles::~PlaceMapTiles()
{
    m_life.cancel();
}

QString PlaceMapTiles::standardTemplate()
{
    const QString standard = QString::fromLatin1(FeedHosts::mapTiles.standard);
    QString chosen = Store::standardDefaults().value(QLatin1String(FeedHosts::mapTiles.key)).toString();
    QString probe = chosen;
    probe.replace(QLatin1String("{z}"), QLatin1String("0")).replace(QLatin1String("{x}"), QLatin1String("0")).replace(QLatin1String("{y}"), QLatin1String("0"));
    const bool usable = chosen.contains(QLatin1String("{z}")) && chosen.contains(QLatin1String("{x}")) && chosen.contains(QLatin1String("{y}"))
                        && FeedHosts::acceptable(QUrl(probe, QUrl::StrictMode), QStringLiteral("https"));
    return usable ? chosen : standard;
}

QString PlaceMapTiles::standardCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/KavriWorkspaceMac/tiles");
}

std::optional<QImage> PlaceMapTiles::decode(const QByteArray &bytes)
{
    if (bytes.size() > maxTileBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxTileSide || size.height() > maxTileSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> PlaceMapTiles::tile(const Key &key)
{
    const auto found = m_images.constFind(key);
    if (found != m_images.constEnd())
        return *found;
    if (!m_template.isEmpty() && !m_failed.contains(key) && !m_running.contains(key) && !m_queue.contains(key)) {
        m_queue.append(key);
        pump();
    }
    return std::nullopt;
}

void PlaceMapTiles::keepOnly(const QSet<Key> &visible)
{
    m_queue.removeIf([&visible](const Key &key) { return !visible.contains(key); });
}

void PlaceMapTiles::pump()
{
    while (m_running.size() < maxParallel && !m_queue.isEmpty()) {
        const Key key = m_queue.takeFirst();
        m_running.insert(key);
        fetch(key);
    }
}

QCoro::Task<> PlaceMapTiles::fetch(Key key)
{
    const QPointer<PlaceMapTiles> self(this);
    const CancelToken life = m_life;
    QString address = m_template;
    address.replace(QLatin1String("{z}"), QString::number(key.z))
        .replace(QLatin1String("{x}"), QString::number(key.x))
        .replace(QLatin1String("{y}"), QString::number(key.y));
    FeedHttp::Request request{.url = QUrl(address), .timeout = 20};
    request.cap = maxTileBytes;
    request.cached = true;
    request.headers = {{"User-Agent", "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + ")"}};
    ++m_requests;
    std::optional<QImage> image;
    try {
        auto sending = m_http->send(request, life);
        const FeedHttp::Reply reply = co_await std::move(sending);
        if (!self)
            co_return;
        if (reply.status == 200 && !reply.cut)
            image = decode(reply.body);
    } catch (const std::exception &) {
        if (!self)
            co_return;
    }
    m_running.remove(key);
    if (image) {
        if (m_images.size() >= kTilesKept)
            m_images.clear();
        m_images.insert(key, *image);
        Q_EMIT arrived();
    } else {
        m_failed.insert(key);
    }
    pump();
}
