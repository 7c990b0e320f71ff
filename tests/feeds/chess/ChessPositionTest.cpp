#include "feeds/chess/Chess.h"
#include "support/TestMain.h"

#include <QTest>

using Chess::Position;

// Positions: FEN read and written, attacks, check, material and lost pieces.
class ChessPositionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void squares_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("square"); // -1: none
        QTest::newRow("a1") << "a1" << 0;
        QTest::newRow("h1") << "h1" << 7;
        QTest::newRow("e4") << "e4" << 28;
        QTest::newRow("h8") << "h8" << 63;
        QTest::newRow("dash") << "-" << -1;
        QTest::newRow("capital file") << "A1" << -1;
        QTest::newRow("rank 9") << "e9" << -1;
        QTest::newRow("rank 10") << "e10" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("full-width digit") << "e\uFF14" << -1;
    }
    void squares()
    {
        QFETCH(QString, text);
        QFETCH(int, square);
        const std::optional<Chess::Square> read = Chess::square(text);
        QCOMPARE(read.value_or(-1), square);
        if (read)
            QCOMPARE(Chess::name(*read), text);
    }

    // What reads, and how it writes back (empty `written`: refused).
    void fen_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("written");
        QTest::newRow("start") << Position::startFEN << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
        QTest::newRow("placement alone") << "8/8/8/8/8/8/8/8" << "8/8/8/8/8/8/8/8 w - -";
        QTest::newRow("runs of spaces") << "  8/8/8/8/8/8/8/8   b  " << "8/8/8/8/8/8/8/8 b - -";
        QTest::newRow("only b is Black") << "8/8/8/8/8/8/8/8 B" << "8/8/8/8/8/8/8/8 w - -";
        QTest::newRow("odd rights") << "8/8/8/8/8/8/8/8 w Kkx" << "8/8/8/8/8/8/8/8 w Kk -";
        QTest::newRow("rights any order") << "8/8/8/8/8/8/8/8 w qkQK" << "8/8/8/8/8/8/8/8 w KQkq -";
        QTest::newRow("en passant without a pawn") << "8/8/8/8/8/8/8/8 w - e3" << "8/8/8/8/8/8/8/8 w - e3";
        QTest::newRow("en passant e9") << "8/8/8/8/8/8/8/8 w - e9" << "8/8/8/8/8/8/8/8 w - -";
        QTest::newRow("en passant E3") << "8/8/8/8/8/8/8/8 w - E3" << "8/8/8/8/8/8/8/8 w - -";
        QTest::newRow("counters dropped") << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
                                          << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
        QTest::newRow("44 and 1007") << "44/1007/8/8/8/8/8/8" << "8/8/8/8/8/8/8/8 w - -";
        QTest::newRow("Arabic-Indic digits") << "\u0668/8/8/8/\u0664P\u0663/8/8/8" << "8/8/8/8/4P3/8/8/8 w - -";
        QTest::newRow("tab is no separator") << "8/8/8/8/8/8/8/8\tb" << "";
        QTest::newRow("seven ranks") << "8/8/8/8/8/8/8" << "";
        QTest::newRow("nine ranks") << "8/8/8/8/8/8/8/8/8" << "";
        QTest::newRow("empty rank") << "8/8//8/8/8/8/8/8" << "";
        QTest::newRow("nine squares") << "p8/8/8/8/8/8/8/8" << "";
        QTest::newRow("seven squares") << "7/8/8/8/8/8/8/8" << "";
        QTest::newRow("digit 9") << "9/8/8/8/8/8/8/8" << "";
        QTest::newRow("44p") << "44p/8/8/8/8/8/8/8" << "";
        QTest::newRow("letter x") << "x7/8/8/8/8/8/8/8" << "";
        QTest::newRow("piece past h") << "8P/8/8/8/8/8/8/8" << "";
        QTest::newRow("vulgar half") << "\u00BD8/8/8/8/8/8/8/8" << "";
        QTest::newRow("number twenty") << "\u2473/8/8/8/8/8/8/8" << "";
        QTest::newRow("a huge run cannot wrap") << "\u5146\u5146\u5146\u5146/8/8/8/8/8/8/8" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("spaces") << "   " << "";
    }
    void fen()
    {
        QFETCH(QString, fen);
        QFETCH(QString, written);
        const std::optional<Position> position = Position::read(fen);
        QCOMPARE(position ? position->fen() : QString(), written);
        if (position)
            QCOMPARE(Position::read(position->fen()), position);
    }

    void startPosition()
    {
        const Position &start = Position::start();
        QVERIFY(start.whiteToMove);
        QCOMPARE(start.rights(), QStringLiteral("KQkq"));
        QCOMPARE(start.enPassant, std::nullopt);
        QCOMPARE(start.placement(), QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"));
        QCOMPARE(start.material(), std::make_pair(39, 39));
        QCOMPARE(start.missing(), std::make_pair(QString(), QString()));
        QVERIFY(!start.inCheck());
    }

    void attacks_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("square");
        QTest::addColumn<bool>("byWhite");
        QTest::addColumn<bool>("attacked");
        QTest::newRow("bishop behind own knight") << "8/8/8/8/8/2N5/1B6/8" << "d4" << true << false;
        QTest::newRow("bishop up to the knight") << "8/8/8/8/8/2N5/1B6/8" << "c3" << true << true;
        QTest::newRow("king next to it") << "8/8/8/8/4K3/8/8/8" << "d5" << true << true;
        QTest::newRow("king two away") << "8/8/8/8/4K3/8/8/8" << "c5" << true << false;
        QTest::newRow("white pawn forward diagonal") << "8/8/8/8/4P3/8/8/8" << "d5" << true << true;
        QTest::newRow("white pawn not straight") << "8/8/8/8/4P3/8/8/8" << "e5" << true << false;
        QTest::newRow("white pawn not backward") << "8/8/8/8/4P3/8/8/8" << "d3" << true << false;
        QTest::newRow("black pawn down") << "8/8/8/4p3/8/8/8/8" << "f4" << false << true;
        QTest::newRow("pawn on the a-file no wrap") << "8/8/8/8/P7/8/8/8" << "h6" << true << false;
        QTest::newRow("knight") << "8/8/8/8/8/8/8/N7" << "b3" << true << true;
        QTest::newRow("knight of the other colour") << "8/8/8/8/8/8/8/n7" << "b3" << true << false;
        QTest::newRow("rook blocked by any piece") << "8/8/8/8/R2p3k/8/8/8" << "h4" << true << false;
        QTest::newRow("queen straight") << "8/8/8/8/Q6k/8/8/8" << "h4" << true << true;
        QTest::newRow("queen diagonal") << "8/8/8/8/8/8/8/q7" << "h8" << false << true;
        QTest::newRow("rook not diagonal") << "8/8/8/8/8/8/8/r7" << "h8" << false << false;
    }
    void attacks()
    {
        QFETCH(QString, fen);
        QFETCH(QString, square);
        QFETCH(bool, byWhite);
        QFETCH(bool, attacked);
        QCOMPARE(Position::read(fen)->attacked(*Chess::square(square), byWhite), attacked);
    }

    void kingAndCheck()
    {
        // No king of the side to move: never in check.
        QVERIFY(!Position::read(u"8/8/8/8/8/8/8/q6k w")->inCheck());
        QVERIFY(Position::read(u"8/8/8/8/8/8/8/q6K w")->inCheck());
        QVERIFY(!Position::read(u"8/8/8/8/8/8/8/q6K b")->inCheck());
        // Two white kings: the lower square.
        QCOMPARE(Position::read(u"K7/8/8/8/8/8/8/3K4")->king(true), std::optional<Chess::Square>(3));
        QCOMPARE(Position::read(u"K7/8/8/8/8/8/8/3K4")->king(false), std::nullopt);
    }

    void missing_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("white");
        QTest::addColumn<QString>("black");
        QTest::addColumn<int>("diff");
        QTest::newRow("rook and two pawns") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPP2/1NBQKBNR" << "RPP" << "" << -7;
        QTest::newRow("queen lost, pawn promoted") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR" << "P" << "" << -1;
        QTest::newRow("second queen") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNQ" << "R" << "" << 3;
        QTest::newRow("extra queen, nothing else lost") << "rnbqkbnr/pppppppp/8/8/8/Q7/PPPPPPP1/RNBQKBNR" << "" << "" << 8;
        QTest::newRow("black lost all pawns") << "rnbqkbnr/8/8/8/8/8/PPPPPPPP/RNBQKBNR" << "" << "pppppppp" << 8;
        QTest::newRow("empty board") << "8/8/8/8/8/8/8/8" << "QRRBBNNPPPPPPPP" << "qrrbbnnpppppppp" << 0;
    }
    void missing()
    {
        QFETCH(QString, fen);
        QFETCH(QString, white);
        QFETCH(QString, black);
        QFETCH(int, diff);
        const Position position = *Position::read(fen);
        QCOMPARE(position.missing(), std::make_pair(white, black));
        QCOMPARE(position.material().first - position.material().second, diff);
    }
};

QUILLMOR_TEST(ChessPositionTest)
#include "ChessPositionTest.moc"
