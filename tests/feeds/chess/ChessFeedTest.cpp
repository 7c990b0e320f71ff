#include "feeds/chess/ChessFeed.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "ChessFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

namespace {
const QString kPlayer = QStringLiteral("/pub/player/erik");
const QString kGames = kPlayer + QStringLiteral("/games");
const QString kStats = kPlayer + QStringLiteral("/stats");
const QString kArchives = kPlayer + QStringLiteral("/games/archives");
const QString kJanuary = kPlayer + QStringLiteral("/games/2026/01");
const QString kFebruary = kPlayer + QStringLiteral("/games/2026/02");
const QString kMarch = kPlayer + QStringLiteral("/games/2026/03");
const QString kPuzzle = QStringLiteral("/pub/puzzle");

LoopbackHttpStub::Answer tagged(const QByteArray &body, const QByteArray &tag)
{
    LoopbackHttpStub::Answer answer = LoopbackHttpStub::json(body);
    answer.headers = {{"ETag", tag}};
    return answer;
}

// A chess feed over the stub for the player "erik", its page wanted.
struct ChessHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    bool wanted = true;
    WakeSignal hits;
    std::unique_ptr<ChessFeed> feed;

    explicit ChessHarness(std::optional<QUrl> base = std::nullopt)
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        settings->setChessUser(QStringLiteral(" @Erik "));
        FeedContext context;
        context.pageId = QStringLiteral("chess");
        context.settings = [this] { return settings.get(); };
        context.pageWanted = [this] { return wanted; };
        context.hits = &hits;
        feed = std::make_unique<ChessFeed>(context, ChessFeed::Options{base.value_or(stub.url(QString())), QString(), nullptr});
        const QByteArray root = stub.url(QString()).toString().toUtf8();
        stub.route(kPlayer, tagged(ChessFixtures::profile, "\"p1\""));
        stub.route(kStats, tagged(ChessFixtures::stats, "\"s1\""));
        stub.route(kGames, tagged(ChessFixtures::games, "\"g1\""));
        stub.route(kArchives, LoopbackHttpStub::json(ChessFixtures::archives(root)));
        stub.route(kJanuary, LoopbackHttpStub::json(R"({"games":[]})"));
        stub.route(kFebruary, LoopbackHttpStub::json(ChessFixtures::february));
        stub.route(kMarch, LoopbackHttpStub::json(ChessFixtures::march));
        stub.route(kPuzzle, LoopbackHttpStub::json(ChessFixtures::puzzle));
    }
    // Ends the wait at once and makes a pass: the page goes away and comes back.
    void nextPass()
    {
        wanted = false;
        feed->wake()->signal();
        QTRY_COMPARE(feed->lastWait(), ChessFeed::idleWait);
        wanted = true;
        feed->wake()->signal();
        QTRY_VERIFY(feed->lastWait() != ChessFeed::idleWait);
    }
    // The paths asked since `from`, in order.
    QStringList asked(qsizetype from = 0) const
    {
        QStringList paths;
        for (qsizetype i = from; i < stub.received().size(); ++i)
            paths.append(stub.received()[i].path());
        return paths;
    }
};
} // namespace

