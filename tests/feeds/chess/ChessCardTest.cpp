#include "feeds/chess/ChessCard.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
const qint64 kNowSeconds = kNow.toSecsSinceEpoch();
constexpr qint64 kDay = 86400;

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A finished game of "erik" (White unless `white` is false), `daysAgo` before the clock.
QJsonObject finished(double daysAgo, const QString &cls, int rating, const QString &mine = QStringLiteral("win"),
                     const QString &theirs = QStringLiteral("resigned"), bool white = true)
{
    const QJsonObject me{{"username", "Erik"}, {"rating", rating}, {"result", mine}};
    const QJsonObject them{{"username", "opp"}, {"rating", 1500}, {"result", theirs}};
    return QJsonObject{{"rules", "chess"},
                       {"time_class", cls},
                       {"time_control", "180+2"},
                       {"end_time", double(kNowSeconds) - daysAgo * kDay},
                       {"url", QStringLiteral("https://www.chess.com/game/live/%1%2").arg(cls).arg(daysAgo)},
                       {"white", white ? me : them},
                       {"black", white ? them : me}};
}

QJsonObject blitzDailyStats()
{
    return json(R"({"chess_blitz":{"last":{"rating":1500},"best":{"rating":1600},"record":{"win":3,"draw":1}}, "chess_daily":{"last":{"rating":1400}},"chess_bullet":{"last":{"rating":1.5}}})");
}

ChessCard::Input input(const QJsonObject &stats = blitzDailyStats(), const QList<QJsonArray> &months = {})
{
    ChessCard::Input in;
    in.me = QStringLiteral("erik");
    in.stats = stats;
    in.months = months;
    in.updatedAt = kNow;
    in.now = kNow;
    int next = 0;
    in.newId = [next]() mutable { return QStringLiteral("id-%1").arg(++next); };
    return in;
}

QStringList ids(const QJsonArray &rows, const char *key)
{
    QStringList found;
    for (const QJsonValue &row : rows)
        found.append(row.toObject().value(QLatin1String(key)).toVariant().toString());
    return found;
}
} // namespace

