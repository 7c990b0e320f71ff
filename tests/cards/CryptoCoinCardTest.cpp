/*
 * Tests CryptoCoinCard's price formatting, the currency suffixes from CryptoStats, the texts each
 * render draws, the colours of the change pill and the chart, and that odd price series still
 * render. Rows that format numbers pin the locale with ScopedLocale, because the card formats with
 * the default locale. Texts are collected by a CardKit::TextRecorder created before the render and
 * compared in drawing order.
 */
#include "cards/CardProbe.h"
#include "cards/CryptoCoinCard.h"
#include "support/TestMain.h"

#include <QTest>

#include <limits>

using namespace CardProbe;

namespace {
// NaN and infinity feed the rows that check non-finite prices.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a day through CoinDay::from; the rows show the low and high taken from the points, for
// example {100, 90, 110} gives low 90 and high 110.
CryptoStats::CoinDay day(QList<double> points, double open)
{
    return CryptoStats::CoinDay::from(std::move(points), open);
}

// The share of green or red in a pixel over the card's dark ground.
int greenOver(const QColor &c) { return c.green() - c.red(); }
} // namespace

class CryptoCoinCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the rules: two decimals from 10, four below 10, none and grouped from 1000, the
    // unit in front, and an em dash for NaN or infinity.
    void prices_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("two digits from 10") << "en_US" << 12.3456 << QString::fromUtf8("€") << QString::fromUtf8("€12.35");
        // 0.123456 is below 10, so four decimals give 0.1235.
        QTest::newRow("four digits below 10") << "en_US" << 0.123456 << QString::fromUtf8("€") << QString::fromUtf8("€0.1235");
        QTest::newRow("none from 1000, grouped") << "en_US" << 1234.4 << "$" << "$1,234";
        QTest::newRow("Dutch grouping") << "nl_NL" << 1234.4 << QString::fromUtf8("€") << QString::fromUtf8("€1.234");
        QTest::newRow("Dutch decimals") << "nl_NL" << 12.3456 << QString::fromUtf8("€") << QString::fromUtf8("€12,35");
        QTest::newRow("German") << "de_DE" << 65432.1 << QString::fromUtf8("€") << QString::fromUtf8("€65.432");
        QTest::newRow("franc keeps its space") << "en_US" << 9.5 << "CHF " << "CHF 9.5000";
        // 1234.5 rounds half away from zero, to 1,235.
        QTest::newRow("half rounds away") << "en_US" << 1234.5 << "$" << "$1,235";
        QTest::newRow("negative, ASCII minus") << "en_US" << -12.5 << "$" << "$-12.5000";
        // Swedish has its own minus sign, but the text must still use the ASCII minus.
        QTest::newRow("negative where the locale has its own minus") << "sv_SE" << -12.5 << "$" << "$-12,5000";
        QTest::newRow("NaN") << "en_US" << kNaN << "$" << QString::fromUtf8("$—");
        QTest::newRow("infinity") << "en_US" << kInf << "$" << QString::fromUtf8("$—");
    }
    void prices()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        // Set per row so the locale's grouping and decimal marks apply to this value only.
        ScopedLocale pinned(locale);
        QCOMPARE(CryptoCoinCard::format(value, unit), text);
    }

    // The currency code's case does not matter, an unknown code comes back upper-cased ("sek"
    // gives "SEK"), and the franc keeps a trailing space.
    void suffixes_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("euro") << "eur" << QString::fromUtf8("€");
        QTest::newRow("dollar, any case") << "USD" << "$";
        QTest::newRow("pound") << "gbp" << QString::fromUtf8("£");
        QTest::newRow("franc with its space") << "CHF" << "CHF ";
        QTest::newRow("yen") << "jpy" << QString::fromUtf8("¥");
        QTest::newRow("bitcoin") << "btc" << QString::fromUtf8("₿");
        QTest::newRow("other") << "sek" << "SEK";
    }
    void suffixes()
    {
        QFETCH(QString, currency);
        QFETCH(QString, suffix);
        QCOMPARE(CryptoStats::suffix(currency), suffix);
    }

    void bodies_data()
    {
        QTest::addColumn<std::optional<CryptoStats::CoinDay>>("coinDay");
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QStringList>("texts");
        const auto rising = std::optional(day({100, 90, 110}, 100));
        // An empty coin shows the choose-a-coin prompt even when day data is there.
        QTest::newRow("no coin, even with a day") << rising << "" << QStringList{"Crypto", "Choose a coin", QString::fromUtf8("in Widgets → Crypto")};
        QTest::newRow("no day") << std::optional<CryptoStats::CoinDay>() << "ethereum" << QStringList{"ETH / EUR", "No data"};
        // An empty CoinDay reads the same as no day at all: the title and "No data".
        QTest::newRow("no points") << std::optional(CryptoStats::CoinDay{}) << "ethereum" << QStringList{"ETH / EUR", "No data"};
        // From open 100 to last 110: (110 - 100) / 100 = +10.0 %, drawn with an up triangle.
        QTest::newRow("rising")
            << rising << "ethereum"
            << QStringList{"ETH / EUR", QString::fromUtf8("€110.00"), QString::fromUtf8("▲+10.0% today"), QString::fromUtf8("low €90.00"), QString::fromUtf8("high €110.00")};
        // (99.7 - 100) / 100 = -0.3 %, with a down triangle; the low is the last point.
        QTest::newRow("falling") << std::optional(day({100, 99.7}, 100)) << "bitcoin"
                                 << QStringList{"BTC / EUR", QString::fromUtf8("€99.70"), QString::fromUtf8("▼-0.3% today"), QString::fromUtf8("low €99.70"),
                                                QString::fromUtf8("high €100.00")};
        // An open of 0 gives +0.0 % instead of a division by zero, and 5 is below 10, so it takes
        // four decimals.
        QTest::newRow("open of 0") << std::optional(day({5}, 0)) << "pepe"
                                   << QStringList{"PEPE / EUR", QString::fromUtf8("€5.0000"), QString::fromUtf8("▲+0.0% today"), QString::fromUtf8("low €5.0000"),
                                                  QString::fromUtf8("high €5.0000")};
        // A NaN current price shows an em dash, and the change falls back to +0.0 %.
        QTest::newRow("NaN current") << std::optional(CryptoStats::CoinDay{{1, kNaN}, 1, 1, 1, kNaN}) << "ethereum"
                                     << QStringList{"ETH / EUR", QString::fromUtf8("€—"), QString::fromUtf8("▲+0.0% today"), QString::fromUtf8("low €1.0000"),
                                                    QString::fromUtf8("high €1.0000")};
    }
    void bodies()
    {
        QFETCH(std::optional<CryptoStats::CoinDay>, coinDay);
        QFETCH(QString, coin);
        QFETCH(QStringList, texts);
        ScopedLocale pinned(QStringLiteral("en_US"));
        // Created before the render, so it collects every text the card draws.
        CardKit::TextRecorder recorder;
        const auto bytes = CryptoCoinCard::render(coinDay, coin, QStringLiteral("eur"), 240);
        QVERIFY(bytes && opaque(*bytes));
        QCOMPARE(CardProbe::texts(recorder.calls()), texts);
    }

    void pillAndChart()
    {
        ScopedLocale pinned(QStringLiteral("en_US"));
        // Falls to the low, then climbs to the high at the end: the line ends at the top right.
        const CryptoStats::CoinDay rising = day({100, 80, 90, 120}, 100);
        const auto bytes = CryptoCoinCard::render(rising, QStringLiteral("ethereum"), QStringLiteral("eur"), 240);
        QVERIFY(bytes);
        const QColor green = CardKit::systemGreen();
        const QColor ground = pixel(*bytes, 240, 50, 113);  // left of the pill, same row
        // The pill is green at 22 % over the ground: probe its left end, clear of the text.
        const QColor pill = pixel(*bytes, 240, 66, 113);
        // Each channel must be within 3 levels of the blend: for example, a ground of 20 under a
        // green channel of 200 gives 20 × 0.78 + 200 × 0.22 = 59.6, about 60.
        for (auto [channel, want] : {std::pair{pill.red(), qRound(ground.red() * 0.78 + green.red() * 0.22)},
                                     std::pair{pill.green(), qRound(ground.green() * 0.78 + green.green() * 0.22)},
                                     std::pair{pill.blue(), qRound(ground.blue() * 0.78 + green.blue() * 0.22)}})
            QVERIFY2(std::abs(channel - want) <= 3, qPrintable(describe(pill) + QStringLiteral(" over ") + describe(ground)));
        // Chart: under the line near its right end it is tinted green; above the line it is plain.
        const int x = 196;
        // At x 196, y 215 lies under the line and y 160 above it.
        const QColor under = pixel(*bytes, 240, x, 215);
        const QColor above = pixel(*bytes, 240, x, 160);
        // The area under the line must lean at least 15 levels more to green than the area above
        // it.
        QVERIFY2(greenOver(under) > greenOver(above) + 15, qPrintable(describe(under) + QStringLiteral(" vs ") + describe(above)));
        // Above the line, the pixel must match the bare ground at x 5 in the same row, within 2
        // levels.
        QVERIFY2(near(above, pixel(*bytes, 240, 5, 160), 2), qPrintable(describe(above)));
    }

    void oddPrices_data()
    {
        QTest::addColumn<QList<double>>("points");
        QTest::newRow("flat") << QList<double>{5, 5, 5};
        QTest::newRow("huge") << QList<double>{1e308, -1e308, 1e308};
        QTest::newRow("NaN and infinity among them") << QList<double>{1, kNaN, 2, kInf, -kInf, 3};
        QTest::newRow("nothing finite") << QList<double>{kNaN, kInf};
    }
    void oddPrices()
    {
        QFETCH(QList<double>, points);
        // The day is built directly rather than through from, so the card gets these points as
        // they are, with the first point reused for three of its fields.
        CryptoStats::CoinDay d{points, points.first(), points.first(), points.first(), points.last()};
        // The pattern "." matches any message, so any warning logged during the render fails the
        // row.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto bytes = CryptoCoinCard::render(d, QStringLiteral("bitcoin"), QStringLiteral("usd"), 240);
        QVERIFY(bytes && opaque(*bytes));
        // Even with non-finite or extreme prices, the card must be full size and opaque.
        QCOMPARE(bytes->size(), 240 * 240 * 4);
    }
};

QUILLMOR_TEST(CryptoCoinCardTest)
#include "CryptoCoinCardTest.moc"
