#include "feeds/chess/Chess.h"
#include "support/TestMain.h"
#include "ChessMoveList.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using Chess::Position;

namespace {
const QString kGameText = QStringLiteral("[Event \"Live Chess\"]\n[White \"a\"]\n[Black \"b\"]\n\n"
                                         "1. e4 e5 2. Nf3 {[%clk 0:09:58]} Nc6 (2... d6 3. d4) 3. Bb5 a6 4. Ba4 Nf6 "
                                         "5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 1-0\n");

QString randomText(QRandomGenerator &random, QStringView alphabet, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet[random.bounded(int(alphabet.size()))];
    return text;
}

// A board of random pieces, side, rights and en-passant square.
Position randomBoard(QRandomGenerator &random)
{
    static constexpr char kPieces[] = "KQRBNPkqrbnp";
    Position position;
    for (char &square : position.board)
        square = random.bounded(3) == 0 ? kPieces[random.bounded(12)] : 0;
    position.whiteToMove = random.bounded(2) == 0;
    position.castling = quint8(random.bounded(16));
    if (random.bounded(2))
        position.enPassant = random.bounded(64);
    return position;
}
} // namespace

// Seeded random input for the rules: they must hold their promises on anything.
class ChessFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fenRoundTrip()
    {
        QRandomGenerator random(16101);
        for (int i = 0; i < 2000; ++i) {
            const Position position = randomBoard(random);
            const std::optional<Position> again = Position::read(position.fen());
            QVERIFY2(again && again->fen() == position.fen(), qPrintable(position.fen()));
            QCOMPARE(*again, position);
        }
    }

    void refusedMovesChangeNothing()
    {
        QRandomGenerator random(16102);
        const QString alphabet = QStringLiteral("KQRBNPkqrbnpabcdefgh0123456789xX=+#!?O- ");
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            Position position = i % 2 ? randomBoard(random) : Position::start();
            for (int j = 0; j < 40; ++j) {
                const Position before = position;
                const QString san = randomText(random, alphabet, 1 + random.bounded(8));
                if (!position.play(san)) {
                    ++refused;
                    QVERIFY2(position == before, qPrintable(before.fen() + QStringLiteral(" ") + san));
                }
            }
        }
        QVERIFY(refused > 0);
    }

    // Positions a game can reach, from several seeds and starts: each reads back from its
    // FEN to the same position, and every move of the geometry's superset that play()
    // refuses there leaves the position as it was (a refusal after a half-made move, or
    // a king check made on the board itself, would show here and not on random boards).
    void playedPositions_data()
    {
        QTest::addColumn<QString>("startFen");
        QTest::addColumn<quint32>("seed");
        const QString kiwipete = QStringLiteral("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
        const QString promotions = QStringLiteral("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -");
        const QString endgame = QStringLiteral("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -");
        QTest::newRow("start, seed 1") << Position::startFEN << 1u;
        QTest::newRow("start, seed 2") << Position::startFEN << 2u;
        QTest::newRow("start, seed 3") << Position::startFEN << 3u;
        QTest::newRow("castles and pins") << kiwipete << 4u;
        QTest::newRow("promotions") << promotions << 5u;
        QTest::newRow("en passant endgame") << endgame << 6u;
    }
    void playedPositions()
    {
        QFETCH(QString, startFen);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        std::optional<Position> position = Position::read(startFen);
        QVERIFY(position);
        for (int ply = 0; ply < 150; ++ply) {
            const QString fen = position->fen();
            const std::optional<Position> again = Position::read(fen);
            QVERIFY2(again && *again == *position, qPrintable(fen));
            QCOMPARE(again->fen(), fen);

            QList<Position> after;
            for (const QString &san : ChessMoveList::superset(*position)) {
                Position copy = *position;
                if (copy.play(san))
                    after.append(copy);
                else
                    QVERIFY2(copy == *position, qPrintable(fen + QStringLiteral(" ") + san));
            }
            if (after.isEmpty())
                break; // mate or stalemate
            *position = after.at(random.bounded(int(after.size())));
        }
    }

    void gameTexts()
    {
        QRandomGenerator random(16103);
        const QString alphabet = QStringLiteral("[]{}()\";$.-0123456789 \n\r\tNBRQKOxabcdefgh=+#!?*/\u2028");
        for (int i = 0; i < 500; ++i) {
            QString text = i % 2 ? randomText(random, alphabet, random.bounded(400)) : kGameText;
            if (i % 2 == 0) {
                for (int m = 0; m < 1 + random.bounded(10); ++m) {
                    const int at = random.bounded(int(text.size()) + 1);
                    switch (random.bounded(3)) {
                    case 0: text.insert(at, alphabet[random.bounded(int(alphabet.size()))]); break;
                    case 1: text.remove(at, 1); break;
                    default: text.replace(at, 1, alphabet[random.bounded(int(alphabet.size()))]); break;
                    }
                }
            }
            const Chess::Game game = Chess::pgn(text);
            const Chess::Replay replayed = Chess::replay(game);
            QVERIFY(replayed.moves.size() <= game.sans.size());
            for (const QString &san : std::as_const(game.sans))
                QVERIFY(!san.isEmpty() && !san.contains(QLatin1Char(' ')));
        }
    }

    // Large hostile texts read in one pass.
    void largeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sans");
        QTest::newRow("1 MB of (") << QStringLiteral("1. e4 ") + QString(1024 * 1024, QLatin1Char('(')) + QStringLiteral(" e5") << QStringList{"e4"};
        QTest::newRow("unclosed {") << QStringLiteral("1. e4 { e5 2. Nf3") + QString(100000, QLatin1Char('x')) << QStringList{"e4"};
        QString glyphs = QStringLiteral("1. e4");
        for (int i = 0; i < 200000; ++i)
            glyphs += QStringLiteral(" $1");
        QTest::newRow("200,000 $1") << glyphs + QStringLiteral(" e5") << QStringList{"e4", "e5"};
    }
    void largeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sans);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Chess::pgn(text).sans, sans);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
};

QUILLMOR_TEST(ChessFuzzTest)
#include "ChessFuzzTest.moc"
