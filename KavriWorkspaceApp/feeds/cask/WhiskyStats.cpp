#include "feeds/cask/WhiskyStats.h"

#include "feeds/FeedHosts.h"
#include "feeds/PageJson.h"
#include "foundation/Json.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace WhiskyStats {

namespace {

const QString kKeyRefused = QStringLiteral("Whiskystats refused the key.");

std::optional<QString> text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QJsonObject nested(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// The list's objects; absent when it is no list or holds anything else.
std::optional<QList<QJsonObject>> objects(const QJsonValue &value)
{
    return PageJson::dictionaries(value);
}

// Stored forms: a member that must be there, or may be (null counting as absent).
template<typename T>
struct Field {
    bool ok = true;
    std::optional<T> value;
};

bool present(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
}

// Reads an optional stored member with `read`; `ok` false when it is there in another kind.
template<typename T, typename Read>
Field<T> optionalField(const QJsonObject &object, const char *key, Read read)
{
    if (!present(object, key))
        return {};
    const std::optional<T> value = read(object.value(QLatin1String(key)));
    return Field<T>{value.has_value(), value};
}

std::optional<QString> storedText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}
std::optional<double> storedNumber(const QJsonValue &value)
{
    return num(value);
}
std::optional<qint64> storedWhole(const QJsonValue &value)
{
    return value.isDouble() ? Json::toInt64(value.toDouble()) : std::nullopt;
}

template<typename T>
void put(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

qint64 Credits::left() const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(limit, usage, &difference))
        return usage < 0 ? std::numeric_limits<qint64>::max() : 0;
    return std::max<qint64>(0, difference);
}

qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString Failure::sentence() const
{
    switch (kind) {
    case Kind::http:
        return QStringLiteral("Whiskystats answered HTTP %1.").arg(status);
    case Kind::key:
        return kKeyRefused;
    case Kind::notFound:
        return QStringLiteral("Whiskystats does not know this Whisky ID.");
    case Kind::rateLimited:
        return QStringLiteral("Whiskystats: too many requests, trying later.");
    case Kind::budget:
    case Kind::paced:
    case Kind::transport:
    case Kind::unreadable:
        break;
    }
    return text;
}