// The card: ratings and their change, the main class, the games and their boards, the
// puzzle, the summary and the glance line.
class ChessCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyCards()
    {
        ChessCard::Input none = input();
        none.me.clear();
        QCOMPARE(ChessCard::build(none).card, QJsonObject());
        QCOMPARE(ChessCard::build(none).summary, std::nullopt);
        ChessCard::Input waiting = input(QJsonObject());
        waiting.updatedAt.reset();
        QCOMPARE(ChessCard::build(waiting).card, QJsonObject());
        QCOMPARE(ChessCard::homeLine(QJsonObject()), std::nullopt);

        const QJsonObject noUser = ChessCard::snapshot(QJsonObject(), QString(), kNow, std::nullopt);
        QCOMPARE(noUser, (QJsonObject{{"hasUser", false}, {"user", ""}, {"at", kNowSeconds}}));
        const QJsonObject named = ChessCard::snapshot(QJsonObject(), "erik", kNow, QStringLiteral("Chess.com answered 500. Quillmor tries again in a few minutes."));
        QCOMPARE(named.value("hasUser").toBool(), true);
        QCOMPARE(named.value("user").toString(), QStringLiteral("erik"));
        QVERIFY(named.value("error").toString().startsWith(QLatin1String("Chess.com answered 500")));
    }

    void ratingsWithoutGames()
    {
        const ChessCard::Built built = ChessCard::build(input());
        const QJsonArray ratings = built.card.value("ratings").toArray();
        QCOMPARE(ids(ratings, "id"), (QStringList{"blitz", "daily"})); // bullet's 1.5 is no integer
        const QJsonObject blitz = ratings.at(0).toObject();
        QCOMPARE(blitz, (QJsonObject{{"id", "blitz"}, {"label", "Blitz"}, {"rating", 1500}, {"best", 1600}, {"w", 3}, {"l", 0}, {"d", 1}}));
        QCOMPARE(built.card.value("main").toString(), QStringLiteral("blitz"));
        QCOMPARE(built.summary, std::optional<QString>(QStringLiteral("erik \u00B7 Blitz 1500")));
        QCOMPARE(built.card.value("waiting").toInt(), 0);
        QCOMPARE(built.card.value("games").toArray(), QJsonArray());
        QCOMPARE(built.card.value("recent").toArray(), QJsonArray());
        QCOMPARE(built.card.value("history").toObject(), QJsonObject());

        const ChessCard::Built bare = ChessCard::build(input(json(R"({"tactics":{"highest":{"rating":2100}}})")));
        QCOMPARE(bare.card.value("main").toString(), QStringLiteral("rapid"));
        QCOMPARE(bare.card.value("puzzleBest").toInt(), 2100);
        QCOMPARE(ChessCard::homeLine(bare.card), std::nullopt);
        QCOMPARE(bare.summary, std::optional<QString>(QStringLiteral("erik")));
    }

    // Which class the glance reports: the most games of the last 30 days.
    void mainClass_data()
    {
        QTest::addColumn<QJsonArray>("games");
        QTest::addColumn<QString>("main");
        QJsonArray fiveThree;
        for (int i = 0; i < 5; ++i)
            fiveThree.append(finished(1 + i, "rapid", 1200));
        for (int i = 0; i < 3; ++i)
            fiveThree.append(finished(1 + i, "blitz", 1500));
        QTest::newRow("five rapid, three blitz") << fiveThree << "rapid";
        QTest::newRow("tie goes to the table's order") << QJsonArray{finished(1, "daily", 1), finished(2, "bullet", 1)} << "bullet";
        QTest::newRow("tie of unlisted classes: byte order") << QJsonArray{finished(1, "zeta", 1), finished(2, "alpha", 1)} << "alpha";
        QTest::newRow("listed before unlisted") << QJsonArray{finished(1, "alpha", 1), finished(2, "daily", 1)} << "daily";
        QTest::newRow("old games do not count") << QJsonArray{finished(31, "rapid", 1), finished(31, "rapid", 1)} << "blitz";
        QJsonObject unrated = finished(1, "rapid", 1);
        unrated.insert("rated", false);
        QJsonObject variant = finished(1, "rapid", 1);
        variant.insert("rules", "chess960");
        QTest::newRow("unrated and variants do not count") << QJsonArray{unrated, variant} << "blitz";
    }
    void mainClass()
    {
        QFETCH(QJsonArray, games);
        QFETCH(QString, main);
        QCOMPARE(ChessCard::build(input(blitzDailyStats(), {games})).card.value("main").toString(), main);
    }

    // The change over 30 days: against the rating before the first game of the window.
    void deltas()
    {
        const QJsonArray february{finished(40, "blitz", 1450), finished(20, "blitz", 1480)};
        const QJsonArray march{finished(2, "blitz", 1510), finished(1, "daily", 1390)};
        const QJsonObject card = ChessCard::build(input(blitzDailyStats(), {february, march})).card;
        const QJsonArray ratings = card.value("ratings").toArray();
        QCOMPARE(ratings.at(0).toObject().value("delta").toInt(), 1500 - 1450);
        QCOMPARE(ratings.at(1).toObject().value("delta").toInt(), 1400 - 1390); // first stored game
        QCOMPARE(card.value("history").toObject().value("blitz").toArray(), (QJsonArray{1450, 1480, 1510}));
        QCOMPARE(ChessCard::homeLine(card)->line, QStringLiteral("Blitz 1500 \u25B250"));
        QCOMPARE(ChessCard::homeLine(card)->tone, std::optional<QString>(QStringLiteral("up")));
    }

    void historyKeepsTheNewest60()
    {
        QJsonArray games;
        for (int i = 0; i < 70; ++i)
            games.append(finished(100 - i, "blitz", 1000 + i));
        const QJsonArray history = ChessCard::build(input(blitzDailyStats(), {games})).card.value("history").toObject().value("blitz").toArray();
        QCOMPARE(history.size(), 60);
        QCOMPARE(history.first().toInt(), 1010);
        QCOMPARE(history.last().toInt(), 1069);
    }

    // The finished rows: the newest 12, the last ten outcomes, and what each row says.
    void finishedRows()
    {
        QJsonArray games;
        for (int i = 0; i < 13; ++i)
            games.append(finished(13 - i, "blitz", 1500, i % 2 ? "win" : "checkmated", i % 2 ? "resigned" : "win"));
        QJsonObject foreign = finished(0.5, "blitz", 1500);
        foreign.insert("white", QJsonObject{{"username", "a"}});
        games.append(foreign); // not Erik's: skipped, but one of the 12
        const QJsonObject card = ChessCard::build(input(blitzDailyStats(), {games})).card;
        const QJsonArray rows = card.value("games").toArray();
        QCOMPARE(rows.size(), 11);
        QCOMPARE(card.value("recent").toArray().size(), 10);
        QCOMPARE(card.value("recent").toArray().first().toString(), QStringLiteral("loss")); // newest first
        const QJsonObject lost = rows.at(0).toObject();
        QCOMPARE(lost.value("result").toString(), QStringLiteral("loss"));
        QCOMPARE(lost.value("how").toString(), QStringLiteral("checkmate")); // the user's result
        const QJsonObject won = rows.at(1).toObject();
        QCOMPARE(won.value("how").toString(), QStringLiteral("resignation")); // the opponent's
        QCOMPARE(won.value("kind").toString(), QStringLiteral("done"));
        QCOMPARE(won.value("you").toString(), QStringLiteral("w"));
        QCOMPARE(won.value("opp").toString(), QStringLiteral("opp"));
        QCOMPARE(won.value("oppRating").toInt(), 1500);
        QCOMPARE(won.value("tc").toString(), QStringLiteral("3 | 2"));
        QVERIFY(won.value("url").toString().startsWith(QLatin1String("chess.com/game/live/")));
        QCOMPARE(won.value("ply").toInt(), 0); // no PGN: the standard start
        QCOMPARE(won.value("fen").toString(), QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"));
    }

    void finishedDetails()
    {
        QJsonObject game = finished(1, "rapid", 1500, "agreed", "agreed", false);
        game.insert("accuracies", QJsonObject{{"white", 71.75}, {"black", 83.25}});
        game.insert("eco", "https://www.chess.com/openings/Sicilian-Defense-Closed-Variation...3.g3");
        game.insert("fen", "8/8/8/8/8/8/8/K6k w - -");
        game.remove("url");
        QJsonObject variant = finished(2, "blitz", 1500);
        variant.insert("rules", "crazyhouse");
        variant.insert("fen", "8/8/8/8/8/8/8/K6k b - -");
        QJsonObject huge = finished(0, "blitz", 1500);
        huge.insert("end_time", 1e30); // beyond 64 bits: left out
        const QJsonArray rows = ChessCard::build(input(blitzDailyStats(), {{variant, game, huge}})).card.value("games").toArray();
        QCOMPARE(rows.size(), 2);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value("acc").toArray(), (QJsonArray{83.3, 71.8}));
        QCOMPARE(row.value("result").toString(), QStringLiteral("draw"));
        QCOMPARE(row.value("how").toString(), QStringLiteral("agreement"));
        QCOMPARE(row.value("you").toString(), QStringLiteral("b"));
        QCOMPARE(row.value("opening").toString(), QStringLiteral("Sicilian Defense Closed Variation"));
        QCOMPARE(row.value("id").toString(), QStringLiteral("id-1"));
        QCOMPARE(row.value("url").toString(), QString());
        QCOMPARE(row.value("ended").toInteger(), kNowSeconds - kDay);
        // A variant shows the record's own position, without moves.
        const QJsonObject other = rows.at(1).toObject();
        QCOMPARE(other.value("fen").toString(), QStringLiteral("8/8/8/8/8/8/8/K6k"));
        QCOMPARE(other.value("toMove").toString(), QStringLiteral("b"));
        QVERIFY(!other.contains("moves") && !other.contains("ply"));
    }

    // Equal end times keep the order of the months (older month first).
    void equalEndTimesKeepMonthOrder()
    {
        QJsonObject older = finished(1, "blitz", 1400);
        QJsonObject newer = finished(1, "blitz", 1450);
        const QJsonObject card = ChessCard::build(input(blitzDailyStats(), {{older}, {newer}})).card;
        QCOMPARE(card.value("history").toObject().value("blitz").toArray(), (QJsonArray{1400, 1450}));
        QCOMPARE(card.value("games").toArray().at(0).toObject().value("youRating").toInt(), 1450);
    }

    void gamesInProgress()
    {
        const auto daily = [](const QString &url, const QString &turn, std::optional<double> moveBy) {
            QJsonObject game{{"url", url},
                             {"white", "https://api.chess.com/pub/player/ERIK"},
                             {"black", "https://api.chess.com/pub/player/Opp_1"},
                             {"turn", turn},
                             {"time_control", "1/172800"},
                             {"pgn", "[White \"Erik\"]\n[WhiteElo \"1400\"]\n[BlackElo \"x\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 *"}};
            if (moveBy)
                game.insert("move_by", *moveBy);
            return game;
        };
        ChessCard::Input in = input();
        in.current = QJsonArray{daily("https://www.chess.com/game/daily/3", "black", 10),
                                daily("https://www.chess.com/game/daily/1", "white", 1000),
                                daily("https://www.chess.com/game/daily/2", "white", 500.9),
                                QJsonObject{{"white", "https://api.chess.com/pub/player/erik"}}};
        const QJsonObject card = ChessCard::build(in).card;
        const QJsonArray rows = card.value("games").toArray();
        QCOMPARE(ids(rows, "url"), (QStringList{"chess.com/game/daily/2", "chess.com/game/daily/1", "chess.com/game/daily/3"}));
        QCOMPARE(card.value("waiting").toInt(), 2);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value("moveBy").toInteger(), 500);
        QCOMPARE(first.value("opp").toString(), QStringLiteral("Opp_1")); // no Black header: from the address
        QCOMPARE(first.value("youRating").toInt(), 1400);
        QVERIFY(!first.contains("oppRating"));
        QCOMPARE(first.value("tc").toString(), QStringLiteral("2 days"));
        QCOMPARE(first.value("kind").toString(), QStringLiteral("daily"));
        QCOMPARE(first.value("moves").toArray(), (QJsonArray{"1\u2026 e5", "2. Nf3", "Nc6", "3. Bb5", "a6", "4. Ba4"}));
        QCOMPARE(first.value("ply").toInt(), 7);
        QCOMPARE(first.value("last").toArray(), (QJsonArray{33, 24})); // the bishop b5 to a4
        const std::optional<Feed::HomeLine> line = ChessCard::homeLine(card);
        QCOMPARE(line->line, QStringLiteral("Your move in 2 games"));
        QCOMPARE(line->tone, std::optional<QString>(QStringLiteral("warn")));
        QCOMPARE(line->badge, std::optional<qint64>(2));

        in.current = QJsonArray{daily("u", "white", std::nullopt)};
        QCOMPARE(ChessCard::homeLine(ChessCard::build(in).card)->line, QStringLiteral("Your move in 1 game"));
    }

    void glanceRatingLine_data()
    {
        QTest::addColumn<QJsonValue>("delta");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        QTest::newRow("down") << QJsonValue(-12) << "Blitz 1500 \u25BC12" << "down";
        QTest::newRow("up") << QJsonValue(7) << "Blitz 1500 \u25B27" << "up";
        QTest::newRow("zero") << QJsonValue(0) << "Blitz 1500" << "";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "Blitz 1500" << "";
    }
    void glanceRatingLine()
    {
        QFETCH(QJsonValue, delta);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        QJsonObject row{{"id", "blitz"}, {"label", "Blitz"}, {"rating", 1500}};
        if (!delta.isUndefined())
            row.insert("delta", delta);
        const QJsonObject card{{"main", "blitz"}, {"waiting", 0}, {"ratings", QJsonArray{QJsonObject{{"id", "rapid"}}, row}}};
        const std::optional<Feed::HomeLine> glance = ChessCard::homeLine(card);
        QVERIFY(glance);
        QCOMPARE(glance->line, line);
        QCOMPARE(glance->tone, std::optional<QString>(tone));
        QCOMPARE(glance->badge, std::optional<qint64>(0));
    }

    void boards_data()
    {
        QTest::addColumn<QString>("pgn");
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject empty{{"w", ""}, {"b", ""}};
        QTest::newRow("no moves: the start, not the record's fen")
            << "" << "8/8/8/8/8/8/8/K6k w - -" << "chess"
            << QJsonObject{{"ply", 0}, {"moves", QJsonArray()}, {"fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
                           {"toMove", "w"}, {"check", false}, {"lost", empty}, {"diff", 0}};
        QTest::newRow("a move that cannot be played: the record's fen")
            << "1. e4 Ke7 2. Kxe8" << "8/8/8/8/8/8/8/K6k b - -" << ""
            << QJsonObject{{"fen", "8/8/8/8/8/8/8/K6k"}, {"toMove", "b"}, {"check", false},
                           {"lost", QJsonObject{{"w", "QRRBBNNPPPPPPPP"}, {"b", "qrrbbnnpppppppp"}}}, {"diff", 0}};
        QTest::newRow("neither") << "1. Ke3" << "" << "chess" << QJsonObject();
        QTest::newRow("Black to move at 20")
            << "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 3 20\"]\n20... Kd7 21. e4 Kc6" << "" << "chess"
            << QJsonObject{{"ply", 3}, {"last", QJsonArray{51, 42}}, {"moves", QJsonArray{"20\u2026 Kd7", "21. e4", "Kc6"}},
                           {"fen", "8/8/2k5/8/4P3/8/8/4K3"}, {"toMove", "w"}, {"check", false},
                           {"lost", QJsonObject{{"w", "QRRBBNNPPPPPPP"}, {"b", "qrrbbnnpppppppp"}}}, {"diff", 1}};
        QTest::newRow("check after the last move")
            << "1. f3 e5 2. g4 Qh4#" << "" << ""
            << QJsonObject{{"ply", 4}, {"last", QJsonArray{59, 31}}, {"moves", QJsonArray{"1. f3", "e5", "2. g4", "Qh4#"}},
                           {"fen", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR"}, {"toMove", "w"}, {"check", true},
                           {"lost", empty}, {"diff", 0}};
    }
    void boards()
    {
        QFETCH(QString, pgn);
        QFETCH(QString, fen);
        QFETCH(QString, rules);
        QFETCH(QJsonObject, expected);
        const QJsonObject board = ChessCard::board(Chess::pgn(pgn), fen.isEmpty() ? std::nullopt : std::optional<QString>(fen),
                                                   rules.isEmpty() ? std::nullopt : std::optional<QString>(rules));
        QCOMPARE(board, expected);
    }

    void timeControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 day") << "1/86400" << "1 day";
        QTest::newRow("3 days") << "1/259200" << "3 days";
        QTest::newRow("under a day") << "1/3600" << "0 days";
        QTest::newRow("10 min") << "600" << "10 min";
        QTest::newRow("3 | 2") << "180+2" << "3 | 2";
        QTest::newRow("30s") << "30" << "30s";
        QTest::newRow("1.5 min") << "90" << "1.5 min";
        QTest::newRow("no increment") << "600+0" << "10 min";
        QTest::newRow("30s | 1") << "30+1" << "30s | 1";
        QTest::newRow("dash") << "-" << "-";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("1/ and words") << "1/x" << "1/x";
    }
    void timeControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ChessCard::timeControl(text), shown);
    }

    void puzzle()
    {
        ChessCard::Input in = input();
        in.puzzle = QJsonObject{{"url", "https://www.chess.com/puzzles/1"},
                                {"fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
                                {"pgn", "1. f3 e5 2. Qh8 Qh4#"}};
        const QJsonObject puzzle = ChessCard::build(in).card.value("puzzle").toObject();
        QCOMPARE(puzzle.value("title").toString(), QStringLiteral("Puzzle of the day"));
        QCOMPARE(puzzle.value("url").toString(), QStringLiteral("chess.com/puzzles/1"));
        QCOMPARE(puzzle.value("toMove").toString(), QStringLiteral("w"));
        const QJsonArray steps = puzzle.value("steps").toArray();
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps.at(1).toObject(), (QJsonObject{{"from", 52}, {"to", 36}, {"san", "e5"},
                                                      {"fen", "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR"}, {"check", false}}));
        in.showPuzzle = false;
        QVERIFY(!ChessCard::build(in).card.contains("puzzle"));
        in.showPuzzle = true;
        in.puzzle.insert("pgn", "1. Qh8");
        QVERIFY(!ChessCard::build(in).card.contains("puzzle"));
    }

    void profileAndSummary()
    {
        ChessCard::Input in = input();
        in.profile = QJsonObject{{"username", "Erik"}, {"country", "https://api.chess.com/pub/country/NL"}, {"title", 3}};
        const ChessCard::Built built = ChessCard::build(in);
        QCOMPARE(built.card.value("profile").toObject(),
                 (QJsonObject{{"name", "Erik"}, {"username", "Erik"}, {"title", ""}, {"league", ""}, {"country", "NL"}}));
        QCOMPARE(built.summary, std::optional<QString>(QStringLiteral("Erik \u00B7 Blitz 1500")));
        in.profile.insert("name", "Erik Example");
        QCOMPARE(ChessCard::build(in).summary, std::optional<QString>(QStringLiteral("Erik Example \u00B7 Blitz 1500")));
    }
};

QUILLMOR_TEST(ChessCardTest)
#include "ChessCardTest.moc"
