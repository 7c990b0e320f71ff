#pragma once

#include "feeds/portfolio/KrakenFeed.h"

#include <QJsonDocument>

#include <variant>

// Puts loaded data straight into a portfolio feed, so the card's tables need no requests.
struct KrakenFeedTestAccess {
    using Closes = QList<KrakenPortfolio::ClosePoint>;

    struct Loaded {
        QMap<QString, KrakenFeed::Amount> balances;
        QHash<QString, QString> pairs; // "XBT/EUR" → pair key
        QHash<QString, QByteArray> tickers; // symbol → ticker record as Kraken writes it
        QHash<QString, QHash<QString, Closes>> candles; // period → symbol → closes
        OptionalTime updatedAt;
    };

    static void load(KrakenFeed &feed, const Loaded &loaded)
    {
        feed.m_balances = loaded.balances;
        feed.m_pairs = loaded.pairs;
        feed.m_tickers.clear();
        for (auto it = loaded.tickers.cbegin(); it != loaded.tickers.cend(); ++it)
            feed.m_tickers.insert(it.key(), QJsonDocument::fromJson(it.value()).object());
        feed.m_candles = loaded.candles;
        feed.m_updatedAt = loaded.updatedAt;
        feed.m_lastCurrency = feed.currency();
    }

    // The "result" of an answer, or the sentence it fails with.
    static std::variant<QJsonObject, QString> result(const QByteArray &body, int status, bool cut = false)
    {
        try {
            return KrakenFeed::result(body, status, cut);
        } catch (const KrakenFeed::KrakenError &error) {
            return error.message;
        }
    }
};
