/*
 * Renders every card kind from a table of fixed inputs and checks each bitmap against a stored
 * golden picture named after its row tag. cards_data builds one row per case, holding the expected
 * width and height and a deferred Render closure. cards fetches a row, pins the locale to en_US
 * and the clock to kMoment, and only then runs the closure, so the card code reads both inside
 * that scope. Each result must exist, be width × height × 4 bytes, be fully opaque, and pass
 * CardGolden::matches, which fills in the failure message.
 */
#include "cards/CalendarCard.h"
#include "cards/CardProbe.h"
#include "cards/CryptoCoinCard.h"
#include "cards/DateCard.h"
#include "cards/NowPlayingCard.h"
#include "cards/StatCard.h"
#include "cards/WeatherCard.h"
#include "support/CardSamples.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTest>


namespace {
// One fixed moment is shared by the weather renders, the calendar event times and the FakeClock in
// cards, so no picture depends on the time of the run.
const QDateTime kMoment(QDate(2026, 3, 14), QTime(14, 0));

// Builds a half-hour event that starts startsIn seconds after kMoment; for example, 25 * 60 gives
// 14:25 to 14:55.
CalEvent goldenEvent(const QString &title, qint64 startsIn, std::array<double, 3> rgb, bool allDay = false)
{
    return {title, kMoment.addSecs(startsIn), kMoment.addSecs(startsIn + 1800), allDay, rgb};
}

using CardSamples::weather;
using Render = std::function<std::optional<QByteArray>()>;
} // namespace

class CardGoldenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row carries its size apart from its closure, so cards can check the byte count against
    // a size that the closure did not choose.
    void cards_data()
    {
        using Sky = OpenMeteo::Sky;
        using Style = AppSettings::DateStyle;
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Render>("render");
        // Wraps a weather render at kMoment in a closure; clock24h defaults to true, and only
        // strip-snow-12h passes false.
        const auto w = [](int width, int height, std::optional<OpenMeteo::Now> now, bool clock24h = true) -> Render {
            // Captures by value, so each row's closure keeps its own copy of now after this lambda
            // returns.
            return [=] { return WeatherCard::render(width, height, now, clock24h, kMoment); };
        };
        // Row tags double as golden file names (tag + ".png"), so renaming a row needs a new
        // golden picture.
        QTest::newRow("weather-clear-day") << 240 << 240 << w(240, 240, weather(21, Sky::clear, true, 40, 8, "Amsterdam"));
        QTest::newRow("weather-rain") << 240 << 240 << w(240, 240, weather(9, Sky::rain, true, 92, 24, "Rotterdam"));
        QTest::newRow("weather-cloudy-night") << 240 << 240 << w(240, 240, weather(4, Sky::cloudy, false, 80, 12, "Utrecht"));
        QTest::newRow("weather-snow") << 240 << 240 << w(240, 240, weather(-2, Sky::snow, true, 88, 10, "Groningen"));
        QTest::newRow("weather-partly-cloudy") << 240 << 240 << w(240, 240, weather(14.5, Sky::partlyCloudy, true, 61, 17, "Den Haag"));
        QTest::newRow("weather-clear-night") << 240 << 240 << w(240, 240, weather(3, Sky::clear, false, 70, 5, "Leiden"));
        QTest::newRow("weather-thunder") << 240 << 240 << w(240, 240, weather(18, Sky::thunder, true, 95, 40, "Eindhoven"));
        // No weather at all gives the card's no-data picture.
        QTest::newRow("weather-none") << 240 << 240 << w(240, 240, std::nullopt);
        // The same card at 480 × 480, and below it at the wide 1424 × 280 strip size.
        QTest::newRow("weather-cover") << 480 << 480 << w(480, 480, weather(21, Sky::partlyCloudy, true, 40, 8, "Amsterdam"));
        QTest::newRow("strip-clear-day") << 1424 << 280 << w(1424, 280, weather(21, Sky::clear, true, 40, 8, "Amsterdam"));
        QTest::newRow("strip-snow-12h") << 1424 << 280 << w(1424, 280, weather(-2, Sky::snow, true, 88, 10, "Groningen"), false);

        // Date rows use their own moment, 2026-12-12 09:00, rather than kMoment.
        const auto d = [](Style style, bool weekday, bool year) -> Render {
            return [=] { return DateCard::render(240, style, weekday, year, QDateTime(QDate(2026, 12, 12), QTime(9, 0))); };
        };
        QTest::newRow("date-long") << 240 << 240 << d(Style::long_, true, true);
        QTest::newRow("date-short-no-weekday") << 240 << 240 << d(Style::short_, false, true);
        QTest::newRow("date-numeric") << 240 << 240 << d(Style::numeric, true, true);

        // An empty event list, once with access denied and once authorized, gives the two empty
        // calendar states.
        QTest::newRow("calendar-no-access") << 240 << 240 << Render([] { return CalendarCard::render({}, CalAuth::denied, 240, true); });
        QTest::newRow("calendar-no-events") << 240 << 240 << Render([] { return CalendarCard::render({}, CalAuth::authorized, 240, true); });
        // Three events at 25 minutes, 2 hours and 5 hours after kMoment, each with its own RGB
        // colour.
        QTest::newRow("calendar-events") << 240 << 240 << Render([] {
            return CalendarCard::render({goldenEvent("Design review", 25 * 60, {0.2, 0.6, 1.0}), goldenEvent("Lunch with Sam", 2 * 3600, {1.0, 0.6, 0.1}),
                                         goldenEvent("Gym", 5 * 3600, {0.3, 0.85, 0.4})},
                                        CalAuth::authorized, 240, false);
        });

        QTest::newRow("coin-day") << 240 << 240 << Render([] { return CryptoCoinCard::render(CardSamples::coinDay(48, 5.0, 2.5), "ethereum", "eur", 240); });
        QTest::newRow("coin-falling") << 240 << 240 << Render([] {
            // A CoinDay written out directly with five points, for a falling day.
            return CryptoCoinCard::render(CryptoStats::CoinDay{{0.52, 0.55, 0.5, 0.47, 0.48}, 0.53, 0.47, 0.55, 0.48}, "cardano", "usd", 240);
        });
        // Both rows have no day; the second also has an empty coin name.
        QTest::newRow("coin-no-data") << 240 << 240 << Render([] { return CryptoCoinCard::render(std::nullopt, "ethereum", "eur", 240); });
        QTest::newRow("coin-empty") << 240 << 240 << Render([] { return CryptoCoinCard::render(std::nullopt, "", "eur", 240); });

        // Artwork of 300 is drawn on a 240 card; the next row passes a null image and a title too
        // long for one line.
        QTest::newRow("music-art") << 240 << 240 << Render([] { return NowPlayingCard::render(240, CardSamples::artwork(300), "Harvest Moon", "Neil Young"); });
        QTest::newRow("music-no-art") << 240 << 240 << Render([] {
            return NowPlayingCard::render(240, QImage(), "A title far too long to fit on one line of the card", "Artist");
        });

        QTest::newRow("claude-budget") << 240 << 240 << Render([] { return StatCard::claude({2, 16000000, true, 1}, "Max 5×", 20000000, 240); });
        QTest::newRow("claude-over") << 240 << 240 << Render([] { return StatCard::claude({1, 50000000, true, 0}, "Pro", 20000000, 240); });
        // An empty first argument gives the no-data row.
        QTest::newRow("claude-no-data") << 240 << 240 << Render([] { return StatCard::claude({}, "Pro", 20000000, 240); });
    }
    void cards()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Render, render);
        ScopedLocale english(QStringLiteral("en_US"));
        FakeClock clock(kMoment);
        const std::optional<QByteArray> bytes = render();
        QVERIFY(bytes);
        // The byte count must match the row's size; for a strip, 1424 × 280 × 4 = 1,594,880.
        QCOMPARE(bytes->size(), qsizetype(width) * height * 4);
        QVERIFY(CardProbe::opaque(*bytes));
        QString why;
        // The current data tag becomes the golden name; on failure, why holds the reason and where
        // the pictures were written.
        QVERIFY2(CardGolden::matches(QString::fromLatin1(QTest::currentDataTag()), *bytes, width, height, &why), qPrintable(why));
    }
};

QUILLMOR_TEST(CardGoldenTest)
#include "CardGoldenTest.moc"
