#include "feeds/chess/Chess.h"
#include "support/TestMain.h"
#include "ChessMoveList.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using Chess::Position;

namespace {
// Where Debian's packages put the oracles (/usr/games is not on every PATH).
const QString kStockfish = QStringLiteral("/usr/games/stockfish");
const QString kPgnExtract = QStringLiteral("/usr/games/pgn-extract");
const QString kEco = QStringLiteral("/usr/share/pgn-extract/eco.pgn");

// A position `length` random legal moves from the start (fewer when a side has none).
Position randomWalk(QRandomGenerator &random, int length)
{
    Position position = Position::start();
    for (int i = 0; i < length; ++i) {
        const QList<ChessMoveList::Played> moves = ChessMoveList::legal(position);
        if (moves.isEmpty())
            break;
        position = moves[random.bounded(int(moves.size()))].after;
    }
    return position;
}

// Runs `program` with `arguments` and `input`; empty output when it cannot run.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The games of a PGN file, each as its own text.
QStringList splitGames(const QString &text)
{
    QStringList games;
    QString current;
    bool tagged = false;
    bool inMoves = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const bool tag = line.startsWith(QLatin1Char('['));
        if (tag && inMoves) {
            games.append(current);
            current.clear();
            inMoves = false;
        }
        tagged = tagged || tag;
        if (!tag && !line.trimmed().isEmpty() && tagged)
            inMoves = true;
        current += line + QLatin1Char('\n');
    }
    if (inMoves)
        games.append(current);
    return games;
}
} // namespace

// The rules against two programs made for the job, where they are installed: stockfish's
// node counts and pgn-extract's final positions.
class ChessOracleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Perft 2 at the ends of 200 seeded random walks, beside stockfish's.
    void perftBesideStockfish()
    {
        if (qEnvironmentVariable("QUILLMOR_LONG_TESTS") != u"1")
            QSKIP("runs with QUILLMOR_LONG_TESTS=1");
        if (!QFile::exists(kStockfish))
            QSKIP("stockfish is not installed (scripts/bootstrap installs it)");
        QRandomGenerator random(51);
        QList<Position> ends;
        QByteArray commands;
        for (int walk = 0; walk < 200; ++walk) {
            ends.append(randomWalk(random, 1 + random.bounded(60)));
            commands += "position fen " + ends.back().fen().toLatin1() + " 0 1\ngo perft 2\n";
        }
        commands += "quit\n";
        const QByteArray output = run(kStockfish, {}, commands);
        static const QRegularExpression searched(QStringLiteral("Nodes searched: (\\d+)"));
        QList<qint64> counts;
        for (auto it = searched.globalMatch(QString::fromLatin1(output)); it.hasNext();)
            counts.append(it.next().captured(1).toLongLong());
        QCOMPARE(counts.size(), ends.size());
        for (qsizetype i = 0; i < ends.size(); ++i)
            QVERIFY2(ChessMoveList::perft(ends[i], 2) == counts[i], qPrintable(ends[i].fen()));
    }

    // Every line of pgn-extract's opening book replayed to the position pgn-extract reaches.
    void openingBookBesidePgnExtract()
    {
        if (!QFile::exists(kPgnExtract) || !QFile::exists(kEco))
            QSKIP("pgn-extract is not installed (scripts/bootstrap installs it)");
        QFile book(kEco);
        QVERIFY(book.open(QIODevice::ReadOnly));
        const QStringList games = splitGames(QString::fromUtf8(book.readAll()));
        const QString output = QString::fromUtf8(run(kPgnExtract, {QStringLiteral("-F"), QStringLiteral("-s"), kEco}));
        static const QRegularExpression fen(QStringLiteral("\\{ \"([^\"]+)\" \\}"));
        QStringList placements;
        for (auto it = fen.globalMatch(output); it.hasNext();)
            placements.append(it.next().captured(1).section(QLatin1Char(' '), 0, 0));
        QVERIFY(games.size() > 1000);
        QCOMPARE(placements.size(), games.size());
        for (qsizetype i = 0; i < games.size(); ++i) {
            const Chess::Game game = Chess::pgn(games[i]);
            const Chess::Replay replayed = Chess::replay(game);
            QVERIFY2(replayed.moves.size() == game.sans.size(), qPrintable(games[i]));
            QVERIFY2(replayed.position.placement() == placements[i], qPrintable(games[i]));
        }
    }
};

QUILLMOR_TEST(ChessOracleTest)
#include "ChessOracleTest.moc"
