#include "appicons/IconCache.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>

namespace IconCache {
namespace {
struct Cache {
    QMutex mutex;
    QCache<QUrl, QImage> images{maxBytes};
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

qsizetype costOf(const QImage &image)
{
    return qMax<qsizetype>(1, image.sizeInBytes());
}
} // namespace

std::optional<QImage> find(const QUrl &url)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    if (const QImage *image = c.images.object(url))
        return *image;
    return std::nullopt;
}

void insert(const QUrl &url, const QImage &image)
{
    if (image.isNull())
        return;
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.images.insert(url, new QImage(image), costOf(image));
}

} // namespace IconCache
