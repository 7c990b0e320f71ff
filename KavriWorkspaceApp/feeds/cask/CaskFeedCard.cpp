// The cask card the bar's page receives, and the day texts it is written with.
#include "feeds/cask/CaskFeed.h"

#include "cards/CardDates.h"
#include "feeds/FeedDays.h"
#include "feeds/cask/CaskPage.h"
#include "foundation/Timing.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
// Each row shows at most this many upcoming lots, while nLots still carries the full count.
constexpr int kCaskLotsShown = 4;
// The line spans up to 24 months in 48 evenly spaced samples, about two a month.
constexpr int kCaskSparkMonths = 24;
constexpr int kCaskSparkPoints = 48;

// A change as a ratio, or the integer 0 when its base is not positive.
QJsonValue caskChange(double now, double base)
{
    // now 110 against base 100 gives 0.1. A base of zero or less gives integer 0, so the JSON
    // never holds infinity or NaN.
    return base > 0 ? QJsonValue((now - base) / base) : QJsonValue(qint64(0));
}

double caskCents(double value)
{
    // 41.236 becomes 41.24. Spark values are rounded so the card's arrays stay short.
    return std::round(value * 100.0) / 100.0;
}

// What the card shows of one whisky, worked out once however many rows carry it.
struct CaskWhiskyFigures {
    double value = 0;
    // The value 30 days back, falling back to the current value so that d30 reads 0 when there is
    // no older point.
    double value30 = 0;
    QJsonArray spark;
    QString sparkFrom;
};
} // namespace

QString CaskFeed::shortDate(const QString &dayText)
{
    const std::optional<QDateTime> parsed = FeedDays::day(dayText);
    if (!parsed)
        return dayText;
    // The year is shown only when the day's year differs from the current local year, so "14 Mar"
    // appears this year and "14 Mar 2025" otherwise.
    return dayMonth(*parsed, parsed->date().year() != Timing::now().toLocalTime().date().year());
}

QString CaskFeed::dayMonth(const QDateTime &moment, bool withYear)
{
    // The locale's pattern generator is the costly part: made once per locale.
    static std::unique_ptr<CardDates::Templates> templates;
    // Both statics are shared by every call, and the templates are rebuilt only when the user's
    // locale id changes.
    static QString templatesLocale;
    const QString locale = CardDates::userLocaleId();
    if (!templates || templatesLocale != locale) {
        templates = std::make_unique<CardDates::Templates>(locale);
        templatesLocale = locale;
    }
    // The moment is moved to local time first, so the day shown is the user's calendar day.
    return templates->format(moment.toLocalTime(), withYear ? QStringLiteral("dMMMyyyy") : QStringLiteral("dMMM"));
}

std::optional<double> CaskFeed::value(const QString &day, const QList<WhiskyStats::Point> &history)
{
    // History is read newest first, and days are compared as text. With days D3 > D2 > D1, a `day`
    // between D2 and D3 returns D2's value, and one before D1 returns none.
    for (const WhiskyStats::Point &point : history) {
        if (point.d <= day)
            return point.v;
    }
    return std::nullopt;
}

CaskFeed::Spark CaskFeed::spark(const QList<WhiskyStats::Point> &history, int months, int points, const QDateTime &now)
{
    if (history.isEmpty())
        return {now, {}};
    // The last point counts as the oldest, which holds for newest-first history.
    const std::optional<QDateTime> oldest = FeedDays::day(history.last().d);
    if (!oldest)
        return {now, {}};
    const QDateTime back = now.addMonths(-months);
    // A whisky with a short history gets a line that spans only that history, not the full months.
    const QDateTime start = std::max(back, *oldest);
    // A span of 47 days with 48 points gives one sample a day. With points ≤ 1, or a start not
    // before now, the step is 0.
    const double stepMs = points > 1 ? double(start.msecsTo(now)) / double(points - 1) : 0;
    Spark out{start, {}};
    if (stepMs > 0) {
        for (int i = 0; i < points; ++i) {
            const QString at = FeedDays::text(start.addMSecs(qint64(std::llround(i * stepMs))));
            // Samples that fall before every point find no value and are skipped, so values can be
            // shorter than points.
            if (const std::optional<double> v = value(at, history))
                out.values.append(*v);
        }
    } else {
        // With no span to spread over, the newest value is given twice so the line still has two
        // ends.
        out.values = {history.first().v, history.first().v};
    }
    return out;
}

