/*
 * Tests CardKit's drawing primitives and the cards built on them by drawing onto real canvases and
 * reading back the RGBA bytes with CardProbe's helpers. Most tests draw onto a plain gradient
 * canvas from kTop to kBottom and compare it with an undrawn copy, so any changed pixel is ink
 * from the call under test. Text tests create a CardKit::TextRecorder before drawing and read back
 * the text calls it collected. The cases cover layout conversion, canvas size limits, byte order,
 * the gradient, each card's background, symbols, font metrics, elision, baseline, alignment,
 * shadow, the header and identical output across threads.
 */
#include "cards/CardKit.h"
#include "cards/CardProbe.h"
#include "cards/CalendarCard.h"
#include "cards/CryptoCoinCard.h"
#include "cards/DateCard.h"
#include "cards/NowPlayingCard.h"
#include "cards/StatCard.h"
#include "cards/WeatherCard.h"
#include "support/CardSamples.h"
#include "support/TestMain.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

#include <future>

using namespace CardProbe;

namespace {
// The two ground colours differ in every channel, so the direction of the gradient can be checked.
const QColor kTop = CardKit::rgb(0.10, 0.20, 0.40);
const QColor kBottom = CardKit::rgb(0.60, 0.30, 0.05);

// A plain 240 x 240 canvas with `draw` run on it.
QByteArray plain(const std::function<void(CardKit::Canvas &)> &draw = {})
{
    // A refused canvas gives an empty array, which then fails any byte comparison.
    return CardKit::canvas(240, 240, kTop, kBottom, draw).value_or(QByteArray());
}
} // namespace

class CardKitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // fromBottomLeft turns a bottom-left-origin rectangle into Qt coordinates as y' = height - (y
    // + h): 240 - (206.4 + 28.8) = 4.8, and 280 - (0 + 5) = 275.
    void layoutRectanglesTurnOver()
    {
        QCOMPARE(CardKit::fromBottomLeft(16.8, 206.4, 168, 28.8, 240), QRectF(16.8, 4.8, 168, 28.8));
        QCOMPARE(CardKit::fromBottomLeft(0, 0, 10, 5, 280), QRectF(0, 275, 10, 5));
        // QCOMPARE inside the lambda returns only from the lambda, so sawLine proves that the draw
        // callback ran at all.
        bool sawLine = false;
        plain([&](CardKit::Canvas &c) {
            QCOMPARE(c.lineCentredOn(120, 20), QRectF(0, 107, 240, 26));
            sawLine = true;
        });
        QVERIFY(sawLine);
    }

    // Sides from 1 to 4096 are accepted; zero, negative and 4097 are refused.
    void canvasSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("made");
        QTest::newRow("cube") << 240 << 240 << true;
        QTest::newRow("strip") << 1424 << 280 << true;
        QTest::newRow("one pixel") << 1 << 1 << true;
        QTest::newRow("largest") << 4096 << 1 << true;
        QTest::newRow("no width") << 0 << 240 << false;
        QTest::newRow("no height") << 240 << 0 << false;
        QTest::newRow("negative") << -1 << 240 << false;
        QTest::newRow("too wide") << 4097 << 1 << false;
        QTest::newRow("too high") << 1 << 4097 << false;
    }
    void canvasSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, made);
        bool drawn = false;
        // The drawn flag shows that the callback runs only when a canvas is made.
        const auto bytes = CardKit::canvas(width, height, kTop, kBottom, [&](CardKit::Canvas &) { drawn = true; });
        QCOMPARE(bytes.has_value(), made);
        QCOMPARE(drawn, made);
        if (made) {
            // For example, 4096 × 1 × 4 = 16384 bytes.
            QCOMPARE(bytes->size(), qsizetype(width) * height * 4);
            QVERIFY(opaque(*bytes));
        }
    }

    // The bytes are R, G, B, A from the top-left corner down, premultiplied.
    void bytesRunFromTheTopLeft()
    {
        const QByteArray bytes = plain([](CardKit::Canvas &c) {
            c.painter.fillRect(QRect(0, 0, 1, 1), QColor(255, 0, 0));
            c.painter.fillRect(QRect(239, 0, 1, 1), QColor(0, 255, 0));
            c.painter.fillRect(QRect(0, 239, 1, 1), QColor(0, 0, 255));
            // Half-transparent white is blended over the opaque ground, so the alpha stays 255.
            c.painter.fillRect(QRect(10, 10, 1, 1), QColor(255, 255, 255, 128));
        });
        // The first four bytes are the top-left pixel: red ff, green 00, blue 00, alpha ff.
        QCOMPARE(bytes.left(4), QByteArray("\xff\x00\x00\xff", 4));
        // Pixel (239, 0) is the end of the first row, which shows that rows run left to right from
        // the top.
        QCOMPARE(pixel(bytes, 240, 239, 0), QColor(0, 255, 0));
        QCOMPARE(pixel(bytes, 240, 0, 239), QColor(0, 0, 255));
        QVERIFY(opaque(bytes));
        // Half white over the gradient: still opaque, lighter than the ground.
        QVERIFY(pixel(bytes, 240, 10, 10).red() > pixel(bytes, 240, 11, 10).red());
    }

    void gradientRunsTopToBottom()
    {
        const QByteArray bytes = plain();
        // A two-level tolerance allows for rounding at the gradient's end rows.
        QVERIFY2(near(pixel(bytes, 240, 0, 0), kTop, 2), qPrintable(describe(pixel(bytes, 240, 0, 0))));
        QVERIFY2(near(pixel(bytes, 240, 239, 239), kBottom, 2), qPrintable(describe(pixel(bytes, 240, 239, 239))));
        // Rows share a colour.
        QCOMPARE(pixel(bytes, 240, 0, 120), pixel(bytes, 240, 239, 120));
    }

    // Every card's four corners hold its background's colours: nothing is drawn there.
    void cardBackgrounds_data()
    {
        // Each row holds an already rendered card, made while the table is built, with the colours
        // expected at its top and bottom edges.
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        const auto rgb = CardKit::rgb;
        const QDateTime moment(QDate(2026, 3, 14), QTime(9, 0));
        // One event that starts 10 minutes after moment and ends 20 minutes after it.
        const QList<CalEvent> events{{QStringLiteral("Standup"), moment.addSecs(600), moment.addSecs(1200), false, {1, 0, 0}}};
        QTest::newRow("date") << DateCard::render(240, AppSettings::DateStyle::long_, true, true, moment) << rgb(0.30, 0.12, 0.16)
                              << rgb(0.10, 0.04, 0.06);
        QTest::newRow("calendar") << CalendarCard::render(events, CalAuth::authorized, 240, true) << rgb(0.10, 0.22, 0.42) << rgb(0.04, 0.08, 0.16);
        QTest::newRow("coin") << CryptoCoinCard::render(CryptoStats::CoinDay{{1, 2, 3}, 1, 1, 3, 3}, QStringLiteral("bitcoin"), QStringLiteral("eur"), 240)
                              << rgb(0.18, 0.15, 0.05) << rgb(0.05, 0.05, 0.06);
        QTest::newRow("claude") << StatCard::claude({1, 5000, true, 1}, QStringLiteral("Pro"), 10000, 240) << rgb(0.42, 0.26, 0.60)
                                << rgb(0.14, 0.09, 0.22);
        // The shade darkens the bottom edge to 15 % of the ground.
        QTest::newRow("music") << NowPlayingCard::render(240, QImage(), QStringLiteral("Title"), QStringLiteral("Artist")) << rgb(0.05, 0.05, 0.07)
                               << rgb(0.05 * 0.154, 0.05 * 0.154, 0.07 * 0.154);
    }
    void cardBackgrounds()
    {
        QFETCH(std::optional<QByteArray>, bytes);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), 240 * 240 * 4);
        QVERIFY(opaque(*bytes));
        // The top corners are checked against the top colour and the bottom corners against the
        // bottom colour, each within 2 levels.
        for (const QPoint corner : {QPoint(0, 0), QPoint(239, 0)})
            QVERIFY2(near(pixel(*bytes, 240, corner.x(), corner.y()), top, 2), qPrintable(describe(pixel(*bytes, 240, corner.x(), corner.y()))));
        for (const QPoint corner : {QPoint(0, 239), QPoint(239, 239)})
            QVERIFY2(near(pixel(*bytes, 240, corner.x(), corner.y()), bottom, 2), qPrintable(describe(pixel(*bytes, 240, corner.x(), corner.y()))));
    }

    // Names containing sun or moon are drawn with WeatherCard::drawIcon and must come out in the
    // row's colour; the others go through CardKit::symbol with that colour.
    void symbolsTakeOneColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("color");
        QTest::newRow("white check") << "checkmark.circle" << QColor(Qt::white);
        QTest::newRow("teal calendar") << "calendar" << CardKit::systemTeal();
        QTest::newRow("sun cloud in sun colour") << "cloud.sun.fill" << CardKit::rgb(1.0, 0.85, 0.3);
        QTest::newRow("moon in moon colour") << "moon.stars.fill" << CardKit::rgb(0.95, 0.95, 0.8);
    }
    void symbolsTakeOneColour()
    {
        QFETCH(QString, name);
        QFETCH(QColor, color);
        const QRectF where(60, 60, 120, 120);
        const QByteArray ground = plain();
        const QByteArray drawn = plain([&](CardKit::Canvas &c) {
            if (name.contains(QLatin1String("sun")) || name.contains(QLatin1String("moon")))
                WeatherCard::drawIcon(c.painter, name, where);
            else
                CardKit::symbol(c.painter, name, color, where);
        });
        // Something must have been drawn, or the pixel loop below would pass without checking
        // anything.
        QVERIFY(drawn != ground);
        int solid = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                // Byte offset of pixel (x, y); for example, (10, 1) gives (240 + 10) × 4 = 1000.
                const qsizetype at = (qsizetype(y) * 240 + x) * 4;
                if (drawn.mid(at, 4) == ground.mid(at, 4))
                    continue;
                // The pixel centre must lie in where; pixel 59 has its centre at 59.5, which is
                // outside a rectangle starting at 60.
                QVERIFY2(where.contains(QPointF(x + 0.5, y + 0.5)), "ink outside the rectangle");
                // Where the symbol covers the pixel fully, it is exactly the colour.
                const QColor px = pixel(drawn, 240, x, y);
                // Pixels within 1 level of the colour count as fully covered; anti-aliased edges
                // fall short and are not counted.
                if (near(px, color, 1))
                    ++solid;
            }
        }
        // More than 400 solid pixels shows the symbol covers real area in the exact colour, not
        // only soft edges.
        QVERIFY2(solid > 400, qPrintable(QString::number(solid)));
    }

    // Every pixel that differs from the ground lies on the way from the ground to the sun
    // colour: the cloud of "cloud.sun.fill" is not white.
    void cloudSunIsAllSunColour()
    {
        const QRectF where(0, 0, 240, 240);
        const QColor sun = CardKit::rgb(1.0, 0.85, 0.3);
        // On black, a pixel equals coverage times the ink colour, so each channel can be checked
        // against the sun colour.
        const QColor ground(0, 0, 0);
        const auto bytes = CardKit::canvas(240, 240, ground, ground, [&](CardKit::Canvas &c) {
            WeatherCard::drawIcon(c.painter, QStringLiteral("cloud.sun.fill"), where);
        });
        QVERIFY(bytes);
        int inked = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                const QColor px = pixel(*bytes, 240, x, y);
                if (px == QColor(0, 0, 0))
                    continue;
                ++inked;
                // Coverage c gives c x sun on black: blue stays below the others, in proportion.
                const double c = px.redF();
                // Green and blue must be c × 0.85 and c × 0.3 within 0.02; a white cloud would
                // push them towards c.
                QVERIFY2(std::abs(px.greenF() - c * sun.greenF()) < 0.02 && std::abs(px.blueF() - c * sun.blueF()) < 0.02,
                         qPrintable(describe(px)));
            }
        }
        // More than 10000 of the 57600 pixels must be inked, so the icon fills a real part of the
        // canvas.
        QVERIFY(inked > 10000);
    }

    void unknownSymbolLeavesTheBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "no.such.symbol";
        QTest::newRow("empty") << "";
        // A relative path naming a known symbol must still draw nothing.
        QTest::newRow("path") << "../symbols/calendar";
    }
    void unknownSymbolLeavesTheBytes()
    {
        QFETCH(QString, name);
        const QByteArray ground = plain();
        // Both entry points, symbol and drawIcon, must leave the bytes untouched.
        QCOMPARE(plain([&](CardKit::Canvas &c) { CardKit::symbol(c.painter, name, Qt::white, QRectF(10, 10, 100, 100)); }), ground);
        QCOMPARE(plain([&](CardKit::Canvas &c) { WeatherCard::drawIcon(c.painter, name, QRectF(10, 10, 100, 100)); }), ground);
    }

    void fontHasFourWeightsWithEqualDigits()
    {
        const QFont::Weight weights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};
        const QStringList styles{"Regular", "Medium", "Semibold", "Bold"};
        // 2835 dots per metre is 72 dots per inch (2835 / 39.37), so one point is one pixel in the
        // metrics below.
        QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        for (int i = 0; i < 4; ++i) {
            const QFont font = CardKit::font(20.4, weights[i]);
            // Each weight must resolve to the Lato face of the matching style name, in the order
            // of weights.
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Lato"));
            QCOMPARE(QFontInfo(font).styleName(), styles.at(i));
            QCOMPARE(font.hintingPreference(), QFont::PreferNoHinting);
            const QFontMetricsF metrics(font, &device);
            // Every digit must advance as far as zero, so numbers of equal length take equal
            // width.
            const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
            for (QChar digit : QStringLiteral("123456789"))
                QCOMPARE(metrics.horizontalAdvance(digit), zero);
            // 72 dpi: the point size is the pixel size (Lato's digits are 0.568 of it).
            QVERIFY2(std::abs(zero - 0.568 * 20.4) < 0.05, qPrintable(QString::number(zero)));
        }
    }

    void textIsOneElidedLineFromTheTop()
    {
        // The recorder must exist before drawing to collect the two text calls.
        CardKit::TextRecorder recorder;
        // 10000 w's are far wider than the 200-pixel box, which forces elision.
        const QString longTitle(10000, QLatin1Char('w'));
        const CardKit::TextStyle style{20, QFont::Normal, Qt::white, CardKit::Align::left, CardKit::standardShadow};
        const QByteArray bytes = plain([&](CardKit::Canvas &c) {
            CardKit::text(c.painter, longTitle, QRectF(20, 100, 200, 26), style);
            CardKit::text(c.painter, QStringLiteral("two\nlines"), QRectF(20, 20, 200, 26), style);
        });
        QCOMPARE(recorder.calls().size(), 2);
        const CardKit::TextCall &first = recorder.calls().at(0);
        QCOMPARE(first.text, longTitle);
        // The shown text ends in an ellipsis, U+2026, and keeps fewer than 40 characters.
        QVERIFY(first.shown.endsWith(QChar(0x2026)));
        QVERIFY(first.shown.size() < 40);
        // A newline is shown as a space, so the text stays on one line.
        QCOMPARE(recorder.calls().at(1).shown, QStringLiteral("two lines"));
        // The ink of the long line stays within its box (and the shadow one pixel under it).
        const QByteArray ground = plain();
        // Scanning from row 60 skips the second text at 20 to 46; the long line's ink must stay
        // within its 100 to 126 by 20 to 220 box plus a few pixels of slack.
        for (int y = 60; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                const qsizetype at = (qsizetype(y) * 240 + x) * 4;
                if (bytes.mid(at, 4) != ground.mid(at, 4))
                    QVERIFY2(y >= 96 && y < 134 && x >= 14 && x < 226, qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
            }
        }
    }

    // The first baseline lies the font's ascent (0.987 of the size for Lato) below the top
    // of the rectangle; a capital H stands on it, 0.7165 of the size high.
    void lineHangsFromTheTop()
    {
        const QColor black(0, 0, 0);
        const auto bytes = CardKit::canvas(200, 200, black, black, [](CardKit::Canvas &c) {
            // A capital H at size 100 in a rectangle whose top is at 20, with no shadow.
            CardKit::text(c.painter, QStringLiteral("H"), QRectF(20, 20, 160, 130), {100, QFont::Bold, Qt::white, CardKit::Align::left, CardKit::Shadow{0, 0}});
        });
        QVERIFY(bytes);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                // Only pixels brighter than 128 count as ink, so faint anti-aliased edges do not
                // move the measured top or bottom.
                if (pixel(*bytes, 200, x, y).red() > 128) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        // Baseline at 20 + 98.7 = 118.7 and top of the H at 118.7 - 71.65 = 47.05, so ink from row
        // 47 to 118, within one pixel.
        QVERIFY2(std::abs(top - 47) <= 1 && std::abs(bottom - 118) <= 1, qPrintable(QStringLiteral("%1 to %2").arg(top).arg(bottom)));
    }

    void alignmentPlacesTheLine_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("text");
        // Natural alignment follows the text's direction, so the Hebrew word must land on the
        // right.
        QTest::addColumn<int>("side"); // -1 left half, 1 right half, 0 both
        QTest::newRow("left") << int(CardKit::Align::left) << "abc" << -1;
        QTest::newRow("right") << int(CardKit::Align::right) << "abc" << 1;
        QTest::newRow("centre") << int(CardKit::Align::centre) << "abc" << 0;
        QTest::newRow("natural, left to right") << int(CardKit::Align::natural) << "abc" << -1;
        QTest::newRow("natural, right to left") << int(CardKit::Align::natural) << QString::fromUtf8("שלום") << 1;
    }
    void alignmentPlacesTheLine()
    {
        QFETCH(int, align);
        QFETCH(QString, text);
        QFETCH(int, side);
        // The column holds an int, so it is cast back to Align here.
        const CardKit::TextStyle style{30, QFont::Bold, Qt::white, CardKit::Align(align), CardKit::Shadow{0, 0}};
        const QColor black(0, 0, 0);
        const auto bytes = CardKit::canvas(240, 60, black, black, [&](CardKit::Canvas &c) {
            CardKit::text(c.painter, text, QRectF(0, 0, 240, 40), style);
        });
        QVERIFY(bytes);
        int left = 0;
        int right = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 240; ++x) {
                if (pixel(*bytes, 240, x, y) != black)
                    (x < 120 ? left : right)++;
            }
        }
        if (side < 0)
            QVERIFY(left > 0 && right == 0);
        else if (side > 0)
            QVERIFY(right > 0 && left == 0);
        else
            QVERIFY(std::abs(left - right) < (left + right) / 5);
    }

    // The shadow is black and one pixel under the text: below white text on a light ground
    // it darkens, above it hardly.
    void shadowFallsBelow()
    {
        // On a light grey ground, white text is lighter and a black shadow darker, so the two can
        // be told apart.
        const QColor ground(200, 200, 200);
        const auto draw = [&](const CardKit::Shadow &shadow) {
            return CardKit::canvas(240, 80, ground, ground, [&](CardKit::Canvas &c) {
                // A row of em dashes gives a long horizontal stroke with plenty of shadow below
                // it.
                CardKit::text(c.painter, QStringLiteral("———"), QRectF(0, 20, 240, 40), {30, QFont::Bold, Qt::white, CardKit::Align::centre, shadow});
            }).value_or(QByteArray());
        };
        const QByteArray bare = draw({0, 0});
        const QByteArray shaded = draw({0.8, 2});
        QVERIFY(bare != shaded);
        int darkerBelow = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 240; ++x) {
                const QColor a = pixel(bare, 240, x, y);
                const QColor b = pixel(shaded, 240, x, y);
                // Adding the shadow may only darken a pixel, never lighten it.
                QVERIFY(b.red() <= a.red());
                // Red equal to blue everywhere shows that the shadow adds no tint.
                QCOMPARE(b.red(), b.blue());
                // Pixels more than 20 levels darker than the unshaded picture count as shadow.
                if (b.red() + 20 < a.red())
                    ++darkerBelow;
            }
        }
        QVERIFY(darkerBelow > 100);
    }

    void headerStrip()
    {
        CardKit::TextRecorder recorder;
        plain([](CardKit::Canvas &c) { CardKit::header(c, QStringLiteral("Calendar"), QStringLiteral("calendar"), 240); });
        QCOMPARE(recorder.calls().size(), 1);
        const CardKit::TextCall call = recorder.calls().first();
        QCOMPARE(call.text, QStringLiteral("Calendar"));
        // The header's text box is the bottom-left rectangle (16.8, 206.4, 168, 28.8), which is
        // (16.8, 4.8, 168, 28.8) in Qt coordinates.
        QVERIFY(sameRect(call.rect, qtRect(16.8, 206.4, 168, 28.8, 240)));
        QCOMPARE(call.style.size, 20.4);
        QCOMPARE(call.style.weight, QFont::DemiBold);
        QCOMPARE(call.style.color, CardKit::white(0.9));
        QCOMPARE(call.style.align, CardKit::Align::left);
        QCOMPARE(call.style.shadow, CardKit::standardShadow);
    }

    // Nothing is shared between renders: two threads drawing the same card get the same bytes
    // as the main thread.
    void threadsDrawTheSameBytes()
    {
        // Each call builds its own weather input, so the threads share nothing but the code.
        const auto render = [] {
            const OpenMeteo::Now now = CardSamples::weather(21, OpenMeteo::Sky::partlyCloudy, true, 40, 8, QStringLiteral("Amsterdam"));
            return WeatherCard::render(240, 240, now, true, QDateTime(QDate(2026, 3, 14), QTime(9, 26))).value_or(QByteArray());
        };
        const QByteArray here = render();
        QVERIFY(!here.isEmpty());
        // std::launch::async runs each render on a new thread rather than deferring it to get().
        std::future<QByteArray> one = std::async(std::launch::async, render);
        std::future<QByteArray> two = std::async(std::launch::async, render);
        // Both threads must produce bytes identical to the main thread's.
        QCOMPARE(one.get(), here);
        QCOMPARE(two.get(), here);
    }
};

QUILLMOR_TEST(CardKitTest)
#include "CardKitTest.moc"
