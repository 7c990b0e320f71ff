#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskCache.h"
#include "feeds/cask/WhiskyStats.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {
// Seeds in the services' and the files' shapes that the mutations start from.
const QList<QByteArray> kCaskSeeds{
    R"({"whisky_id":"BG7","market_value":120.5,"latest_auction_price":{"price_date":"2026-02-20","buyer_price_avg":110},"market_value_history":[{"date":"2026-03-01","market_value":120.5}]})",
    R"({"listings":[{"auction_house":"H","auction":" A\t","auction_end_date":"2026-04-01","lot_number":"17"}]})",
    R"({"results":[{"whisky_id":"WB1","whisky_name":"One","parent_bottle_group_id":"BG9"}]})",
    R"({"credit_usage":12.9,"credit_limit":500,"credit_cycle":"2026-04-01"})",
    R"({"bottles":[{"id":"A","whiskyId":"WB1","name":"N","quantity":2,"price":45.5,"bought":"2025-01-02"}]})",
    R"({"entries":{"WB1":{"pricing":{"whiskyId":"WB1","history":[{"d":"2026-01-01","v":1}]},"pricedAt":1.5,"lots":[{"house":"H","auction":"A"}]}},"lastSpend":2,"lots":false})",
};

// `bytes` with a few random bytes replaced, inserted or cut.
QByteArray caskMutated(QByteArray bytes, QRandomGenerator &random)
{
    static const QByteArray alphabet = "{}[]\":,0123456789-.eE tnfrulWBG\\\x00\xff";
    const int edits = 1 + int(random.bounded(4));
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = random.bounded(int(bytes.size()));
        const char c = alphabet.at(random.bounded(int(alphabet.size())));
        switch (random.bounded(3)) {
        case 0:
            bytes[at] = c;
            break;
        case 1:
            bytes.insert(at, c);
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}
} // namespace

// Seeded mutations of answers and files: the readers never fail, what they keep stays in
// shape, and what the files decode writes back to the same.
class CaskFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readersAndDecoders()
    {
        QRandomGenerator random(50);
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        for (int round = 0; round < 3000; ++round) {
            const QByteArray bytes = caskMutated(kCaskSeeds.at(round % kCaskSeeds.size()), random);
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            const QJsonValue answer = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            const WhiskyStats::Pricing pricing = WhiskyStats::readPricing(answer, QStringLiteral("WB1"));
            QVERIFY(pricing.history.size() <= WhiskyStats::maxHistory);
            QCOMPARE(WhiskyStats::pricingFromJson(WhiskyStats::toJson(pricing)), std::optional(pricing));
            for (const WhiskyStats::Lot &lot : WhiskyStats::readLots(answer))
                QCOMPARE(WhiskyStats::lotFromJson(WhiskyStats::toJson(lot)), std::optional(lot));
            WhiskyStats::readHits(answer);
            const WhiskyStats::Credits credits = WhiskyStats::readCredits(answer, at);
            QVERIFY(credits.left() >= 0);
            const auto bottles = CaskBottles::decode(bytes);
            if (const auto *list = std::get_if<QList<CaskBottle>>(&bottles)) {
                for (const CaskBottle &bottle : *list)
                    QVERIFY(bottle.quantity >= 1);
                QCOMPARE(CaskBottles::decode(CaskBottles::encode(*list)), bottles);
            }
            if (const std::optional<CaskCache> cache = CaskCache::decode(bytes))
                QCOMPARE(CaskCache::decode(cache->encode()), cache);
        }
    }

    // Whatever is typed, a recognised Whisky ID is "WB" or "BG" and digits.
    void whiskyIDs()
    {
        QRandomGenerator random(51);
        static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("(WB|BG)[0-9]+")));
        const QList<QByteArray> seeds{"wb123", " BG42 ", "https://www.whiskybase.com/whiskies/whisky/4567/x", "whiskystats.com/whisky/89", "12345678"};
        for (int round = 0; round < 5000; ++round) {
            const QString typed = QString::fromUtf8(caskMutated(seeds.at(round % seeds.size()), random));
            const std::optional<QString> id = WhiskyStats::whiskyID(typed);
            if (id)
                QVERIFY2(shape.match(*id).hasMatch(), qPrintable(typed + QStringLiteral(" → ") + *id));
        }
    }
};

QUILLMOR_TEST(CaskFuzzTest)
#include "CaskFuzzTest.moc"
