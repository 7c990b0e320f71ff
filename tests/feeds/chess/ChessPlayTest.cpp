#include "feeds/chess/Chess.h"
#include "support/TestMain.h"
#include "ChessMoveList.h"

#include <QElapsedTimer>
#include <QTest>

using Chess::Position;

namespace {
// Checks that need long CPU run only when asked for.
bool longTests()
{
    return qEnvironmentVariable("QUILLMOR_LONG_TESTS") == u"1";
}

// The published node counts at depths 1 to 4.
struct PerftRow {
    const char *name;
    const char *fen;
    qint64 counts[4];
};
constexpr PerftRow kPerft[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862, 4085603}},
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238}},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"checks", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890, 3894594}},
};

// The shortest SAN of a legal move: the piece letter, the file or rank (or both) only where
// another legal move of the same kind reaches the same square.
QString minimalSan(const Position &p, const ChessMoveList::Played &played, const QList<ChessMoveList::Played> &all)
{
    const Chess::Move &move = played.move;
    const char kind = Chess::kindOf(p.board[move.from]);
    const bool capture = p.board[move.to] != 0 || (kind == 'p' && move.from % 8 != move.to % 8);
    const char promoted = played.after.board[move.to];
    const QString promotion = kind == 'p' && Chess::kindOf(promoted) != 'p' ? QStringLiteral("=") + QChar(Chess::kindOf(promoted) - 'a' + 'A')
                                                                            : QString();
    if (kind == 'p')
        return (capture ? QString(QChar(u'a' + move.from % 8)) + QLatin1Char('x') : QString()) + Chess::name(move.to) + promotion;
    bool sameFile = false;
    bool sameRank = false;
    bool other = false;
    for (const ChessMoveList::Played &rival : all) {
        const Chess::Move &m = rival.move;
        if (m.to != move.to || m.from == move.from || Chess::kindOf(p.board[m.from]) != kind || m.san.startsWith(u'O'))
            continue;
        other = true;
        sameFile |= m.from % 8 == move.from % 8;
        sameRank |= m.from / 8 == move.from / 8;
    }
    QString hint;
    if (other && !sameFile)
        hint = QChar(u'a' + move.from % 8);
    else if (other && !sameRank)
        hint = QString::number(move.from / 8 + 1);
    else if (other)
        hint = Chess::name(move.from);
    return QChar(kind - 'a' + 'A') + hint + (capture ? QStringLiteral("x") : QString()) + Chess::name(move.to);
}

// Every legal move to `depth`, written as minimal SAN, plays the same squares.
int checkMinimalSan(const Position &p, int depth, QString &fault)
{
    const QList<ChessMoveList::Played> all = ChessMoveList::legal(p);
    int checked = 0;
    for (const ChessMoveList::Played &played : all) {
        if (played.move.san.startsWith(u'O'))
            continue;
        const QString san = minimalSan(p, played, all);
        Position copy = p;
        const std::optional<Chess::Move> again = copy.play(san);
        if (!again || again->from != played.move.from || again->to != played.move.to || copy != played.after) {
            fault = p.fen() + QStringLiteral(": ") + san + QStringLiteral(" for ") + played.move.san;
            return checked;
        }
        ++checked;
        if (depth > 1)
            checked += checkMinimalSan(played.after, depth - 1, fault);
        if (!fault.isEmpty())
            return checked;
    }
    return checked;
}
} // namespace

