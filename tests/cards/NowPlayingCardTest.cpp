/*
 * Checks NowPlayingCard: how artwork is scaled and cropped to fill the square, the shade over its
 * lower half, the plain ground drawn when artwork is missing or empty, and the artist and title
 * texts with their boxes and styles. Text checks read a CardKit::TextRecorder held across the
 * render.
 */
#include "cards/CardProbe.h"
#include "cards/NowPlayingCard.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>

using namespace CardProbe;

namespace {
// 600 x 300 in three upright bands: red, green, blue.
QImage threeBands()
{
    // Each band is 200 wide; scaled by 240 / 300 = 0.8 it becomes 160, so green spans 40 to 200 on
    // the card.
    QImage art(600, 300, QImage::Format_RGB32);
    QPainter p(&art);
    p.fillRect(0, 0, 200, 300, QColor(255, 0, 0));
    p.fillRect(200, 0, 200, 300, QColor(0, 255, 0));
    p.fillRect(400, 0, 200, 300, QColor(0, 0, 255));
    return art;
}
} // namespace

class NowPlayingCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Drawn 480 x 240 at x = -120: the middle half shows, a sixth of red and blue at the sides.
    void artworkCoversTheSquare()
    {
        const auto bytes = NowPlayingCard::render(240, threeBands(), QString(), QString());
        QVERIFY(bytes && opaque(*bytes));
        // x = 10, 120 and 230 lie well inside the red, green and blue bands.
        QCOMPARE(pixel(*bytes, 240, 10, 10), QColor(255, 0, 0));
        QCOMPARE(pixel(*bytes, 240, 120, 10), QColor(0, 255, 0));
        QCOMPARE(pixel(*bytes, 240, 230, 10), QColor(0, 0, 255));
        // The bands meet at 120 ± 80 on the card.
        QCOMPARE(pixel(*bytes, 240, 37, 10), QColor(255, 0, 0));
        // Each pair of probes straddles an edge, 40 or 200, by 2 to 3 pixels.
        QCOMPARE(pixel(*bytes, 240, 42, 10), QColor(0, 255, 0));
        QCOMPARE(pixel(*bytes, 240, 197, 10), QColor(0, 255, 0));
        QCOMPARE(pixel(*bytes, 240, 202, 10), QColor(0, 0, 255));
        // The shade: untouched above the middle, darkest at the bottom edge (85 % black).
        QCOMPARE(pixel(*bytes, 240, 120, 119), QColor(0, 255, 0));
        // 85 % black leaves 0.15 · 255 ≈ 38 of the green, so 39 within 2 passes.
        QVERIFY(std::abs(pixel(*bytes, 240, 120, 239).green() - 39) <= 2);
    }

    void noArtwork_data()
    {
        QTest::addColumn<QImage>("art");
        QTest::newRow("none") << QImage();
        QTest::newRow("0 x 0") << QImage(0, 0, QImage::Format_RGB32);
        QTest::newRow("0 wide") << QImage(0, 20, QImage::Format_RGB32);
    }
    void noArtwork()
    {
        QFETCH(QImage, art);
        // The pattern matches any message, so any warning logged during the render fails the row.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto bytes = NowPlayingCard::render(240, art, QString(), QString());
        QVERIFY(bytes && opaque(*bytes));
        const QColor ground = CardKit::rgb(0.05, 0.05, 0.07);
        QVERIFY(near(pixel(*bytes, 240, 5, 5), ground, 1));
        QVERIFY(near(pixel(*bytes, 240, 230, 100), ground, 1));
    }

    // A 1 x 20000 strip is scaled to 240 x 4,800,000: only its middle 240 x 240 is read.
    void tallThinArtwork()
    {
        QImage art(1, 20000, QImage::Format_RGB32);
        art.fill(QColor(200, 100, 0));
        const auto bytes = NowPlayingCard::render(240, art, QStringLiteral("Title"), QStringLiteral("Artist"));
        QVERIFY(bytes);
        // Every source row has the same colour, so whichever part of the strip is read, the pixel
        // must match it exactly.
        QCOMPARE(pixel(*bytes, 240, 120, 60), QColor(200, 100, 0));
    }

    void texts()
    {
        CardKit::TextRecorder recorder;
        const QString longTitle(10000, QLatin1Char('t'));
        QVERIFY(NowPlayingCard::render(240, QImage(), longTitle, QStringLiteral("Artist")));
        const auto &calls = recorder.calls();
        // The artist is drawn before the title, and text keeps all 10000 characters of the title.
        QCOMPARE(CardProbe::texts(calls), (QStringList{"Artist", longTitle}));
        // Both boxes start 14.4 = 0.06 · 240 in and are 211.2 = 0.88 · 240 wide.
        QVERIFY(sameRect(calls.at(0).rect, qtRect(14.4, 14.4, 211.2, 21.84, 240)));
        QVERIFY(sameRect(calls.at(1).rect, qtRect(14.4, 37.8, 211.2, 28.56, 240)));
        QCOMPARE(calls.at(1).style.weight, QFont::Bold);
        QCOMPARE(calls.at(1).style.shadow, (CardKit::Shadow{0.8, 3}));
        QCOMPARE(calls.at(1).style.align, CardKit::Align::natural);
        QCOMPARE(calls.at(0).style.color, CardKit::white(0.85));
        // shown holds what fits in the box, which for this title ends in an ellipsis.
        QVERIFY(calls.at(1).shown.endsWith(QChar(0x2026)));
    }

    void emptyTextsDrawNothing()
    {
        const auto quiet = NowPlayingCard::render(240, threeBands(), QString(), QString());
        const auto spaces = NowPlayingCard::render(240, threeBands(), QStringLiteral(""), QStringLiteral(""));
        QVERIFY(quiet && spaces);
        // A null string and an empty one give identical bytes, while a one-letter title changes
        // them.
        QCOMPARE(*quiet, *spaces);
        QVERIFY(*quiet != *NowPlayingCard::render(240, threeBands(), QStringLiteral("x"), QString()));
    }
};

QUILLMOR_TEST(NowPlayingCardTest)
#include "NowPlayingCardTest.moc"
