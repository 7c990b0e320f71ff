// The whisky collection's outside bytes: "cask.json" and "cask-cache.json" as the page loads
// them, and Whiskystats' four answers (credits, search hits, pricing, auction lots), with the
// value and the sparkline the card draws from a pricing's history.
#include "FuzzTarget.h"

#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskCache.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/WhiskyStats.h"

#include <QJsonArray>
#include <QJsonDocument>

QUILLMOR_FUZZ_TARGET(cask)
{
    (void)CaskBottles::decode(bytes);
    if (const std::optional<CaskCache> cache = CaskCache::decode(bytes))
        (void)cache->encode();
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && !document.isNull()) {
        // As the client hands an answer to its readers.
        const QJsonValue answer = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        (void)WhiskyStats::readCredits(answer, now);
        (void)WhiskyStats::readHits(answer);
        (void)WhiskyStats::readLots(answer);
        const WhiskyStats::Pricing pricing = WhiskyStats::readPricing(answer, QStringLiteral("wb12345"));
        (void)CaskFeed::value(QStringLiteral("2024-04-01"), pricing.history);
        (void)CaskFeed::spark(pricing.history, 12, 24, now);
        (void)WhiskyStats::pricingFromJson(WhiskyStats::toJson(pricing));
    }
    const QString text = QString::fromUtf8(bytes);
    (void)WhiskyStats::whiskyID(text);
    (void)CaskFeed::shortDate(text);
}
