#pragma once

#include "feeds/cask/WhiskyStats.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// The whisky collection's price cache, mirrored in "cask-cache.json": per Whisky ID the
// last pricing, its auction lots, the last failure and when to try again; the last credit
// balance; when credits were last spent; and the lots switch.
struct CaskCache {
    struct Entry {
        std::optional<WhiskyStats::Pricing> pricing;
        std::optional<QDateTime> pricedAt;
        std::optional<QList<WhiskyStats::Lot>> lots;
        std::optional<QDateTime> lotsAt;
        std::optional<QString> error;
        std::optional<QDateTime> retryAt;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    QMap<QString, Entry> entries; // by the collection's Whisky ID
    std::optional<WhiskyStats::Credits> credits;
    std::optional<QDateTime> lastSpend;
    std::optional<bool> lots; // absent: on
    friend bool operator==(const CaskCache &, const CaskCache &) = default;

    // Whether auction lots are fetched with prices.
    bool lotsOn() const { return lots.value_or(true); }

    // Compact JSON, times as seconds since 1970 with the fraction.
    QByteArray encode() const;
    // None when the bytes do not decode anywhere ("entries" is required).
    static std::optional<CaskCache> decode(const QByteArray &bytes);
};
