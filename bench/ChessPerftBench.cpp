// The chess rules and the chess card at full size, one run each, beside the programs made
// for the job where they are installed:
//   perft(5) from the start through play(), in nodes per second, beside stockfish's
//   "go perft 5";
//   reading and building the card from a 10 MB month archive, beside "jq . >/dev/null".
// Run build/bench/bench_chessperft.

#include "feeds/chess/ChessCard.h"
#include "feeds/chess/ChessMoveList.h"
#include "foundation/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimeZone>

#include <cstdio>

namespace {
double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// A month of finished games of about `bytes`, each with a full game record.
QByteArray monthArchive(qsizetype bytes)
{
    const QString pgn = QStringLiteral("[Event \"Live Chess\"]\n[White \"erik\"]\n[Black \"opp\"]\n[ECOUrl \"https://www.chess.com/openings/"
                                       "Ruy-Lopez-Opening-Morphy-Defense...5.O-O\"]\n\n1. e4 {[%clk 0:02:59.9]} e5 {[%clk 0:02:59]} "
                                       "2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 "
                                       "11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 15. Nb1 h6 16. Bh4 c5 17. dxe5 Nxe4 1-0\n");
    QJsonArray games;
    qsizetype size = 0;
    for (qint64 i = 0; size < bytes; ++i) {
        QJsonObject game{{"url", QStringLiteral("https://www.chess.com/game/live/%1").arg(i)},
                         {"pgn", pgn},
                         {"time_control", "180+2"},
                         {"end_time", 1772000000 + i * 60},
                         {"rated", true},
                         {"time_class", "blitz"},
                         {"rules", "chess"},
                         {"fen", "r2qk2r/1b1nbpp1/3p3p/1ppPp3/1P2n2B/1B3N1P/P4PP1/RN1QR1K1 w kq - 0 18"},
                         {"accuracies", QJsonObject{{"white", 81.2}, {"black", 77.9}}},
                         {"white", QJsonObject{{"username", "erik"}, {"rating", 1500 + i % 50}, {"result", "win"}}},
                         {"black", QJsonObject{{"username", "opp"}, {"rating", 1490}, {"result", "resigned"}}}};
        size += QJsonDocument(game).toJson(QJsonDocument::Compact).size();
        games.append(game);
    }
    return QJsonDocument(QJsonObject{{"games", games}}).toJson(QJsonDocument::Compact);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    qint64 nodes = 0;
    const double ours = secondsOf([&] { nodes = ChessMoveList::perft(Chess::Position::start(), 5); });
    std::printf("perft(5) through play(): %lld nodes in %.2f s, %.0f nodes/s\n", static_cast<long long>(nodes), ours, double(nodes) / ours);
    const QString stockfish = QStringLiteral("/usr/games/stockfish");
    if (QFile::exists(stockfish)) {
        QProcess process;
        const double theirs = secondsOf([&] {
            process.start(stockfish, {});
            process.write("position startpos\ngo perft 5\nquit\n");
            process.closeWriteChannel();
            process.waitForFinished(600000);
        });
        std::printf("stockfish go perft 5 (start-up included): %.3f s, %.0f nodes/s; ratio %.0fx\n", theirs, double(nodes) / theirs,
                    ours / theirs);
    } else {
        std::printf("stockfish is not installed: no comparison\n");
    }

    const QByteArray archive = monthArchive(10 * 1024 * 1024);
    std::optional<QJsonValue> parsed;
    const double parse = secondsOf([&] { parsed = Json::parseValue(archive); });
    ChessCard::Input input;
    input.me = QStringLiteral("erik");
    input.stats = QJsonObject{{"chess_blitz", QJsonObject{{"last", QJsonObject{{"rating", 1500}}}}}};
    input.months = {parsed->toObject().value(QLatin1String("games")).toArray()};
    input.now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
    input.updatedAt = input.now;
    input.newId = [] { return QStringLiteral("id"); };
    ChessCard::Built built;
    const double build = secondsOf([&] { built = ChessCard::build(input); });
    std::printf("10 MB month (%lld games): parse %.1f ms, build %.1f ms\n", static_cast<long long>(input.months.front().size()), parse * 1000,
                build * 1000);
    QTemporaryFile file;
    if (file.open() && file.write(archive) == archive.size() && file.flush()) {
        QProcess jq;
        jq.setStandardOutputFile(QProcess::nullDevice());
        const double theirs = secondsOf([&] {
            jq.start(QStringLiteral("jq"), {QStringLiteral("."), file.fileName()});
            jq.waitForFinished(600000);
        });
        if (jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0)
            std::printf("jq . >/dev/null: %.1f ms; parse + build over jq: %.2f\n", theirs * 1000, (parse + build) / theirs);
        else
            std::printf("jq did not run: no comparison\n");
    }
    return 0;
}
