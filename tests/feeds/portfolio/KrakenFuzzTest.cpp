#include "feeds/portfolio/KrakenFeed.h"
#include "feeds/portfolio/KrakenPortfolio.h"
#include "foundation/Json.h"
#include "KrakenFeedTestAccess.h"
#include "KrakenHarness.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace KrakenFixture;

namespace {
// Pieces answers are made of, the awkward ones among them.
const QList<QByteArray> kAtoms{"\"0.1\"", "\"nan\"", "\"inf\"", "\"-inf\"", "\"1e999\"", "\"1e-400\"", "\"0x1p3\"", "\" 1\"", "\".5\"",
                               "\"1.\"", "\"-0\"", "0", "-1", "1e308", "3", "true", "null", "\"\"", "[]", "{}", "\"XXBT\"", "\"1,5\""};

QByteArray atom(QRandomGenerator &random)
{
    return kAtoms.at(random.bounded(kAtoms.size()));
}

QByteArray array(QRandomGenerator &random, int most)
{
    QByteArray out = "[";
    const int n = random.bounded(most + 1);
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + atom(random);
    return out + "]";
}

// A ticker record of random values, some keys missing.
QByteArray ticker(QRandomGenerator &random)
{
    QByteArray out = "{";
    for (const char *key : {"a", "b", "c", "v", "p", "t", "l", "h"}) {
        if (random.bounded(5) == 0)
            continue;
        out += (out.size() > 1 ? "," : "") + ("\"" + QByteArray(key) + "\":" + (random.bounded(4) ? array(random, 3) : atom(random)));
    }
    if (random.bounded(2))
        out += (out.size() > 1 ? ",\"o\":" : "\"o\":") + atom(random);
    return out + "}";
}

double number(QRandomGenerator &random)
{
    const std::optional<double> read = Json::decimal(QStringView(QString::fromLatin1(atom(random)).remove(QLatin1Char('"'))));
    return read.value_or(random.bounded(1000.0));
}

// Every number of a JSON value is finite.
bool finite(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        return std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return finite(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue &v) { return finite(v); });
    }
    return true;
}
} // namespace

// Seeded random answers through the readers and the card: nothing crashes, and the card
// stays JSON with finite numbers only.
class KrakenFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersAndCards()
    {
        QRandomGenerator random(49);
        Harness h;
        for (int round = 0; round < 300; ++round) {
            // The answer reader: an object, or one of its sentences.
            const QByteArray body = random.bounded(3) ? ("{\"error\":" + array(random, 2) + ",\"result\":" + (random.bounded(2) ? ticker(random) : atom(random)) + "}")
                                                      : atom(random);
            const auto read = KrakenFeedTestAccess::result(body, int(random.bounded(600)));
            if (const QString *sentence = std::get_if<QString>(&read))
                QVERIFY2(sentence->endsWith(QLatin1Char('.')) || sentence->startsWith(QStringLiteral("Kraken: ")), qPrintable(*sentence));

            // The balance and candle readers over the same kind of answer.
            const QJsonObject answer = QJsonDocument::fromJson("{\"XXBT\":" + atom(random) + ",\"XBT.M\":" + atom(random)
                                                               + ",\"PAIR\":[" + array(random, 6) + "," + array(random, 8) + "],\"last\":"
                                                               + atom(random) + "}")
                                           .object();
            for (const KrakenFeed::Amount &held : KrakenFeed::readBalances(answer, {{"XXBT", "XBT"}}))
                QVERIFY(std::isfinite(held.amount) && held.amount > 0 && held.earn <= held.amount);
            for (const KrakenPortfolio::ClosePoint &point : KrakenFeed::readCandles(answer, 97))
                QVERIFY(std::isfinite(point.close));

            KrakenFeedTestAccess::Loaded loaded;
            loaded.pairs = {{"XBT/EUR", "XXBTZEUR"}, {"ETH/EUR", "XETHZEUR"}, {"USD/EUR", "ZUSDZEUR"}};
            for (const char *code : {"XXBT", "XBT.M", "ETH2.S", "ZEUR", "ZUSD", "DOT", ".S", ""}) {
                if (random.bounded(2))
                    continue;
                const KrakenPortfolio::Normalized symbol = KrakenPortfolio::normalize(QString::fromLatin1(code), {{"XXBT", "XBT"}, {"ETH2", "ETH2"}});
                const double amount = number(random);
                if (amount > 0)
                    loaded.balances.insert(symbol.symbol, {amount, symbol.earn ? amount : 0});
            }
            for (const char *symbol : {"BTC", "ETH", "USD"})
                loaded.tickers.insert(QString::fromLatin1(symbol), ticker(random));
            for (const char *label : {"1D", "1W", "1Y"}) {
                KrakenFeedTestAccess::Closes closes;
                for (int i = 0, n = int(random.bounded(5)); i < n; ++i)
                    closes.append({qint64(i * 900), number(random)});
                loaded.candles[QLatin1String(label)].insert("BTC", closes);
            }
            KrakenFeedTestAccess::load(*h.feed, loaded);
            const QJsonObject card = h.feed->snapshot();
            QVERIFY2(finite(card), QJsonDocument(card).toJson(QJsonDocument::Compact).constData());
            QVERIFY(QJsonDocument::fromJson(QJsonDocument(card).toJson()).isObject());
            if (const std::optional<Feed::HomeLine> line = h.feed->homeLine())
                QVERIFY(!line->line.contains(QStringLiteral("nan")) && !line->line.contains(QStringLiteral("inf")));
        }
    }
};

QUILLMOR_TEST(KrakenFuzzTest)
#include "KrakenFuzzTest.moc"
