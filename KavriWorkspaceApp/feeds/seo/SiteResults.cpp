// Google's figures shaped for the website card: PageSpeed Insights, Search Console, the
// property that covers the site, Google's error texts and the glance line's short counts.
#include "feeds/seo/SiteAudit.h"

#include "foundation/Json.h"
#include "foundation/TextCut.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace SiteAudit {

namespace {

constexpr qsizetype kErrorChars = 200;

// A number rounded half away from zero to `places` decimals.
double rounded(double value, int places)
{
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

qint64 truncated(double value)
{
    return Json::truncatedInt64(value).value_or(0);
}

// A figure the card can carry: one too large to scale (1e308 × 1000) reads 0, as a count
// too large for an integer does.
double cardFigure(double value)
{
    return std::isfinite(value) ? value : 0;
}

QJsonObject totals(const std::optional<Row> &row)
{
    if (!row)
        return QJsonObject{{QStringLiteral("clicks"), 0}, {QStringLiteral("impressions"), 0},
                           {QStringLiteral("ctr"), 0.0}, {QStringLiteral("position"), 0.0}};
    return QJsonObject{{QStringLiteral("clicks"), truncated(row->clicks)},
                       {QStringLiteral("impressions"), truncated(row->impressions)},
                       {QStringLiteral("ctr"), cardFigure(std::round(row->ctr * 1000) / 10)},
                       {QStringLiteral("position"), cardFigure(rounded(row->position, 1))}};
}

QString firstKey(const Row &row)
{
    return row.keys.value(0);
}

double number(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0;
}

} // namespace

QJsonObject pageSpeed(const QJsonObject &answer)
{
    const QJsonObject lighthouse = answer.value(QLatin1String("lighthouseResult")).toObject();
    const QJsonObject categories = lighthouse.value(QLatin1String("categories")).toObject();
    const QJsonObject audits = lighthouse.value(QLatin1String("audits")).toObject();
    QJsonObject result;
    static const std::pair<const char *, const char *> categoryKeys[] = {
        {"performance", "performance"}, {"seo", "seo"}, {"accessibility", "accessibility"}, {"best-practices", "bestPractices"}};
    for (const auto &[category, key] : categoryKeys) {
        const QJsonValue score = categories.value(QLatin1String(category)).toObject().value(QLatin1String("score"));
        if (!score.isDouble())
            continue;
        if (const std::optional<qint64> whole = Json::roundedInt64(score.toDouble() * 100))
            result.insert(QLatin1String(key), *whole);
    }

    QJsonObject lab;
    const auto numeric = [&audits](const char *audit) { return audits.value(QLatin1String(audit)).toObject().value(QLatin1String("numericValue")); };
    if (const QJsonValue lcp = numeric("largest-contentful-paint"); lcp.isDouble())
        lab.insert(QStringLiteral("lcp"), truncated(lcp.toDouble()));
    // A shift too large to round (1e308 × 1000) is no value: the card holds no null.
    if (const QJsonValue cls = numeric("cumulative-layout-shift"); cls.isDouble() && std::isfinite(rounded(cls.toDouble(), 3)))
        lab.insert(QStringLiteral("cls"), rounded(cls.toDouble(), 3));
    if (const QJsonValue tbt = numeric("total-blocking-time"); tbt.isDouble())
        lab.insert(QStringLiteral("tbt"), truncated(tbt.toDouble()));
    if (const QJsonValue fcp = numeric("first-contentful-paint"); fcp.isDouble())
        lab.insert(QStringLiteral("fcp"), truncated(fcp.toDouble()));
    result.insert(QStringLiteral("lab"), lab);

    const QJsonObject metrics = answer.value(QLatin1String("loadingExperience")).toObject().value(QLatin1String("metrics")).toObject();
    static const std::pair<const char *, const char *> fieldKeys[] = {
        {"LARGEST_CONTENTFUL_PAINT_MS", "lcp"}, {"INTERACTION_TO_NEXT_PAINT", "inp"}, {"CUMULATIVE_LAYOUT_SHIFT_SCORE", "cls"}};
    QJsonObject field;
    for (const auto &[metricKey, key] : fieldKeys) {
        const QJsonObject metric = metrics.value(QLatin1String(metricKey)).toObject();
        const QJsonValue percentile = metric.value(QLatin1String("percentile"));
        if (!percentile.isDouble())
            continue;
        const QJsonValue category = metric.value(QLatin1String("category"));
        const bool shift = QLatin1String(key) == QLatin1String("cls");
        field.insert(QLatin1String(key), QJsonObject{{QStringLiteral("p75"), shift ? percentile.toDouble() / 100 : percentile.toDouble()},
                                                     {QStringLiteral("cat"), category.isString() ? category.toString().toLower() : QString()}});
    }
    if (!field.isEmpty())
        result.insert(QStringLiteral("field"), field);
    return result;
}

std::optional<QString> googleError(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (const QJsonValue message = error.toObject().value(QLatin1String("message")); message.isString())
        return TextCut::first(message.toString(), kErrorChars);
    if (const QJsonValue description = object.value(QLatin1String("error_description")); description.isString())
        return description.toString();
    if (error.isString())
        return error.toString();
    return std::nullopt;
}

std::optional<QString> matchProperty(const QString &site, const QStringList &properties)
{
    const QUrl url(site);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QString bare = host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    const QLatin1String domainMark("sc-domain:");
    for (const QString &property : properties) {
        if (!property.startsWith(domainMark))
            continue;
        const QString domain = property.mid(domainMark.size()).toLower();
        if (bare == domain || bare.endsWith(QLatin1Char('.') + domain) || host == domain)
            return property;
    }
    const QString lowered = site.toLower();
    std::optional<QString> best;
    for (const QString &property : properties) {
        if (property.startsWith(domainMark) || !lowered.startsWith(property.toLower()))
            continue;
        if (!best || property.size() > best->size())
            best = property;
    }
    return best;
}

QString day(const QDateTime &at)
{
    static const QTimeZone searchConsoleZone(QByteArrayLiteral("America/Los_Angeles"));
    return at.toTimeZone(searchConsoleZone).toString(QStringLiteral("yyyy-MM-dd"));
}

QList<Row> rows(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue list = document.isObject() ? document.object().value(QLatin1String("rows")) : QJsonValue();
    if (!list.isArray())
        return {};
    QList<Row> found;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return {}; // a list of something else is not a list of rows
        const QJsonObject object = entry.toObject();
        Row row;
        const QJsonValue keys = object.value(QLatin1String("keys"));
        const QJsonArray keyList = keys.toArray();
        if (keys.isArray() && std::all_of(keyList.begin(), keyList.end(), [](const QJsonValue &key) { return key.isString(); })) {
            for (const QJsonValue &key : keyList)
                row.keys.append(key.toString());
        }
        row.clicks = number(object.value(QLatin1String("clicks")));
        row.impressions = number(object.value(QLatin1String("impressions")));
        row.ctr = number(object.value(QLatin1String("ctr")));
        row.position = number(object.value(QLatin1String("position")));
        found.append(row);
    }
    return found;
}

