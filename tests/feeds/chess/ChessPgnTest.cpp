#include "feeds/chess/Chess.h"
#include "support/TestMain.h"

#include <QTest>

using Chess::Position;

// Games from PGN and the readers of Chess.com's codes, addresses and names.
class ChessPgnTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pgn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sans");
        const QStringList opening{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"};
        QTest::newRow("comment, variation, result")
            << "[Event \"Live Chess\"]\n[White \"alice\"]\r\n[Black \"bob\"]\n[Result \"1-0\"]\n\n"
               "1. e4 e5 2. Nf3 {[%clk 0:09:58]} Nc6 (2... d6 3. d4) 3. Bb5 a6 1-0\n"
            << opening;
        QTest::newRow("numbers glued") << "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6" << opening;
        QTest::newRow("black's number") << "12... e5 13.Nf3" << QStringList{"e5", "Nf3"};
        QTest::newRow("glued black's number") << "12...e5" << QStringList{"e5"};
        QTest::newRow("nested variations, one ) too many") << "1. e4 (1... c5 (1... e6 (1... d5))) ) e5" << QStringList{"e4", "e5"};
        QTest::newRow("semicolon to the line's end") << "1. e4 ; e5 is best\n1... c5" << QStringList{"e4", "c5"};
        QTest::newRow("semicolon inside braces cuts its line") << "1. e4 {a ; } e5\nc5" << QStringList{"e4"};
        QTest::newRow("brace across lines") << "1. e4 {long\ncomment} e5" << QStringList{"e4", "e5"};
        QTest::newRow("glyphs and marks") << "1. e4 $1 e5 ! 2. Nf3" << QStringList{"e4", "e5", "!", "Nf3"};
        QTest::newRow("castling 0-0 stays") << "5. 0-0 0-0-0 12 *" << QStringList{"0-0", "0-0-0", "12"};
        QTest::newRow("every line break") << QString::fromUtf16(u"e4\u000Be5\u000CNf3\u0085Nc6\u2028Bb5\u2029a6") << opening;
        QTest::newRow("tabs trimmed, kept inside") << "\t1. e4\t\n e5\tNf3" << QStringList{"e4", "e5\tNf3"};
        QTest::newRow("draw result") << "1. e4 e5 1/2-1/2" << QStringList{"e4", "e5"};
        QTest::newRow("bracket line without a space is moves") << "[Event]\ne4" << QStringList{"[Event]", "e4"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void pgn()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sans);
        QCOMPARE(Chess::pgn(text).sans, sans);
    }

    void headers()
    {
        const Chess::Game game = Chess::pgn(QStringLiteral("[Event \"Live Chess\"]\n[White \"alice\"]\n[Black \"bob\"]\n[Result \"1-0\"]\n"
                                                           "[Quote \"\"]\n[Bare value  ]\n[White \"carol\"]\n[Odd \"a\\\"b\"]\n1. e4"));
        QCOMPARE(game.headers.value("Event"), QStringLiteral("Live Chess"));
        QCOMPARE(game.headers.value("White"), QStringLiteral("carol")); // a later tag replaces
        QCOMPARE(game.headers.value("Black"), QStringLiteral("bob"));
        QCOMPARE(game.headers.value("Result"), QStringLiteral("1-0"));
        QCOMPARE(game.headers.value("Quote"), QString());
        QCOMPARE(game.headers.value("Bare"), QStringLiteral("value"));
        QCOMPARE(game.headers.value("Odd"), QStringLiteral("a\\\"b")); // escapes are not undone
        QCOMPARE(game.sans, QStringList{"e4"});
    }

    void replay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("played");
        QTest::addColumn<QString>("fen");
        QTest::newRow("promotion and queen trade") << "1.e4 d5 2.exd5 c6 3.dxc6 Qb6 4.cxb7 Qxb2 5.bxa8=Q Qxa1" << 10
                                                   << "Qnb1kbnr/p3pppp/8/8/8/8/P1PP1PPP/qNBQKBNR w Kk -";
        QTest::newRow("stops at the fifth move") << "1.e4 e5 2.Nf3 Nc6 3.Qh8 Bc5 4.d4" << 4
                                                 << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
        QTest::newRow("mark stops it") << "1. e4 ! e5" << 1 << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
        QTest::newRow("from the FEN tag") << "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 40\"]\n40. e4 Kd7" << 2 << "8/3k4/8/8/4P3/8/8/4K3 w - -";
        QTest::newRow("unreadable FEN tag") << "[FEN \"4k3/8/8\"]\n1. Kd2" << 0 << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    }
    void replay()
    {
        QFETCH(QString, text);
        QFETCH(int, played);
        QFETCH(QString, fen);
        const Chess::Replay replayed = Chess::replay(Chess::pgn(text));
        QCOMPARE(replayed.moves.size(), played);
        QCOMPARE(replayed.position.fen(), fen);
    }

    void opening_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name"); // empty: none
        const QString base = QStringLiteral("https://www.chess.com/openings/");
        QTest::newRow("three dots") << base + "Sicilian-Defense-Closed-Variation...3.g3" << "Sicilian Defense Closed Variation";
        QTest::newRow("move number") << base + "Kings-Pawn-Opening-2.Nf3" << "Kings Pawn Opening";
        QTest::newRow("number before dots") << base + "Queens-Pawn-Opening-2...c5" << "Queens Pawn Opening 2";
        QTest::newRow("short with a dot") << base + "Italian-Game-e.g" << "Italian Game";
        QTest::newRow("percent escapes") << base + "Caro%E2%80%93Kann-Defense" << "Caro–Kann Defense";
        QTest::newRow("bad escape kept") << base + "Odd-%ZZ-Line" << "Odd %ZZ Line";
        QTest::newRow("trailing slash") << base + "Ruy-Lopez-Opening/" << "Ruy Lopez Opening";
        QTest::newRow("number first") << base + "1.e4" << "";
        QTest::newRow("slashes only") << "///" << "";
        QTest::newRow("dashes only") << "---" << "";
    }
    void opening()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(Chess::opening(address).value_or(QString()), name);
        QCOMPARE(Chess::opening(std::nullopt), std::nullopt);
    }

    void codes()
    {
        QCOMPARE(Chess::username(QStringLiteral("https://api.chess.com/pub/player/abc_1")), QStringLiteral("abc_1"));
        QCOMPARE(Chess::username(QStringLiteral("https://api.chess.com/pub/country/NL/")), QStringLiteral("NL"));
        QCOMPARE(Chess::username(QStringLiteral("plain")), QStringLiteral("plain"));
        QCOMPARE(Chess::username(QStringLiteral("//")), QStringLiteral("//"));
        QCOMPARE(Chess::outcome(u"win"), Chess::Outcome::win);
        QCOMPARE(Chess::outcome(u"timevsinsufficient"), Chess::Outcome::draw);
        QCOMPARE(Chess::outcome(u"50move"), Chess::Outcome::draw);
        QCOMPARE(Chess::outcome(u"Win"), Chess::Outcome::loss);
        QCOMPARE(Chess::outcome(u""), Chess::Outcome::loss);
        QCOMPARE(Chess::ending(QStringLiteral("resigned")), QStringLiteral("resignation"));
        QCOMPARE(Chess::ending(QStringLiteral("timevsinsufficient")), QStringLiteral("insufficient material"));
        QCOMPARE(Chess::ending(QStringLiteral("xyz")), QStringLiteral("xyz"));
        QCOMPARE(Chess::outcomeNamed(u"draw"), Chess::Outcome::draw);
        QCOMPARE(Chess::outcomeNamed(u"Draw"), std::nullopt);
        QCOMPARE(Chess::classes().size(), 4);
        QCOMPARE(Chess::classes().front().label, QStringLiteral("Rapid"));
    }

    void cleanUsername_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name"); // empty: none
        QTest::newRow("spaces, at sign and capitals") << "  @Magnus_C \n" << "magnus_c";
        QTest::newRow("member address") << "https://www.chess.com/member/Hikaru/games/live" << "hikaru";
        QTest::newRow("member without scheme") << "Chess.com/Member/abc-9" << "abc-9";
        QTest::newRow("API player address") << "https://api.chess.com/pub/player/erik/stats" << "erik";
        QTest::newRow("other site's member page") << "https://lichess.org/member/abc" << "";
        QTest::newRow("two characters") << "ab" << "";
        QTest::newRow("three characters") << "abc" << "abc";
        QTest::newRow("25 characters") << QString(25, QLatin1Char('a')) << QString(25, QLatin1Char('a'));
        QTest::newRow("26 characters") << QString(26, QLatin1Char('a')) << "";
        QTest::newRow("dot") << "a.bc" << "";
        QTest::newRow("space inside") << "ab cd" << "";
        QTest::newRow("non-ASCII letter") << "jürgen" << "";
        QTest::newRow("two at signs") << "@@abc" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slashes") << "///" << "";
    }
    void cleanUsername()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(Chess::cleanUsername(typed).value_or(QString()), name);
    }
};

QUILLMOR_TEST(ChessPgnTest)
#include "ChessPgnTest.moc"