QJsonObject CaskFeed::snapshot() const
{
    const bool hasKey = !CaskPage::key(m_context).isEmpty();
    // The memo is keyed on key presence, today, the busy whisky and the pricing error. Changes to
    // the collection, cache or credits appear only after m_memo is cleared.
    const QString stamp = QStringList{hasKey ? QStringLiteral("true") : QStringLiteral("false"), FeedDays::text(Timing::now()), m_busy.value_or(QString()),
                                      m_lastError.value_or(QString())}
                              .join(u'|');
    if (m_memo && m_memo->stamp == stamp)
        return m_memo->card;
    const QJsonObject card = buildCard(hasKey);
    m_memo = Memo{stamp, card};
    return card;
}

QJsonObject CaskFeed::buildCard(bool hasKey) const
{
    const QDateTime now = Timing::now();
    const QString today = FeedDays::text(now);
    const QString day30 = FeedDays::text(now.addDays(-30));

    // Keyed by Whisky ID, so several bottles of one whisky compute their history figures and spark
    // once.
    QHash<QString, CaskWhiskyFigures> figures;
    struct Row {
        QJsonObject object;
        // Unpriced rows keep -1 and so sort below any priced row with a non-negative subtotal.
        double key = -1;
    };
    QList<Row> rows;
    qint64 n = 0;
    qint64 priced = 0;
    double total = 0;
    double total30 = 0;
    double cost = 0;
    double costValue = 0;

    for (const CaskBottle &bottle : m_bottles) {
        // n counts bottles by quantity, saturating instead of overflowing, while priced counts
        // rows.
        n = WhiskyStats::saturatingSum(n, bottle.quantity);
        const Entry entry = m_cache.entries.value(bottle.whiskyId);
        QJsonObject row{{QStringLiteral("id"), bottle.id}, {QStringLiteral("name"), bottle.name}, {QStringLiteral("qty"), bottle.quantity},
                        {QStringLiteral("wid"), bottle.whiskyId}};
        if (bottle.price)
            row.insert(QStringLiteral("buy"), *bottle.price);
        if (bottle.bought)
            row.insert(QStringLiteral("bought"), shortDate(*bottle.bought));
        if (entry.error)
            row.insert(QStringLiteral("err"), *entry.error);

        const std::optional<double> value =
            entry.pricing ? (entry.pricing->marketValue ? entry.pricing->marketValue : entry.pricing->latestAvg) : std::nullopt;
        double sortKey = -1;
        if (value) {
            const WhiskyStats::Pricing &p = *entry.pricing;
            auto known = figures.find(bottle.whiskyId);
            if (known == figures.end()) {
                CaskWhiskyFigures made;
                made.value = *value;
                made.value30 = CaskFeed::value(day30, p.history).value_or(*value);
                const Spark line = spark(p.history, kCaskSparkMonths, kCaskSparkPoints, now);
                for (double v : line.values)
                    made.spark.append(caskCents(v));
                made.sparkFrom = shortDate(FeedDays::text(line.from));
                known = figures.insert(bottle.whiskyId, made);
            }
            const CaskWhiskyFigures &f = *known;
            const double quantity = double(bottle.quantity);
            ++priced;
            // Cost and costValue sum only rows with a purchase price, so the card's vsBuy compares
            // like with like.
            if (bottle.price) {
                row.insert(QStringLiteral("vsBuy"), caskChange(f.value, *bottle.price));
                cost += *bottle.price * quantity;
                costValue += f.value * quantity;
            }
            row.insert(QStringLiteral("value"), f.value);
            row.insert(QStringLiteral("sub"), f.value * quantity);
            row.insert(QStringLiteral("d30"), caskChange(f.value, f.value30));
            row.insert(QStringLiteral("spark"), f.spark);
            row.insert(QStringLiteral("sparkFrom"), f.sparkFrom);
            if (p.latestDate) {
                row.insert(QStringLiteral("last"), QJsonObject{{QStringLiteral("date"), shortDate(*p.latestDate)},
                                                               {QStringLiteral("avg"), p.latestAvg.value_or(0)},
                                                               {QStringLiteral("min"), p.latestMin.value_or(0)},
                                                               {QStringLiteral("max"), p.latestMax.value_or(0)},
                                                               {QStringLiteral("n"), p.latestTrades.value_or(0)}});
            }
            if (p.maxPrice && p.maxDate)
                row.insert(QStringLiteral("high"), QJsonObject{{QStringLiteral("date"), shortDate(*p.maxDate)}, {QStringLiteral("p"), *p.maxPrice}});
            if (p.y12Trades && *p.y12Trades >= 1) {
                row.insert(QStringLiteral("y12"), QJsonObject{{QStringLiteral("min"), p.y12Min.value_or(0)},
                                                              {QStringLiteral("max"), p.y12Max.value_or(0)},
                                                              {QStringLiteral("avg"), p.y12Avg.value_or(0)},
                                                              {QStringLiteral("n"), *p.y12Trades},
                                                              {QStringLiteral("chg"), p.y12Change.value_or(0)}});
            }
            row.insert(QStringLiteral("trades"), p.totalTrades.value_or(0));
            // Set when the pricing came back under a Whisky ID other than the bottle's.
            if (p.whiskyId != bottle.whiskyId)
                row.insert(QStringLiteral("group"), p.whiskyId);
            if (entry.pricedAt)
                row.insert(QStringLiteral("age"), entry.pricedAt->secsTo(now) / 86400);
            total += f.value * quantity;
            total30 += f.value30 * quantity;
            sortKey = f.value * quantity;
        } else {
            QString pending;
            // Pending text order: a fetch under way, then the cached error, then "waiting" when a
            // key exists, else empty.
            if (m_busy == bottle.whiskyId)
                pending = QStringLiteral("fetching prices…");
            else if (entry.error)
                pending = *entry.error;
            else if (hasKey)
                pending = QStringLiteral("waiting for prices");
            row.insert(QStringLiteral("pending"), pending);
        }

        if (entry.lots) {
            QList<WhiskyStats::Lot> upcoming;
            for (const WhiskyStats::Lot &lot : *entry.lots) {
                // End days are compared as text. A lot ending today, or with no end, is still
                // upcoming.
                if (!lot.end || *lot.end >= today)
                    upcoming.append(lot);
            }
            // Lots without an end sort as empty text, which puts them first. Being stable, the
            // sort keeps cache order among equal ends.
            std::stable_sort(upcoming.begin(), upcoming.end(),
                             [](const WhiskyStats::Lot &a, const WhiskyStats::Lot &b) { return a.end.value_or(QString()) < b.end.value_or(QString()); });
            QJsonArray lots;
            for (qsizetype i = 0; i < upcoming.size() && i < kCaskLotsShown; ++i) {
                const WhiskyStats::Lot &lot = upcoming.at(i);
                lots.append(QJsonObject{{QStringLiteral("house"), lot.house},
                                        {QStringLiteral("auction"), lot.auction},
                                        {QStringLiteral("end"), lot.end ? shortDate(*lot.end) : QString()},
                                        {QStringLiteral("lot"), lot.lot.value_or(QString())}});
            }
            row.insert(QStringLiteral("lots"), lots);
            row.insert(QStringLiteral("nLots"), qint64(upcoming.size()));
        }
        rows.append(Row{row, sortKey});
    }

    // Highest subtotal first. Ties, including every unpriced row, keep collection order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.key > b.key; });
    QJsonArray bottles;
    for (const Row &row : std::as_const(rows))
        bottles.append(row.object);

    QJsonObject card{{QStringLiteral("hasKey"), hasKey},
                     {QStringLiteral("currency"), QStringLiteral("EUR")},
                     {QStringLiteral("locale"), QLocale::system().bcp47Name()},
                     {QStringLiteral("bottles"), bottles},
                     {QStringLiteral("n"), n},
                     {QStringLiteral("priced"), priced},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("d30"), caskChange(total, total30)},
                     {QStringLiteral("at"), now.toSecsSinceEpoch()},
                     {QStringLiteral("every"), refreshDays()}};
    // Positive cost guards the division and keeps the comparison off cards without purchase
    // prices.
    if (cost > 0) {
        card.insert(QStringLiteral("cost"), cost);
        card.insert(QStringLiteral("costValue"), costValue);
        card.insert(QStringLiteral("vsBuy"), (costValue - cost) / cost);
    }
    if (m_cache.credits) {
        const WhiskyStats::Credits &c = *m_cache.credits;
        card.insert(QStringLiteral("credits"), QJsonObject{{QStringLiteral("used"), c.usage},
                                                           {QStringLiteral("limit"), c.limit},
                                                           {QStringLiteral("left"), c.left()},
                                                           {QStringLiteral("cycle"), c.cycle ? shortDate(*c.cycle) : QString()}});
    }
    // A file error hides the pricing error, the same choice lastError() makes.
    if (const OptionalText error = m_fileError ? m_fileError : m_lastError)
        card.insert(QStringLiteral("error"), *error);
    return card;
}