// The Chess.com feed against our own answers on the loopback stub, time scaled.
class ChessFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    // The first pass asks for everything; the next only for the games, with their ETag; a
    // 304 keeps them.
    void passesAskWhatIsDue()
    {
        FakeClock clock;
        ChessHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->me(), QStringLiteral("erik"));
        QCOMPARE(h.asked(), (QStringList{kGames, kStats, kPlayer, kArchives, kFebruary, kMarch, kPuzzle}));
        const LoopbackHttpStub::Request &first = h.stub.received().first();
        QCOMPARE(first.header("User-Agent"), QByteArray("Quillmor (+https://github.com/tavelmoor/quillmor)"));
        QCOMPARE(first.header("Accept"), QByteArray("application/json"));
        QCOMPARE(first.header("If-None-Match"), QByteArray());
        QCOMPARE(h.feed->lastWait(), ChessFeed::activeWait);
        QCOMPARE(h.feed->summary(), OptionalText(QStringLiteral("Erik \u00B7 Blitz 1500")));
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("waiting").toInt(), 1);
        QCOMPARE(card.value("games").toArray().size(), 2 + 5);
        QCOMPARE(card.value("puzzle").toObject().value("steps").toArray().size(), 2);
        QCOMPARE(card.value("hasUser").toBool(), true);
        QCOMPARE(card.value("user").toString(), QStringLiteral("erik"));

        const qsizetype before = h.stub.received().size();
        h.stub.route(kGames, LoopbackHttpStub::json(QByteArray(), 304));
        clock.advance(86);
        h.nextPass();
        QCOMPARE(h.asked(before), QStringList{kGames});
        QCOMPARE(h.stub.received().last().header("If-None-Match"), QByteArray("\"g1\""));
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QCOMPARE(h.feed->snapshot().value("waiting").toInt(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence"); // empty: none, the pass ends
        QTest::addColumn<double>("wait");
        const auto slow = [](const QByteArray &after) {
            LoopbackHttpStub::Answer answer = LoopbackHttpStub::json("{}", 429);
            if (!after.isNull())
                answer.headers = {{"Retry-After", after}};
            return answer;
        };
        LoopbackHttpStub::Answer html{200, "text/html", "<html>maintenance</html>", false, {}};
        LoopbackHttpStub::Answer huge = LoopbackHttpStub::json(QByteArray(40 * 1024 * 1024, ' '));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        const QString unknown = QStringLiteral("Chess.com has no player called \u201Cerik\u201D. Check the username.");
        QTest::newRow("404 games") << kGames << LoopbackHttpStub::json("{}", 404) << unknown << ChessFeed::activeWait;
        QTest::newRow("410 stats") << kStats << LoopbackHttpStub::json("{}", 410) << unknown << ChessFeed::activeWait;
        QTest::newRow("404 profile") << kPlayer << LoopbackHttpStub::json("{}", 404) << unknown << ChessFeed::activeWait;
        QTest::newRow("404 puzzle") << kPuzzle << LoopbackHttpStub::json("{}", 404) << "" << ChessFeed::activeWait;
        QTest::newRow("410 month") << kMarch << LoopbackHttpStub::json("{}", 410) << "" << ChessFeed::activeWait;
        QTest::newRow("404 archives") << kArchives << LoopbackHttpStub::json("{}", 404) << "" << ChessFeed::activeWait;
        const QString slowDown = QStringLiteral("Chess.com asked Quillmor to slow down. It waits %1 seconds.");
        QTest::newRow("429 120") << kStats << slow("120") << slowDown.arg(120) << 122.0;
        QTest::newRow("429 absent") << kStats << slow(QByteArray()) << slowDown.arg(60) << 62.0;
        QTest::newRow("429 5") << kStats << slow("5") << slowDown.arg(5) << 30.0;
        QTest::newRow("429 1e999") << kStats << slow("1e999") << slowDown.arg(60) << 62.0;
        QTest::newRow("429 date") << kStats << slow("Wed, 21 Oct 2026 07:28:00 GMT") << slowDown.arg(60) << 62.0;
        QTest::newRow("429 a day and more") << kStats << slow("999999") << slowDown.arg(86400) << 86402.0;
        QTest::newRow("429 fraction") << kStats << slow("100.9") << slowDown.arg(100) << 102.9;
        QTest::newRow("500") << kGames << LoopbackHttpStub::json("{}", 500)
                             << "Chess.com answered 500. Quillmor tries again in a few minutes." << ChessFeed::activeWait;
        QTest::newRow("HTML under 200") << kStats << html << "Chess.com sent something Quillmor couldn't read." << ChessFeed::activeWait;
        QTest::newRow("40 MB") << kMarch << huge << "Chess.com sent something Quillmor couldn't read." << ChessFeed::activeWait;
        QTest::newRow("held 20 s") << kStats << held << "Chess.com: The request timed out after 20 seconds." << ChessFeed::activeWait;
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        QFETCH(double, wait);
        // A body past the cap must arrive within the request's deadline: 20 s scaled to 10 s
        // rather than 200 ms, so a busy or instrumented machine still moves its 32 MiB in time.
        std::optional<ScopedTimeScale> roomy;
        if (answer.body.size() > ChessFeed::bodyCap)
            roomy.emplace(0.5);
        ChessHarness h;
        h.stub.route(path, answer);
        h.feed->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->lastWait() > 0, 20000);
        // A pause is measured from when it was asked for: a few real milliseconds pass.
        QVERIFY2(qAbs(h.feed->lastWait() - wait) < 0.5, qPrintable(QString::number(h.feed->lastWait())));
        if (sentence.isEmpty()) {
            QCOMPARE(h.feed->lastError(), std::nullopt);
            QVERIFY(h.feed->updatedAt());
            return;
        }
        QVERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(sentence), qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->updatedAt(), std::nullopt);
        // The card is built from what came before the failure all the same.
        QCOMPARE(h.feed->snapshot().value("error").toString(), *h.feed->lastError());
    }

    // A body cut short is an error either way Qt reports it (reset, or a short JSON text).
    void cutBody()
    {
        ChessHarness h;
        LoopbackHttpStub::Answer cut = LoopbackHttpStub::json(ChessFixtures::stats + QByteArray(100000, ' '));
        cut.cutAt = 50;
        h.stub.route(kStats, cut);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(QLatin1String("Chess.com: ")) || h.feed->lastError() == QLatin1String("Chess.com sent something Quillmor couldn't read."),
                 qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->card().value("ratings").toArray().size(), 0);
    }

    // A month of megabytes is read aside and lands on the card like any other.
    void largeMonth()
    {
        QByteArray games;
        for (int i = 0; i < 3000; ++i) {
            games += (i ? "," : "") + QByteArray(R"({"rules":"chess","time_class":"rapid","time_control":"600","end_time":)")
                     + QByteArray::number(1773000000 + i)
                     + R"(,"white":{"username":"erik","rating":)" + QByteArray::number(1000 + i)
                     + R"(,"result":"win"},"black":{"username":"x","rating":1,"result":"resigned"},"pgn":"1. e4 e5 2. Nf3 Nc6 1-0"})";
        }
        ChessHarness h;
        const QByteArray month = "{\"games\":[" + games + "]}";
        QVERIFY(month.size() > ChessFeed::inlineDecodeLimit);
        h.stub.route(kMarch, LoopbackHttpStub::json(month));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        const QJsonArray rapid = h.feed->card().value("history").toObject().value("rapid").toArray();
        QCOMPARE(rapid.size(), 60);
        QCOMPARE(rapid.last().toInt(), 3999);
    }

    // With the puzzle switched off it is not asked for; the stored one stays off the card.
    void puzzleOff()
    {
        ChessHarness h;
        h.settings->setChessPuzzle(false);
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QVERIFY(!h.asked().contains(kPuzzle));
        QVERIFY(!h.feed->snapshot().contains("puzzle"));
    }

    void refusedPort()
    {
        ChessHarness h(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())));
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(QLatin1String("Chess.com: ")), qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->lastWait(), ChessFeed::activeWait);
    }

    // An unknown player is not asked again until Refresh; a pause holds every request.
    void unknownAndPausedStayQuiet_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        LoopbackHttpStub::Answer slow = LoopbackHttpStub::json("{}", 429);
        slow.headers = {{"Retry-After", "300"}};
        QTest::newRow("unknown") << LoopbackHttpStub::json("{}", 404);
        QTest::newRow("paused") << slow;
    }
    void unknownAndPausedStayQuiet()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        FakeClock clock;
        ChessHarness h;
        h.stub.route(kStats, answer);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        const int asked = h.stub.totalRequests();
        clock.advance(100);
        h.hits.signal();
        h.feed->wake()->signal();
        QTest::qWait(150);
        QCOMPARE(h.stub.totalRequests(), asked);

        h.stub.route(kStats, LoopbackHttpStub::json(ChessFixtures::stats));
        h.feed->refreshNow();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
    }

    // Refresh while the page is not wanted asks nothing; the first wanted pass asks for
    // everything again, without ETags.
    void refreshWaitsForThePage()
    {
        ChessHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QTRY_COMPARE(h.feed->lastWait(), ChessFeed::activeWait);
        h.wanted = false;
        h.feed->wake()->signal(); // the page's state changed: the wait ends
        QTRY_COMPARE(h.feed->lastWait(), ChessFeed::idleWait);
        const qsizetype before = h.stub.received().size();
        h.feed->refreshNow();
        QTest::qWait(50);
        QCOMPARE(h.stub.received().size(), before);
        h.wanted = true;
        h.feed->wake()->signal();
        QTRY_COMPARE(h.asked(before).size(), 7);
        for (qsizetype i = before; i < h.stub.received().size(); ++i)
            QCOMPARE(h.stub.received()[i].header("If-None-Match"), QByteArray());
    }

    // A poke that changes nothing leaves the 90-s rhythm alone, even with the games due.
    void idlePokeKeepsTheRhythm()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.05); // 90 s is 4.5 s
        FakeClock clock;
        ChessHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const int asked = h.stub.totalRequests();
        clock.advance(86);
        for (int i = 0; i < 5; ++i) {
            h.feed->wake()->signal();
            h.hits.signal();
            QTest::qWait(20);
        }
        QCOMPARE(h.stub.totalRequests(), asked);
    }

    // Names typed within 1.5 s of each other: only the last is read, and reset once.
    void nameSettles()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.3); // the settle is 450 ms
        ChessHarness h;
        h.settings->setChessUser(QStringLiteral("alice"));
        int resets = 0;
        QString lastMe;
        QObject::connect(h.feed.get(), &Feed::changed, [&] {
            if (h.feed->me() != lastMe)
                ++resets;
            lastMe = h.feed->me();
        });
        h.feed->start();
        QTest::qWait(40);
        h.settings->setChessUser(QStringLiteral("erik"));
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(resets, 1);
        for (const LoopbackHttpStub::Request &request : h.stub.received())
            QVERIFY2(!request.path().contains(u"alice"), qPrintable(request.path()));

        // Cleared at once by a change to no name: no error, no time, no summary.
        h.settings->setChessUser(QStringLiteral("x!"));
        h.feed->wake()->signal();
        QTRY_COMPARE(h.feed->me(), QString());
        QCOMPARE(h.feed->updatedAt(), std::nullopt);
        QCOMPARE(h.feed->summary(), std::nullopt);
        QCOMPARE(h.feed->snapshot().value("hasUser").toBool(), false);
    }

    // Month addresses come from the answer: only those on the API's own player path are
    // fetched, whatever port, host or path the answer names.
    void archivesStayOnTheApi()
    {
        LoopbackHttpStub elsewhere;
        elsewhere.route(kMarch, LoopbackHttpStub::json(ChessFixtures::march));
        ChessHarness h;
        const QByteArray other = elsewhere.url(QString()).toString().toUtf8();
        const QByteArray own = h.stub.url(QString()).toString().toUtf8();
        const QByteArray byName = "http://localhost:" + QByteArray::number(h.stub.port());
        h.stub.route(kArchives, LoopbackHttpStub::json(R"({"archives":[")" + own + kFebruary.toUtf8() + R"(",")" + other + kMarch.toUtf8()
                                                       + R"(",")" + byName + kMarch.toUtf8() + R"(",")" + own
                                                       + R"(/pub/player/erik/games/2026/03/../../../../puzzle",")" + own
                                                       + R"(/pub/player/bob/games/2026/03"]})"));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(elsewhere.totalRequests(), 0);
        QCOMPARE(h.asked().count(kFebruary), 1);
        QCOMPARE(h.asked().count(kPuzzle), 1);
        QCOMPARE(h.stub.requests(QStringLiteral("/pub/player/bob/games/2026/03")), 0);
    }

    void monthsFollowTheList()
    {
        FakeClock clock;
        ChessHarness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(kJanuary), 0);
        // A new month in the list pushes February out.
        const QByteArray root = h.stub.url(QString()).toString().toUtf8();
        const QByteArray list = "{\"archives\":[\"" + root + kMarch.toUtf8() + "\",\"" + root + kPlayer.toUtf8() + "/games/2026/04\"]}";
        h.stub.route(kArchives, LoopbackHttpStub::json(list));
        h.stub.route(kPlayer + QStringLiteral("/games/2026/04"), LoopbackHttpStub::json(R"({"games":[]})"));
        clock.set(QDateTime(QDate(2026, 4, 1), QTime(0, 5), QTimeZone::utc()));
        clock.advance(601);
        h.nextPass();
        QCOMPARE(h.stub.requests(kPlayer + QStringLiteral("/games/2026/04")), 1);
        QCOMPARE(h.stub.requests(kArchives), 2);
        // Finished games now come from March alone.
        const QJsonArray games = h.feed->snapshot().value("games").toArray();
        for (const QJsonValue &game : games)
            QVERIFY(game.toObject().value("url").toString() != QLatin1String("chess.com/game/live/10"));
    }

    // Only a tag that can go back in a header as it came is kept.
    void etagsKept_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<bool>("kept");
        QTest::newRow("quoted") << QByteArray("\"abc\"") << true;
        QTest::newRow("weak") << QByteArray("W/\"abc\"") << true;
        QTest::newRow("tab") << QByteArray("\"a\tb\"") << false;
        QTest::newRow("delete") << QByteArray("\"a\x7F\"") << false;
        QTest::newRow("1 KiB") << QByteArray(1024, 'a') << true;
        QTest::newRow("over 1 KiB") << QByteArray(1025, 'a') << false;
    }
    void etagsKept()
    {
        QFETCH(QByteArray, tag);
        QFETCH(bool, kept);
        QCOMPARE(ChessFeed::storableETag(tag), kept);
    }

    // A refused tag is not sent back: the next request asks without one.
    void refusedETagNotSent()
    {
        FakeClock clock;
        ChessHarness h;
        h.stub.route(kGames, tagged(ChessFixtures::games, "\"a\tb\""));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        clock.advance(86);
        h.nextPass();
        QCOMPARE(h.stub.received().last().path(), kGames);
        QCOMPARE(h.stub.received().last().header("If-None-Match"), QByteArray());
    }

    void rules_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<double>("pauseLeft");
        QTest::addColumn<double>("wait");
        QTest::newRow("not active") << false << 0.0 << 600.0;
        QTest::newRow("not active, paused") << false << 500.0 << 600.0;
        QTest::newRow("active") << true << 0.0 << 90.0;
        QTest::newRow("short pause") << true << 5.0 << 30.0;
        QTest::newRow("long pause") << true << 120.0 << 122.0;
    }
    void rules()
    {
        QFETCH(bool, active);
        QFETCH(double, pauseLeft);
        QFETCH(double, wait);
        QCOMPARE(ChessFeed::passWait(active, pauseLeft), wait);
    }

    void dueAndRetry()
    {
        QVERIFY(ChessFeed::due(std::nullopt, 21600, 0));
        QVERIFY(!ChessFeed::due(1000, 85, 85999));
        QVERIFY(ChessFeed::due(1000, 85, 86000));
        QCOMPARE(ChessFeed::retryAfter(std::nullopt), 60.0);
        QCOMPARE(ChessFeed::retryAfter(QByteArray(" 7.5 ")), 7.5);
        QCOMPARE(ChessFeed::retryAfter(QByteArray("-3")), 0.0);
        QCOMPARE(ChessFeed::retryAfter(QByteArray("nan")), 60.0);
        QCOMPARE(ChessFeed::retryAfter(QByteArray("inf")), 60.0);
        QCOMPARE(ChessFeed::retryAfter(QByteArray("0x10")), 60.0);
        QCOMPARE(ChessFeed::monthPath(QDateTime(QDate(2026, 1, 1), QTime(0, 30), QTimeZone(3600))),
                 QStringLiteral("/games/2025/12"));
    }

    void archiveAddresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        const QString api = QStringLiteral("https://api.chess.com");
        QTest::newRow("month") << api << "https://api.chess.com/pub/player/erik/games/2026/03" << true;
        QTest::newRow("base with a path") << "https://x.test/v1/" << "https://x.test/v1/pub/player/erik/games/2026/03" << true;
        QTest::newRow("base path missing") << "https://x.test/v1" << "https://x.test/pub/player/erik/games/2026/03" << false;
        QTest::newRow("plain http") << api << "http://api.chess.com/pub/player/erik/games/2026/03" << false;
        QTest::newRow("data server") << api << "http://127.0.0.1:7432/pub/player/erik/games/2026/03" << false;
        QTest::newRow("other port") << api << "https://api.chess.com:8443/pub/player/erik/games/2026/03" << false;
        QTest::newRow("other host") << api << "https://www.chess.com/pub/player/erik/games/2026/03" << false;
        QTest::newRow("other player") << api << "https://api.chess.com/pub/player/bob/games/2026/03" << false;
        QTest::newRow("dot segments") << api << "https://api.chess.com/pub/player/erik/games/2026/03/../../../x" << false;
        QTest::newRow("three-digit month") << api << "https://api.chess.com/pub/player/erik/games/2026/003" << false;
        QTest::newRow("query") << api << "https://api.chess.com/pub/player/erik/games/2026/03?x=1" << false;
        QTest::newRow("user info") << api << "https://a@api.chess.com/pub/player/erik/games/2026/03" << false;
    }
    void archiveAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(ChessFeed::archiveAllowed(QUrl(base), QStringLiteral("erik"), address), allowed);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ChessFeedTest)
#include "ChessFeedTest.moc"