QJsonObject searchConsole(const QList<Row> &days, const std::optional<Row> &total, const std::optional<Row> &prev,
                          const QList<Row> &queries, const QDateTime &start, const QDateTime &end)
{
    QJsonObject result = totals(total);
    result.insert(QStringLiteral("prev"), totals(prev));
    QList<Row> sorted = days;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row &a, const Row &b) { return firstKey(a) < firstKey(b); });
    QJsonArray dayList;
    for (const Row &row : std::as_const(sorted))
        dayList.append(QJsonObject{{QStringLiteral("d"), firstKey(row)}, {QStringLiteral("c"), truncated(row.clicks)}, {QStringLiteral("i"), truncated(row.impressions)}});
    result.insert(QStringLiteral("days"), dayList);
    QJsonArray queryList;
    for (const Row &row : queries)
        queryList.append(QJsonObject{{QStringLiteral("q"), firstKey(row)},
                                     {QStringLiteral("clicks"), truncated(row.clicks)},
                                     {QStringLiteral("impressions"), truncated(row.impressions)},
                                     {QStringLiteral("position"), cardFigure(rounded(row.position, 1))}});
    result.insert(QStringLiteral("queries"), queryList);
    result.insert(QStringLiteral("from"), day(start));
    result.insert(QStringLiteral("to"), day(end));
    return result;
}

QString shortCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    if (count >= 10000)
        return QString::number(count / 1000) + QLatin1Char('k');
    // printf's "%.1f": the shortest correct rounding of the exact value (1250 gives 1.2).
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, double(count) / 1000, std::chars_format::fixed, 1);
    return QString::fromLatin1(digits, written.ptr - digits) + QLatin1Char('k');
}

} // namespace SiteAudit
