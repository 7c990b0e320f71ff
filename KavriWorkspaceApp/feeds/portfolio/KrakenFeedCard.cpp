// The portfolio feed's pricing and the card and home line made from what it loaded.
#include "feeds/portfolio/KrakenFeed.h"

#include "cards/DateCard.h"
#include "feeds/MoneyFormat.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <locale.h>

namespace {
// The decimal number of a ticker value: element `index` of the array `key`, or the text
// `key` itself when `index` is negative.
std::optional<double> krakenTickerNumber(const QJsonObject &ticker, const char *key, int index)
{
    const QJsonValue value = ticker.value(QLatin1String(key));
    if (index < 0)
        return Json::decimal(value);
    const QJsonArray list = value.toArray();
    if (!value.isArray() || list.size() <= index)
        return std::nullopt;
    return Json::decimal(list.at(index));
}

// Rounded to cents, halves away from zero.
double krakenCents(double value)
{
    const double rounded = std::round(value * 100) / 100;
    return std::isfinite(rounded) ? rounded : value;
}

// printf's way of writing a number, in the C locale whatever the process's locale is.
QString krakenPrintf(const char *format, const char *arrow, double number)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, arrow, number);
    uselocale(previous);
    return length < 0 ? QString() : QString::fromUtf8(buffer, std::min<int>(length, int(sizeof buffer) - 1));
}

