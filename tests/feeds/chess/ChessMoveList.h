#pragma once

#include "feeds/chess/Chess.h"

#include <QStringList>

// The tests' own move lists, made without the kit's help: every move a piece's geometry
// allows (blockers ignored), written fully qualified ("Ng1f3", "e2e4", "e7xd8=N"), and the
// castles whose right is still held. play() must pick the legal ones out of it.
namespace ChessMoveList {

inline QString written(char piece, Chess::Square from, Chess::Square to, bool capture, QChar promotion = {})
{
    QString text;
    if (piece != 'p')
        text += QLatin1Char(piece);
    text += Chess::name(from) + (capture ? QStringLiteral("x") : QString()) + Chess::name(to);
    if (!promotion.isNull())
        text += QLatin1Char('=') + promotion;
    return text;
}

inline QStringList superset(const Chess::Position &p)
{
    QStringList moves;
    const bool white = p.whiteToMove;
    for (Chess::Square s = 0; s < 64; ++s) {
        const char piece = p.board[s];
        if (!piece || (piece >= 'A' && piece <= 'Z') != white)
            continue;
        const char kind = white ? char(piece - 'A' + 'a') : piece;
        const char letter = char(kind - 'a' + 'A');
        const int f = s % 8;
        const int r = s / 8;
        const auto add = [&](int file, int rank) {
            if (file < 0 || file > 7 || rank < 0 || rank > 7)
                return;
            const Chess::Square t = rank * 8 + file;
            if (kind != 'p') {
                moves.append(written(letter, s, t, p.board[t] != 0));
                return;
            }
            const bool capture = p.board[t] != 0 || file != f;
            if (rank == (white ? 7 : 0)) {
                for (const QChar promotion : {u'Q', u'R', u'B', u'N'})
                    moves.append(written('p', s, t, capture, promotion));
            } else {
                moves.append(written('p', s, t, capture));
            }
        };
        switch (kind) {
        case 'p': {
            const int ahead = white ? 1 : -1;
            add(f, r + ahead);
            if (r == (white ? 1 : 6))
                add(f, r + 2 * ahead);
            add(f - 1, r + ahead);
            add(f + 1, r + ahead);
            break;
        }
        case 'n':
            for (const Chess::Step &step : Chess::knight)
                add(f + step.file, r + step.rank);
            break;
        case 'k':
            for (const Chess::Step &step : Chess::kingSteps)
                add(f + step.file, r + step.rank);
            break;
        default: {
            const auto rays = [&](const auto &table) {
                for (const Chess::Step &step : table) {
                    for (int file = f + step.file, rank = r + step.rank; file >= 0 && file < 8 && rank >= 0 && rank < 8;
                         file += step.file, rank += step.rank)
                        add(file, rank);
                }
            };
            if (kind == 'r' || kind == 'q')
                rays(Chess::straightRays);
            if (kind == 'b' || kind == 'q')
                rays(Chess::diagonalRays);
        }
        }
    }
    using P = Chess::Position;
    if (p.castling & (white ? P::whiteKing : P::blackKing))
        moves.append(QStringLiteral("O-O"));
    if (p.castling & (white ? P::whiteQueen : P::blackQueen))
        moves.append(QStringLiteral("O-O-O"));
    return moves;
}

// The legal moves: those of the superset that play() accepts, with the positions after them.
struct Played {
    Chess::Move move;
    Chess::Position after;
};
inline QList<Played> legal(const Chess::Position &p)
{
    QList<Played> found;
    for (const QString &san : superset(p)) {
        Chess::Position copy = p;
        if (std::optional<Chess::Move> move = copy.play(san))
            found.append({*move, copy});
    }
    return found;
}

inline qint64 perft(const Chess::Position &p, int depth)
{
    if (depth == 0)
        return 1;
    qint64 nodes = 0;
    for (const QString &san : superset(p)) {
        Chess::Position copy = p;
        if (copy.play(san))
            nodes += depth == 1 ? 1 : perft(copy, depth - 1);
    }
    return nodes;
}

} // namespace ChessMoveList
