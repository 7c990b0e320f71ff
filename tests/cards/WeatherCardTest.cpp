/*
 * Checks WeatherCard::render and WeatherCard::symbolName: the four texts of the square layout with
 * their boxes and styles, how temperature, humidity and wind are rounded or dropped, what is drawn
 * without weather, the gradient and symbol for each sky by day and night, the switch to a wide
 * strip layout by aspect ratio, and the strip's localised time and date. Every render uses the
 * fixed moment kWeatherCardMoment. Text checks read a CardKit::TextRecorder held across the
 * render, and background checks sample corner pixels.
 */
#include "cards/CardProbe.h"
#include "cards/WeatherCard.h"
#include "support/CardSamples.h"
#include "support/TestMain.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace CardProbe;

namespace {
OpenMeteo::Now sample(OpenMeteo::Sky::Kind sky = OpenMeteo::Sky::rain, bool day = true)
{
    // The helper yields 9 degrees, humidity 92, wind 24 and the name Rotterdam, as the
    // squareLayout texts show; code is then set to 63 for every sample.
    OpenMeteo::Now now = CardSamples::weather(9, sky, day, 92, 24, QStringLiteral("Rotterdam"));
    now.code = 63;
    return now;
}

// The strip layout shows this moment as 14:05 and Sat 12 Dec.
const QDateTime kWeatherCardMoment(QDate(2026, 12, 12), QTime(14, 5));
// Non-finite values for the rows that expect a dash or a missing detail line.
constexpr double kWeatherCardNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kWeatherCardInf = std::numeric_limits<double>::infinity();
} // namespace

class WeatherCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void squareLayout()
    {
        CardKit::TextRecorder recorder;
        QVERIFY(WeatherCard::render(240, 240, sample(), true, kWeatherCardMoment));
        // Draw order is location, temperature, conditions, then the humidity and wind line.
        QCOMPARE(texts(recorder.calls()), (QStringList{"Rotterdam", "9°C", "Rain", QString::fromUtf8("92%  ·  24 km/h")}));
        const auto &calls = recorder.calls();
        const CardKit::Shadow shadow{0.45, 3};
        struct Want {
            QRectF rect;
            double size;
            QFont::Weight weight;
            QColor color;
        };
        // Sizes are 0.085, 0.26 and 0.06 of the 240 side (20.4, 62.4, 14.4), and box heights 0.11,
        // 0.33 and 0.08 of it.
        const Want want[] = {
            {qtRect(0, 201.6, 240, 26.4, 240), 20.4, QFont::Medium, CardKit::white(0.8)},
            {qtRect(0, 26.4, 240, 79.2, 240), 62.4, QFont::Bold, CardKit::white()},
            {qtRect(0, 6, 240, 26.4, 240), 20.4, QFont::Normal, CardKit::white(0.8)},
            {qtRect(0, 92.4, 240, 19.2, 240), 14.4, QFont::Normal, CardKit::white(0.8)},
        };
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(sameRect(calls.at(i).rect, want[i].rect), qPrintable(calls.at(i).text));
            QVERIFY(qFuzzyCompare(calls.at(i).style.size, want[i].size));
            QCOMPARE(calls.at(i).style.weight, want[i].weight);
            QCOMPARE(calls.at(i).style.color, want[i].color);
            QCOMPARE(calls.at(i).style.align, CardKit::Align::centre);
            QCOMPARE(calls.at(i).style.shadow, shadow);
        }
    }

    void shownTexts_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<std::optional<int>>("humidity");
        QTest::addColumn<std::optional<double>>("wind");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("conditions");
        const std::optional<int> h92 = 92;
        const std::optional<double> w24 = 24.0;
        const QString line = QString::fromUtf8("92%  ·  24 km/h");
        // Halves round away from zero: −2.5 gives −3 and 0.5 gives 1, while −2.49 gives −2.
        QTest::newRow("half below zero rounds away") << -2.5 << h92 << w24 << "-3°C" << line;
        QTest::newRow("half above zero rounds away") << 0.5 << h92 << w24 << "1°C" << line;
        QTest::newRow("just under a half") << -2.49 << h92 << w24 << "-2°C" << line;
        // Wind rounds the same way, 23.5 becoming 24.
        QTest::newRow("wind rounds too") << 9.0 << h92 << std::optional<double>(23.5) << "9°C" << QString::fromUtf8("92%  ·  24 km/h");
        // Missing humidity or wind drops the whole detail line, leaving three texts.
        QTest::newRow("no wind, no line") << 9.0 << h92 << std::optional<double>() << "9°C" << QString();
        QTest::newRow("no humidity, no line") << 9.0 << std::optional<int>() << w24 << "9°C" << QString();
        // A temperature that is NaN, infinite or as large as 1e308 shows a dash instead of a
        // number.
        QTest::newRow("NaN temperature") << kWeatherCardNaN << h92 << w24 << QString::fromUtf8("—") << line;
        QTest::newRow("infinite temperature") << -kWeatherCardInf << h92 << w24 << QString::fromUtf8("—") << line;
        QTest::newRow("huge temperature") << 1e308 << h92 << w24 << QString::fromUtf8("—") << line;
        // A NaN or 1e308 wind counts as missing, so the detail line goes too.
        QTest::newRow("NaN wind is missing") << 9.0 << h92 << std::optional<double>(kWeatherCardNaN) << "9°C" << QString();
        QTest::newRow("huge wind is missing") << 9.0 << h92 << std::optional<double>(1e308) << "9°C" << QString();
    }
    void shownTexts()
    {
        QFETCH(double, temperature);
        QFETCH(std::optional<int>, humidity);
        QFETCH(std::optional<double>, wind);
        QFETCH(QString, shown);
        QFETCH(QString, conditions);
        OpenMeteo::Now now = sample();
        now.temperature = temperature;
        now.humidity = humidity;
        now.windSpeed = wind;
        CardKit::TextRecorder recorder;
        const auto bytes = WeatherCard::render(240, 240, now, true, kWeatherCardMoment);
        QVERIFY(bytes && opaque(*bytes));
        QCOMPARE(recorder.calls().at(1).text, shown);
        // The detail line sits at index 3 only when four texts were drawn; otherwise it compares
        // as an empty string.
        const QString line = recorder.calls().size() == 4 ? recorder.calls().at(3).text : QString();
        QCOMPARE(line, conditions);
    }

    void withoutWeather()
    {
        CardKit::TextRecorder recorder;
        const auto bytes = WeatherCard::render(240, 240, std::nullopt, true, kWeatherCardMoment);
        QVERIFY(bytes);
        // Without weather three texts are drawn: an empty location, a dash and No data.
        QCOMPARE(texts(recorder.calls()), (QStringList{"", QString::fromUtf8("—"), "No data"}));
        QCOMPARE(WeatherCard::symbolName(std::nullopt), QStringLiteral("cloud.fill"));
    }

    void backgrounds_data()
    {
        QTest::addColumn<std::optional<OpenMeteo::Now>>("now");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QString>("symbol");
        using Sky = OpenMeteo::Sky;
        const auto rgb = CardKit::rgb;
        // Rows give the top and bottom gradient colours and the symbol for each sky; both night
        // rows share one gradient whatever the sky.
        QTest::newRow("none") << std::optional<OpenMeteo::Now>() << rgb(0.18, 0.20, 0.28) << rgb(0.08, 0.09, 0.13) << "cloud.fill";
        QTest::newRow("clear night") << std::optional(sample(Sky::clear, false)) << rgb(0.10, 0.12, 0.24) << rgb(0.03, 0.04, 0.10) << "moon.stars.fill";
        QTest::newRow("partly cloudy night") << std::optional(sample(Sky::partlyCloudy, false)) << rgb(0.10, 0.12, 0.24) << rgb(0.03, 0.04, 0.10)
                                             << "cloud.moon.fill";
        // Clear and partly cloudy days get lighter towards the bottom; every other row gets
        // darker.
        QTest::newRow("clear") << std::optional(sample(Sky::clear)) << rgb(0.20, 0.52, 0.90) << rgb(0.42, 0.70, 0.98) << "sun.max.fill";
        QTest::newRow("partly cloudy") << std::optional(sample(Sky::partlyCloudy)) << rgb(0.30, 0.50, 0.76) << rgb(0.52, 0.68, 0.86) << "cloud.sun.fill";
        QTest::newRow("cloudy") << std::optional(sample(Sky::cloudy)) << rgb(0.42, 0.47, 0.55) << rgb(0.28, 0.32, 0.40) << "cloud.fill";
        QTest::newRow("fog") << std::optional(sample(Sky::fog)) << rgb(0.42, 0.47, 0.55) << rgb(0.28, 0.32, 0.40) << "cloud.fog.fill";
        QTest::newRow("drizzle") << std::optional(sample(Sky::drizzle)) << rgb(0.26, 0.32, 0.42) << rgb(0.14, 0.18, 0.26) << "cloud.drizzle.fill";
        QTest::newRow("rain") << std::optional(sample(Sky::rain)) << rgb(0.26, 0.32, 0.42) << rgb(0.14, 0.18, 0.26) << "cloud.rain.fill";
        QTest::newRow("showers") << std::optional(sample(Sky::showers)) << rgb(0.26, 0.32, 0.42) << rgb(0.14, 0.18, 0.26) << "cloud.heavyrain.fill";
        QTest::newRow("thunder") << std::optional(sample(Sky::thunder)) << rgb(0.26, 0.32, 0.42) << rgb(0.14, 0.18, 0.26) << "cloud.bolt.rain.fill";
        QTest::newRow("snow") << std::optional(sample(Sky::snow)) << rgb(0.55, 0.62, 0.72) << rgb(0.38, 0.45, 0.56) << "cloud.snow.fill";
        // An unknown sky falls back to cloud.fill with its own gradient.
        QTest::newRow("unknown") << std::optional(sample(Sky::unknown)) << rgb(0.20, 0.24, 0.32) << rgb(0.10, 0.12, 0.18) << "cloud.fill";
    }
    void backgrounds()
    {
        QFETCH(std::optional<OpenMeteo::Now>, now);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(QString, symbol);
        QCOMPARE(WeatherCard::symbolName(now), symbol);
        const auto bytes = WeatherCard::render(240, 240, now, true, kWeatherCardMoment);
        QVERIFY(bytes);
        // The corners hold no text or symbol.
        QVERIFY2(near(pixel(*bytes, 240, 0, 0), top, 2), qPrintable(describe(pixel(*bytes, 240, 0, 0))));
        QVERIFY2(near(pixel(*bytes, 240, 239, 0), top, 2), qPrintable(describe(pixel(*bytes, 240, 239, 0))));
        QVERIFY2(near(pixel(*bytes, 240, 0, 239), bottom, 2), qPrintable(describe(pixel(*bytes, 240, 0, 239))));
        QVERIFY2(near(pixel(*bytes, 240, 239, 239), bottom, 2), qPrintable(describe(pixel(*bytes, 240, 239, 239))));
    }

    void layoutByAspect_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("strip");
        QTest::newRow("cube") << 240 << 240 << false;
        QTest::newRow("cover") << 480 << 480 << false;
        // The strip is chosen only when width over height exceeds 2.2: 220 / 100 = 2.2 stays
        // square, while 221 / 100 = 2.21 becomes a strip.
        QTest::newRow("exactly 2.2 wide") << 220 << 100 << false;
        QTest::newRow("just wider") << 221 << 100 << true;
        QTest::newRow("bar strip") << 1424 << 280 << true;
        // A tall 100 × 300 card also keeps the square layout.
        QTest::newRow("tall") << 100 << 300 << false;
    }
    void layoutByAspect()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, strip);
        ScopedLocale english(QStringLiteral("en_US"));
        CardKit::TextRecorder recorder;
        const auto bytes = WeatherCard::render(width, height, sample(), true, kWeatherCardMoment);
        QVERIFY(bytes);
        // Four bytes per pixel with no padding, so 240 × 240 gives 230400 bytes.
        QCOMPARE(bytes->size(), qsizetype(width) * height * 4);
        if (!strip) {
            QCOMPARE(recorder.calls().size(), 4);
            QCOMPARE(recorder.calls().first().text, QStringLiteral("Rotterdam"));
            // The temperature size scales with width, so the cover row expects 0.26 · 480 = 124.8.
            QCOMPARE(recorder.calls().at(1).style.size, 0.26 * width);
            return;
        }
        // Strip order is time, date, temperature, conditions, location.
        QCOMPARE(texts(recorder.calls()), (QStringList{"14:05", "Sat 12 Dec", "9°C", "Rain", "Rotterdam"}));
        const double w = width;
        const double h = height;
        // Strip boxes are fractions of width and height: the time box starts 0.04 of the width in,
        // and the location box ends 0.98 of the width across.
        QVERIFY(sameRect(recorder.calls().at(0).rect, qtRect(0.04 * w, 0.40 * h, 0.40 * w, 0.50 * h, h)));
        QCOMPARE(recorder.calls().at(0).style.align, CardKit::Align::left);
        // The time shadow's second value is 6, where every square-layout text uses 3.
        QCOMPARE(recorder.calls().at(0).style.shadow, (CardKit::Shadow{0.45, 6}));
        QVERIFY(sameRect(recorder.calls().at(4).rect, qtRect(0.63 * w, 0.08 * h, 0.35 * w, 0.18 * h, h)));
        QCOMPARE(recorder.calls().at(4).style.align, CardKit::Align::right);
    }

    void stripTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("clock24h");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        // Even en_US puts the day before the month here.
        QTest::newRow("24 hours") << "en_US" << true << "14:05" << "Sat 12 Dec";
        // The 12-hour clock shows 14:05 as 2:05 with no AM or PM marker.
        QTest::newRow("12 hours, no marker") << "en_US" << false << "2:05" << "Sat 12 Dec";
        // Unlike DateCard, the strip writes weekday and month names in the user's language, as za,
        // dec and Sa., Dez. show.
        QTest::newRow("Dutch names") << "nl_NL" << true << "14:05" << "za 12 dec";
        QTest::newRow("German names") << "de_DE" << true << "14:05" << "Sa. 12 Dez.";
    }
    void stripTime()
    {
        QFETCH(QString, locale);
        QFETCH(bool, clock24h);
        QFETCH(QString, time);
        QFETCH(QString, date);
        ScopedLocale pinned(locale);
        CardKit::TextRecorder recorder;
        QVERIFY(WeatherCard::render(1424, 280, sample(), clock24h, kWeatherCardMoment));
        QCOMPARE(recorder.calls().at(0).text, time);
        QCOMPARE(recorder.calls().at(1).text, date);
    }
};

QUILLMOR_TEST(WeatherCardTest)
#include "WeatherCardTest.moc"