std::optional<double> num(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> whole(const QJsonValue &value)
{
    const std::optional<double> number = num(value);
    return number ? Json::truncatedInt64(*number) : std::nullopt;
}

QString trimSpaces(const QString &text)
{
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

std::optional<QString> whiskyID(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    static const QRegularExpression bare(QRegularExpression::anchoredPattern(QStringLiteral("(WB|BG)?[0-9]{1,8}")),
                                         QRegularExpression::CaseInsensitiveOption);
    if (bare.match(trimmed).hasMatch()) {
        const QString upper = trimmed.toUpper();
        return upper.startsWith(u'W') || upper.startsWith(u'B') ? upper : QStringLiteral("WB") + upper;
    }
    static const QRegularExpression whiskybase(QRegularExpression::escape(QLatin1String(FeedHosts::whiskybaseSite))
                                                   + QStringLiteral("/whiskies/whisky/([0-9]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression whiskystats(QRegularExpression::escape(QLatin1String(FeedHosts::whiskyStatsSite))
                                                    + QStringLiteral("/whisky/([0-9]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression *address : {&whiskybase, &whiskystats}) {
        const QRegularExpressionMatch match = address->match(trimmed);
        if (match.hasMatch())
            return QStringLiteral("WB") + match.captured(1);
    }
    return std::nullopt;
}

Credits readCredits(const QJsonValue &answer, const QDateTime &at)
{
    const QJsonObject object = answer.toObject();
    return Credits{whole(object.value(QLatin1String("credit_usage"))).value_or(0), whole(object.value(QLatin1String("credit_limit"))).value_or(0),
                   text(object, "credit_cycle"), at};
}

QList<Hit> readHits(const QJsonValue &answer)
{
    QList<Hit> hits;
    for (const QJsonObject &element : objects(answer.toObject().value(QLatin1String("results"))).value_or(QList<QJsonObject>())) {
        const std::optional<QString> id = text(element, "whisky_id");
        const std::optional<QString> name = text(element, "whisky_name");
        if (id && name)
            hits.append(Hit{*id, *name, text(element, "parent_bottle_group_id")});
    }
    return hits;
}

Pricing readPricing(const QJsonValue &answer, const QString &asked)
{
    const QJsonObject top = answer.toObject();
    const QJsonObject latest = nested(top, "latest_auction_price");
    const QJsonObject max = nested(top, "max_auction_price");
    const QJsonObject year = nested(top, "latest_12m");
    Pricing pricing;
    pricing.whiskyId = text(top, "whisky_id").value_or(asked);
    pricing.marketValue = num(top.value(QLatin1String("market_value")));
    pricing.marketValueDate = text(top, "market_value_date");
    pricing.totalTrades = whole(top.value(QLatin1String("total_trades")));
    pricing.latestDate = text(latest, "price_date");
    pricing.latestAvg = num(latest.value(QLatin1String("buyer_price_avg")));
    pricing.latestMin = num(latest.value(QLatin1String("buyer_price_min")));
    pricing.latestMax = num(latest.value(QLatin1String("buyer_price_max")));
    pricing.latestTrades = whole(latest.value(QLatin1String("number_of_trades")));
    pricing.maxDate = text(max, "price_date");
    pricing.maxPrice = num(max.value(QLatin1String("buyer_price")));
    pricing.y12Change = num(year.value(QLatin1String("market_value_change_pct")));
    pricing.y12Min = num(year.value(QLatin1String("buyer_price_min")));
    pricing.y12Max = num(year.value(QLatin1String("buyer_price_max")));
    pricing.y12Avg = num(year.value(QLatin1String("buyer_price_avg")));
    pricing.y12Trades = whole(year.value(QLatin1String("number_of_trades")));
    for (const QJsonObject &element : objects(top.value(QLatin1String("market_value_history"))).value_or(QList<QJsonObject>())) {
        const std::optional<QString> day = text(element, "date");
        const std::optional<double> value = num(element.value(QLatin1String("market_value")));
        if (day && value)
            pricing.history.append(Point{*day, *value});
        if (pricing.history.size() >= maxHistory)
            break;
    }
    return pricing;
}

QList<Lot> readLots(const QJsonValue &answer)
{
    QList<Lot> lots;
    for (const QJsonObject &element : objects(answer.toObject().value(QLatin1String("listings"))).value_or(QList<QJsonObject>())) {
        if (lots.size() >= maxLots)
            break;
        lots.append(Lot{text(element, "auction_house").value_or(QString()), trimSpaces(text(element, "auction").value_or(QString())),
                        text(element, "auction_end_date"), text(element, "lot_number"), text(element, "price_market_code")});
    }
    return lots;
}

double seconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

std::optional<QDateTime> timeFromJson(const QJsonValue &value)
{
    const std::optional<double> number = num(value);
    const std::optional<qint64> ms = number ? Json::roundedInt64(*number * 1000.0) : std::nullopt;
    if (!ms)
        return std::nullopt;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QJsonObject toJson(const Credits &credits)
{
    QJsonObject object{{QStringLiteral("usage"), credits.usage}, {QStringLiteral("limit"), credits.limit}, {QStringLiteral("at"), seconds(credits.at)}};
    put(object, "cycle", credits.cycle);
    return object;
}

QJsonObject toJson(const Pricing &p)
{
    QJsonObject object{{QStringLiteral("whiskyId"), p.whiskyId}};
    put(object, "marketValue", p.marketValue);
    put(object, "marketValueDate", p.marketValueDate);
    put(object, "totalTrades", p.totalTrades);
    put(object, "latestDate", p.latestDate);
    put(object, "latestAvg", p.latestAvg);
    put(object, "latestMin", p.latestMin);
    put(object, "latestMax", p.latestMax);
    put(object, "latestTrades", p.latestTrades);
    put(object, "maxDate", p.maxDate);
    put(object, "maxPrice", p.maxPrice);
    put(object, "y12Change", p.y12Change);
    put(object, "y12Min", p.y12Min);
    put(object, "y12Max", p.y12Max);
    put(object, "y12Avg", p.y12Avg);
    put(object, "y12Trades", p.y12Trades);
    QJsonArray history;
    for (const Point &point : p.history)
        history.append(QJsonObject{{QStringLiteral("d"), point.d}, {QStringLiteral("v"), point.v}});
    object.insert(QStringLiteral("history"), history);
    return object;
}

QJsonObject toJson(const Lot &lot)
{
    QJsonObject object{{QStringLiteral("house"), lot.house}, {QStringLiteral("auction"), lot.auction}};
    put(object, "end", lot.end);
    put(object, "lot", lot.lot);
    put(object, "market", lot.market);
    return object;
}

std::optional<Credits> creditsFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const std::optional<qint64> usage = storedWhole(object.value(QLatin1String("usage")));
    const std::optional<qint64> limit = storedWhole(object.value(QLatin1String("limit")));
    const std::optional<QDateTime> at = timeFromJson(object.value(QLatin1String("at")));
    const Field<QString> cycle = optionalField<QString>(object, "cycle", storedText);
    if (!value.isObject() || !usage || !limit || !at || !cycle.ok)
        return std::nullopt;
    return Credits{*usage, *limit, cycle.value, *at};
}

std::optional<Pricing> pricingFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const std::optional<QString> id = storedText(object.value(QLatin1String("whiskyId")));
    const QJsonValue history = object.value(QLatin1String("history"));
    if (!value.isObject() || !id || !history.isArray())
        return std::nullopt;
    Pricing p;
    p.whiskyId = *id;
    bool ok = true;
    const auto number = [&](const char *key, std::optional<double> &into) {
        const Field<double> field = optionalField<double>(object, key, storedNumber);
        ok = ok && field.ok;
        into = field.value;
    };
    const auto words = [&](const char *key, std::optional<QString> &into) {
        const Field<QString> field = optionalField<QString>(object, key, storedText);
        ok = ok && field.ok;
        into = field.value;
    };
    const auto count = [&](const char *key, std::optional<qint64> &into) {
        const Field<qint64> field = optionalField<qint64>(object, key, storedWhole);
        ok = ok && field.ok;
        into = field.value;
    };
    number("marketValue", p.marketValue);
    words("marketValueDate", p.marketValueDate);
    count("totalTrades", p.totalTrades);
    words("latestDate", p.latestDate);
    number("latestAvg", p.latestAvg);
    number("latestMin", p.latestMin);
    number("latestMax", p.latestMax);
    count("latestTrades", p.latestTrades);
    words("maxDate", p.maxDate);
    number("maxPrice", p.maxPrice);
    number("y12Change", p.y12Change);
    number("y12Min", p.y12Min);
    number("y12Max", p.y12Max);
    number("y12Avg", p.y12Avg);
    count("y12Trades", p.y12Trades);
    for (const QJsonValue &element : history.toArray()) {
        const QJsonObject point = element.toObject();
        const std::optional<QString> d = storedText(point.value(QLatin1String("d")));
        const std::optional<double> v = num(point.value(QLatin1String("v")));
        if (!element.isObject() || !d || !v)
            return std::nullopt;
        p.history.append(Point{*d, *v});
    }
    if (!ok)
        return std::nullopt;
    return p;
}

std::optional<Lot> lotFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const std::optional<QString> house = storedText(object.value(QLatin1String("house")));
    const std::optional<QString> auction = storedText(object.value(QLatin1String("auction")));
    const Field<QString> end = optionalField<QString>(object, "end", storedText);
    const Field<QString> lot = optionalField<QString>(object, "lot", storedText);
    const Field<QString> market = optionalField<QString>(object, "market", storedText);
    if (!value.isObject() || !house || !auction || !end.ok || !lot.ok || !market.ok)
        return std::nullopt;
    return Lot{*house, *auction, end.value, lot.value, market.value};
}

} // namespace WhiskyStats