// The amount held times the price, or none when that is not a finite number.
std::optional<double> krakenProduct(double amount, double price)
{
    const double value = amount * price;
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

QStringList KrakenFeed::pricedSymbols(const QString &cur) const
{
    QStringList symbols;
    for (auto it = m_balances.cbegin(); it != m_balances.cend(); ++it) {
        if (it.key() != cur && !pairKey(it.key(), cur).isEmpty())
            symbols.append(it.key());
    }
    return symbols; // the map keeps its keys ascending
}

std::optional<double> KrakenFeed::price(const QString &symbol) const
{
    const auto ticker = m_tickers.constFind(symbol);
    if (ticker == m_tickers.cend())
        return std::nullopt;
    return krakenTickerNumber(*ticker, "c", 0);
}

std::optional<double> KrakenFeed::value(const QString &symbol, const QString &cur) const
{
    if (symbol == cur) {
        const auto held = m_balances.constFind(symbol);
        return held == m_balances.cend() ? std::nullopt : std::optional<double>(held->amount);
    }
    const std::optional<double> last = price(symbol);
    if (!last)
        return std::nullopt;
    return krakenProduct(m_balances.value(symbol).amount, *last);
}

QStringList KrakenFeed::shownSymbols(const QString &cur) const
{
    QList<std::pair<QString, double>> worth;
    for (const QString &symbol : pricedSymbols(cur)) {
        if (KrakenPortfolio::fiat().contains(symbol))
            continue;
        const double held = value(symbol, cur).value_or(0);
        if (held < minValue())
            continue;
        worth.append({symbol, held});
    }
    std::stable_sort(worth.begin(), worth.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList shown;
    for (qsizetype i = 0; i < worth.size() && i < maxRows; ++i)
        shown.append(worth.at(i).first);
    return shown;
}

QJsonObject KrakenFeed::snapshot() const
{
    const QString cur = currency();
    QJsonObject card{{QStringLiteral("hasKey"), hasKey()},
                     {QStringLiteral("currency"), cur},
                     {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()}};
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    if (!hasKey() || m_balances.isEmpty())
        return card;

    const double cash = m_balances.contains(cur) ? m_balances.value(cur).amount : 0;
    const QStringList shown = shownSymbols(cur);
    const QStringList priced = pricedSymbols(cur);
    double total = cash;
    double hiddenValue = 0;
    qint64 hidden = 0;
    for (const QString &symbol : priced) {
        const double worth = value(symbol, cur).value_or(0);
        total += worth;
        if (!shown.contains(symbol)) {
            hiddenValue += worth;
            ++hidden;
        }
    }
    for (auto it = m_balances.cbegin(); it != m_balances.cend(); ++it) {
        if (it.key() != cur && pairKey(it.key(), cur).isEmpty())
            ++hidden;
    }
    // A sum past the range of a double is no value: the card shows none rather than infinity.
    if (!std::isfinite(total) || !std::isfinite(hiddenValue))
        return card;

    const QHash<QString, QList<KrakenPortfolio::ClosePoint>> day = m_candles.value(QStringLiteral("1D"));
    QJsonArray coins;
    for (const QString &symbol : shown) {
        const QJsonObject ticker = m_tickers.value(symbol);
        const Amount held = m_balances.value(symbol);
        const double last = price(symbol).value_or(0);
        QJsonObject row{{QStringLiteral("sym"), symbol},
                        {QStringLiteral("amount"), held.amount},
                        {QStringLiteral("earn"), held.earn},
                        {QStringLiteral("price"), last},
                        {QStringLiteral("value"), krakenProduct(held.amount, last).value_or(0)}};
        const QList<KrakenPortfolio::ClosePoint> closes = day.value(symbol);
        const std::optional<double> reference = closes.isEmpty() ? krakenTickerNumber(ticker, "o", -1) : std::optional<double>(closes.first().close);
        if (reference && *reference > 0) {
            const double change = (last - *reference) / *reference;
            const double changeAbs = held.amount * (last - *reference);
            if (std::isfinite(change) && std::isfinite(changeAbs)) {
                row.insert(QStringLiteral("chg"), change);
                row.insert(QStringLiteral("chgAbs"), changeAbs);
            }
        }
        const struct {
            const char *name;
            const char *key;
            int index;
        } fields[] = {{"high", "h", 1}, {"low", "l", 1}, {"vwap", "p", 1}, {"volume", "v", 1}, {"open", "o", -1}, {"bid", "b", 0}, {"ask", "a", 0}};
        for (const auto &field : fields) {
            if (const std::optional<double> number = krakenTickerNumber(ticker, field.key, field.index))
                row.insert(QLatin1String(field.name), *number);
        }
        const QJsonArray trades = ticker.value(QLatin1String("t")).toArray();
        if (trades.size() >= 2 && trades.at(1).isDouble()) {
            if (const std::optional<qint64> count = Json::toInt64(trades.at(1)))
                row.insert(QStringLiteral("trades"), *count);
        }
        QJsonArray spark;
        for (const KrakenPortfolio::ClosePoint &point : closes)
            spark.append(point.close);
        row.insert(QStringLiteral("spark"), spark);
        coins.append(row);
    }

    QJsonObject histories;
    for (const Period &period : periods) {
        const QHash<QString, QList<KrakenPortfolio::ClosePoint>> series = m_candles.value(QLatin1String(period.label));
        QList<KrakenPortfolio::Holding> holdings;
        for (const QString &symbol : shown)
            holdings.append({m_balances.value(symbol).amount, series.value(symbol)});
        const QList<KrakenPortfolio::ValuePoint> points = KrakenPortfolio::combine(holdings, cash + hiddenValue);
        if (points.size() < 2)
            continue;
        QJsonArray times;
        QJsonArray values;
        double high = total;
        double low = total;
        for (qsizetype i = 0; i < points.size(); ++i) {
            // Every history ends at the card's total.
            const double v = i + 1 == points.size() ? total : points.at(i).value;
            times.append(points.at(i).t);
            values.append(krakenCents(v));
            high = std::max(high, v);
            low = std::min(low, v);
        }
        const double first = points.first().value;
        histories.insert(QLatin1String(period.label),
                         QJsonObject{{QStringLiteral("t"), times},
                                     {QStringLiteral("v"), values},
                                     {QStringLiteral("hi"), high},
                                     {QStringLiteral("lo"), low},
                                     {QStringLiteral("chgAbs"), total - first},
                                     {QStringLiteral("chg"), first > 0 ? (total - first) / first : 0.0}});
    }

    card.insert(QStringLiteral("coins"), coins);
    card.insert(QStringLiteral("periods"), histories);
    card.insert(QStringLiteral("total"), total);
    card.insert(QStringLiteral("cash"), cash);
    card.insert(QStringLiteral("hidden"), hidden);
    card.insert(QStringLiteral("hiddenValue"), hiddenValue);
    if (m_updatedAt)
        card.insert(QStringLiteral("updated"), m_updatedAt->toSecsSinceEpoch());
    return card;
}

std::optional<Feed::HomeLine> KrakenFeed::homeLine() const
{
    const QJsonObject card = snapshot();
    const QJsonValue total = card.value(QLatin1String("total"));
    if (!total.isDouble())
        return std::nullopt;
    QString line = MoneyFormat::whole(total.toDouble(), currency(), DateCard::locale());
    const QJsonValue dayChange = card.value(QLatin1String("periods")).toObject().value(QLatin1String("1D")).toObject().value(QLatin1String("chg"));
    const double change = dayChange.isDouble() ? dayChange.toDouble() : 0;
    if (std::abs(change) >= 0.0005)
        line += krakenPrintf(" %s%.1f%%", change > 0 ? "\u25b2" : "\u25bc", std::abs(change) * 100);
    const QString tone = change >= 0.0005 ? QStringLiteral("up") : change <= -0.0005 ? QStringLiteral("down") : QString();
    return HomeLine{line, tone, std::nullopt, {}};
}
