/*
 * Checks StatCard::claude and ClaudeUsage::shortTokens: how token counts are shortened, which
 * texts the card draws for a usage snapshot, plan label and token budget, the colours of the
 * session lines, and the budget bar's fill colour and length. Text checks read a
 * CardKit::TextRecorder held across the render. The bar checks sample pixels along one fixed row
 * of the 240-pixel card.
 */
#include "cards/CardProbe.h"
#include "cards/StatCard.h"
#include "support/TestMain.h"

#include <QTest>

using namespace CardProbe;

namespace {
ClaudeUsage::Snapshot usage(qint64 tokens, qint64 active = 1, qint64 waiting = 0)
{
    // The values fill the Snapshot in its declared order: active, tokens, a true flag, then
    // waiting.
    return {active, tokens, true, waiting};
}

// The bar's row, in Qt coordinates: 0.42 H from the bottom, 0.055 W high.
constexpr int kBarRow = 132;
// The track runs from 0.24 W to 0.86 W.
constexpr int kTrackLeft = 58;
// 0.24 · 240 = 57.6 and 0.86 · 240 = 206.4, rounded to whole pixels.
constexpr int kTrackRight = 206;
} // namespace

class StatCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shortTokens_data()
    {
        QTest::addColumn<qint64>("tokens");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << qint64(999) << "999";
        QTest::newRow("negative stays plain") << qint64(-5) << "-5";
        QTest::newRow("thousand") << qint64(1000) << "1K";
        // Thousands round to whole K, so 1500 gives 2K and 999999 stays in K as 1000K instead of
        // moving to M.
        QTest::newRow("one and a half thousand") << qint64(1500) << "2K";
        QTest::newRow("just under a million") << qint64(999999) << "1000K";
        // Millions keep one decimal, so 16240000 gives 16.2M.
        QTest::newRow("a million") << qint64(1000000) << "1.0M";
        QTest::newRow("sixteen million") << qint64(16240000) << "16.2M";
    }
    void shortTokens()
    {
        QFETCH(qint64, tokens);
        QFETCH(QString, text);
        QCOMPARE(ClaudeUsage::shortTokens(tokens), text);
    }

    void texts_data()
    {
        QTest::addColumn<ClaudeUsage::Snapshot>("snapshot");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no data") << ClaudeUsage::Snapshot{} << qint64(20000000) << QStringList{"Claude Code", "No Claude data"};
        // 16M of a 20M budget is 80%, and the plan label follows the tokens-today text.
        QTest::newRow("four fifths") << usage(16000000) << qint64(20000000)
                                     << QStringList{"Claude Code", "16.0M", QString::fromUtf8("tokens today · Max 5×"), "80%", "1 active session"};
        // 250M against a budget of 1 is capped at 999%; two sessions take the plural.
        QTest::newRow("capped") << usage(250000000, 2) << qint64(1)
                                << QStringList{"Claude Code", "250.0M", QString::fromUtf8("tokens today · Max 5×"), "999%", "2 active sessions"};
        // 50000 of 20M is 0.25%, shown as 0%; a count of zero also takes the plural.
        QTest::newRow("barely started") << usage(50000, 0) << qint64(20000000)
                                        << QStringList{"Claude Code", "50K", QString::fromUtf8("tokens today · Max 5×"), "0%", "0 active sessions"};
        // A budget of 0 drops the percentage, and a nonzero waiting count adds its own line after
        // the sessions.
        QTest::newRow("no budget, some waiting") << usage(1200, 3, 2) << qint64(0)
                                                 << QStringList{"Claude Code", "1K", QString::fromUtf8("tokens today · Max 5×"), "3 active sessions",
                                                                "2 waiting for you"};
        // The qint64 maximum is 9223372036854775807, which in millions is 9223372036854.78 and
        // shows as .8M; the percentage still shows 999%.
        QTest::newRow("largest count") << usage(std::numeric_limits<qint64>::max(), 1) << qint64(1)
                                       << QStringList{"Claude Code", "9223372036854.8M", QString::fromUtf8("tokens today · Max 5×"), "999%",
                                                      "1 active session"};
    }
    void texts()
    {
        QFETCH(ClaudeUsage::Snapshot, snapshot);
        QFETCH(qint64, budget);
        QFETCH(QStringList, texts);
        CardKit::TextRecorder recorder;
        const auto bytes = StatCard::claude(snapshot, QString::fromUtf8("Max 5×"), budget, 240);
        QVERIFY(bytes && opaque(*bytes));
        QCOMPARE(CardProbe::texts(recorder.calls()), texts);
    }

    void sessionLines()
    {
        CardKit::TextRecorder recorder;
        QVERIFY(StatCard::claude(usage(5000, 0, 1), QStringLiteral("Pro"), 0, 240));
        const auto sessions = callsWith(recorder.calls(), QStringLiteral("0 active sessions"));
        QCOMPARE(sessions.size(), 1);
        // Zero active sessions are drawn in white at 0.7, a waiting count in system orange, and
        // one active session in system green.
        QCOMPARE(sessions.first().style.color, CardKit::white(0.7));
        QVERIFY(sameRect(sessions.first().rect, qtRect(0, 60, 240, 25.2, 240)));
        const auto waiting = callsWith(recorder.calls(), QStringLiteral("1 waiting for you"));
        QCOMPARE(waiting.first().style.color, CardKit::systemOrange());
        recorder.clear();
        QVERIFY(StatCard::claude(usage(5000, 1), QStringLiteral("Pro"), 0, 240));
        QCOMPARE(callsWith(recorder.calls(), QStringLiteral("1 active session")).first().style.color, CardKit::systemGreen());
    }

    // The bar's colour along its row: the fill where it reaches, the bare track beyond.
    void budgetBar_data()
    {
        QTest::addColumn<qint64>("tokens");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<double>("share");  // of the track that is filled
        QTest::newRow("80 %: orange, four fifths") << qint64(16000000) << CardKit::systemOrange() << 0.8;
        QTest::newRow("250 %: red, full") << qint64(50000000) << CardKit::systemRed() << 1.0;
        QTest::newRow("0.25 %: no fill") << qint64(50000) << QColor() << 0.0;
        QTest::newRow("half: green") << qint64(10000000) << CardKit::systemGreen() << 0.5;
    }
    void budgetBar()
    {
        QFETCH(qint64, tokens);
        QFETCH(QColor, fill);
        QFETCH(double, share);
        const auto bytes = StatCard::claude(usage(tokens), QStringLiteral("Pro"), 20000000, 240);
        QVERIFY(bytes);
        // For 80%: 58 + int(0.8 · 148) = 176, so inside is sampled at x 117 and beyond at 184.
        const int filledTo = kTrackLeft + int(share * (kTrackRight - kTrackLeft));
        // x 198 is bare track in each row below full and filled in the full row.
        const QColor track = pixel(*bytes, 240, kTrackRight - 8, kBarRow);
        if (fill.isValid()) {
            const QColor inside = pixel(*bytes, 240, (kTrackLeft + filledTo) / 2, kBarRow);
            QVERIFY2(near(inside, fill, 1), qPrintable(describe(inside)));
        }
        // A bar filled past 0.9 leaves no bare track 8 pixels after its end, so the beyond check
        // is skipped.
        if (share < 0.9) {
            // Beyond the fill: white 18 % over the purple ground, not the fill colour.
            const QColor beyond = pixel(*bytes, 240, filledTo + 8, kBarRow);
            QVERIFY2(near(beyond, track, 2), qPrintable(describe(beyond)));
            // x 230 lies past the track's right end, so it gives the plain ground colour.
            const QColor ground = pixel(*bytes, 240, 230, kBarRow);
            QVERIFY(beyond.red() > ground.red() && beyond.green() > ground.green());
        }
    }
};

QUILLMOR_TEST(StatCardTest)
#include "StatCardTest.moc"