// Moves: SAN read and played, and the node counts of the well-known test positions.
class ChessPlayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // `from` empty: refused, and the position stays as it was.
    void play_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("san");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("after");
        const QString start = Position::startFEN;
        QTest::newRow("e4") << start << "e4" << "e2" << "e4" << "" << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
        QTest::newRow("marks trimmed") << start << "Nf3+!?" << "g1" << "f3" << "" << "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -";
        QTest::newRow("fully qualified") << start << "e2e4" << "e2" << "e4" << "" << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
        QTest::newRow("own piece on target") << start << "Nd2" << "" << "" << "" << "";
        QTest::newRow("no pawn reaches") << start << "e5" << "" << "" << "" << "";
        QTest::newRow("wrong file hint") << start << "Ndc3" << "" << "" << "" << "";
        QTest::newRow("file hint") << start << "Nbc3" << "b1" << "c3" << "" << "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR b KQkq -";
        QTest::newRow("dash") << start << "e2-e4" << "" << "" << "" << "";
        QTest::newRow("leading P") << start << "Pe4" << "" << "" << "" << "";
        QTest::newRow("mixed castling") << start << "O-0" << "" << "" << "" << "";
        const QString twoKnights = QStringLiteral("4k3/8/8/8/8/5N2/8/1N2K3 w - -");
        QTest::newRow("ambiguous") << twoKnights << "Nd2" << "" << "" << "" << "";
        QTest::newRow("by file") << twoKnights << "Nbd2" << "b1" << "d2" << "" << "4k3/8/8/8/8/5N2/3N4/4K3 b - -";
        QTest::newRow("by rank") << twoKnights << "N1d2" << "b1" << "d2" << "" << "4k3/8/8/8/8/5N2/3N4/4K3 b - -";
        QTest::newRow("pin decides") << "4k3/8/8/3b4/8/5N2/8/1N5K w - -" << "Nd2" << "b1" << "d2" << "" << "4k3/8/8/3b4/8/5N2/3N4/7K b - -";
        QTest::newRow("pinned alone") << "4k3/4r3/8/8/8/8/4B3/4K3 w - -" << "Bd3" << "" << "" << "" << "";
        QTest::newRow("en passant") << "4k3/8/8/3pP3/8/8/8/4K3 w - d6" << "exd6" << "e5" << "d6" << "p" << "4k3/8/3P4/8/8/8/8/4K3 b - -";
        QTest::newRow("en passant by Black") << "4k3/8/8/8/3Pp3/8/8/4K3 b - d3" << "exd3" << "e4" << "d3" << "P" << "4k3/8/8/8/8/3p4/8/4K3 w - -";
        QTest::newRow("no en-passant square") << "4k3/8/8/3pP3/8/8/8/4K3 w - -" << "exd6" << "" << "" << "" << "";
        QTest::newRow("capture without x") << "4k3/8/8/3n4/4P3/8/8/4K3 w - -" << "d5" << "e4" << "d5" << "n" << "4k3/8/8/3P4/8/8/8/4K3 b - -";
        const QString promote = QStringLiteral("7k/4P3/8/8/8/8/8/4K3 w - -");
        const QString queened = QStringLiteral("4Q2k/8/8/8/8/8/8/4K3 b - -");
        QTest::newRow("e8=Q") << promote << "e8=Q" << "e7" << "e8" << "" << queened;
        QTest::newRow("e8Q") << promote << "e8Q" << "e7" << "e8" << "" << queened;
        QTest::newRow("e8=Q+") << promote << "e8=Q+" << "e7" << "e8" << "" << queened;
        QTest::newRow("e8=q") << promote << "e8=q" << "e7" << "e8" << "" << queened;
        QTest::newRow("e8=N") << promote << "e8=N" << "e7" << "e8" << "" << "4N2k/8/8/8/8/8/8/4K3 b - -";
        QTest::newRow("e8 stays a pawn") << promote << "e8" << "e7" << "e8" << "" << "4P2k/8/8/8/8/8/8/4K3 b - -";
        QTest::newRow("e8= stays a pawn") << promote << "e8=" << "e7" << "e8" << "" << "4P2k/8/8/8/8/8/8/4K3 b - -";
        QTest::newRow("e8=X") << promote << "e8=X" << "" << "" << "" << "";
        QTest::newRow("e8=K") << promote << "e8=K" << "" << "" << "" << "";
        QTest::newRow("promotion short of the rank") << "7k/8/4P3/8/8/8/8/4K3 w - -" << "e7=Q" << "" << "" << "" << "";
        QTest::newRow("knight made a queen") << "4k3/8/8/8/8/8/8/4K1N1 w - -" << "Nf3=Q" << "" << "" << "" << "";
        QTest::newRow("Black promotes") << "4k3/8/8/8/8/8/4p3/K7 b - -" << "e1=Q" << "e2" << "e1" << "" << "4k3/8/8/8/8/8/8/K3q3 w - -";
        QTest::newRow("capture and promote") << "3rk3/4P3/8/8/8/8/8/4K3 w - -" << "exd8=R+" << "e7" << "d8" << "r" << "3Rk3/8/8/8/8/8/8/4K3 b - -";
        QTest::newRow("castles without the right") << "4k3/8/8/8/8/8/8/4K2R w - -" << "O-O" << "e1" << "g1" << "" << "4k3/8/8/8/8/8/8/5RK1 b - -";
        QTest::newRow("0-0") << "4k3/8/8/8/8/8/8/4K2R w K -" << "0-0" << "e1" << "g1" << "" << "4k3/8/8/8/8/8/8/5RK1 b - -";
        QTest::newRow("crossing an attacked square") << "4k3/8/8/8/8/8/5r2/4K2R w K -" << "O-O" << "" << "" << "" << "";
        QTest::newRow("castling out of check") << "4k3/4r3/8/8/8/8/8/4K2R w K -" << "O-O" << "" << "" << "" << "";
        QTest::newRow("queen side blocked") << "4k3/8/8/8/8/8/8/RN2K3 w Q -" << "O-O-O" << "" << "" << "" << "";
        QTest::newRow("b1 attacked is fine") << "4k3/8/8/8/8/8/1r6/R3K3 w Q -" << "O-O-O" << "e1" << "c1" << "" << "4k3/8/8/8/8/8/1r6/2KR4 b - -";
        QTest::newRow("Black queen side") << "r3k3/8/8/8/8/8/8/4K3 b q -" << "O-O-O" << "e8" << "c8" << "" << "2kr4/8/8/8/8/8/8/4K3 w - -";
        QTest::newRow("king onto an attacked square") << "4k3/8/8/8/8/8/3r4/4K3 w - -" << "Kf2" << "" << "" << "" << "";
        QTest::newRow("king takes the attacker") << "4k3/8/8/8/8/8/3r4/4K3 w - -" << "Kxd2" << "e1" << "d2" << "r" << "4k3/8/8/8/8/8/3K4/8 b - -";
        const QString rooks = QStringLiteral("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
        QTest::newRow("h1 rook removes K") << rooks << "Rh2" << "h1" << "h2" << "" << "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq -";
        QTest::newRow("capture on h8 removes k") << rooks << "Rxh8+" << "h1" << "h8" << "r" << "r3k2R/8/8/8/8/8/8/R3K3 b Qq -";
        QTest::newRow("king move removes both") << rooks << "Kd1" << "e1" << "d1" << "" << "r3k2r/8/8/8/8/8/8/R2K3R b kq -";
        QTest::newRow("elsewhere keeps them") << "r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -" << "Nf3" << "g1" << "f3" << "" << "r3k2r/8/8/8/8/5N2/8/R3K2R b KQkq -";
        const QString queens = QStringLiteral("4k3/8/8/8/7Q/8/8/Q6Q w - -");
        QTest::newRow("three queens reach") << queens << "Qe1" << "" << "" << "" << "";
        QTest::newRow("file hint leaves two") << queens << "Qhe1" << "" << "" << "" << "";
        QTest::newRow("file and rank hints") << queens << "Qh4e1" << "h4" << "e1" << "" << "4k3/8/8/8/8/8/8/Q3Q2Q b - -";
    }
    void play()
    {
        QFETCH(QString, fen);
        QFETCH(QString, san);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, captured);
        QFETCH(QString, after);
        const Position before = *Position::read(fen);
        Position position = before;
        const std::optional<Chess::Move> move = position.play(san);
        if (from.isEmpty()) {
            QCOMPARE(move, std::nullopt);
            QCOMPARE(position, before);
            return;
        }
        QVERIFY(move);
        QCOMPARE(Chess::name(move->from), from);
        QCOMPARE(Chess::name(move->to), to);
        QCOMPARE(move->san, san);
        QCOMPARE(move->captured ? QString(QLatin1Char(*move->captured)) : QString(), captured);
        QCOMPARE(position.fen(), after);
    }

    void perft_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<int>("depth");
        QTest::addColumn<qint64>("nodes");
        for (const PerftRow &row : kPerft) {
            for (int depth = 1; depth <= 4; ++depth)
                QTest::addRow("%s %d", row.name, depth) << QString::fromLatin1(row.fen) << depth << row.counts[depth - 1];
        }
    }
    void perft()
    {
        QFETCH(QString, fen);
        QFETCH(int, depth);
        QFETCH(qint64, nodes);
        if (depth > 3 && !longTests())
            QSKIP("depth 4 runs with QUILLMOR_LONG_TESTS=1");
        QCOMPARE(ChessMoveList::perft(*Position::read(fen), depth), nodes);
    }

    void minimalSan_data()
    {
        QTest::addColumn<QString>("fen");
        for (const PerftRow &row : kPerft)
            QTest::newRow(row.name) << QString::fromLatin1(row.fen);
    }
    void minimalSan()
    {
        QFETCH(QString, fen);
        QString fault;
        const int checked = checkMinimalSan(*Position::read(fen), 3, fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(checked > 0);
    }
};

QUILLMOR_TEST(ChessPlayTest)
#include "ChessPlayTest.moc"
