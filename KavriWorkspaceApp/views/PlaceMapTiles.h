#pragma once

#include "foundation/CancelToken.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FeedHttp;
class QNetworkAccessManager;

// The map's raster tiles: fetched from a URL template ("…/{z}/{x}/{y}.png") through a disk
// cache in the cache folder, so a second look costs no request. Following OpenStreetMap's
// tile usage rules: a User-Agent that names us, only the tiles in view, at most two requests
// at once. A tile must be PNG or JPEG, at most 1 MiB and 512 px a side, its size read before
// it is decoded; anything else counts as missing and the map draws its own grid there.
// Main thread.
class PlaceMapTiles : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 cacheBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxTileBytes = 1024 * 1024;
    static constexpr int maxTileSide = 512;
    static constexpr int maxParallel = 2;
    static constexpr int maxZoom = 19;

    struct Key {
        int z = 0;
        int x = 0;
        int y = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.z, key.x, key.y); }
    };

    // `urlTemplate` empty: no tiles at all. `cacheFolder` empty: the cache folder's
    // "KavriWorkspaceMac/tiles".
    PlaceMapTiles(QString urlTemplate, QString cacheFolder, QObject *parent = nullptr);
    ~PlaceMapTiles() override;

    // The template by the user defaults ("mapTileURL"), else OpenStreetMap's.
    static QString standardTemplate();
    static QString standardCacheFolder();

    // The tile when it is here; otherwise it is asked for, once, while it stays in view.
    std::optional<QImage> tile(const Key &key);
    // Only these tiles are still wanted: queued requests for others are dropped.
    void keepOnly(const QSet<Key> &visible);
    // Requests sent so far (the cache answers some of them without the network).
    int requests() const { return m_requests; }

    // The image in `bytes` when it is a tile we take.
    static std::optional<QImage> decode(const QByteArray &bytes);

Q_SIGNALS:
    void arrived();

private:
    void pump();
    QCoro::Task<> fetch(Key key);

    QString m_template;
    QNetworkAccessManager *m_manager;
    FeedHttp *m_http;
    QHash<Key, QImage> m_images;
    QSet<Key> m_failed;
    QSet<Key> m_running;
    QList<Key> m_queue;
    int m_requests = 0;
    CancelToken m_life;
};
