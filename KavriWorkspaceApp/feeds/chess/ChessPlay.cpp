#include "feeds/chess/Chess.h"

namespace Chess {

namespace {

// The rights a move starting or ending on `square` takes away.
quint8 rightsTouched(Square square)
{
    switch (square) {
    case 4: return Position::whiteKing | Position::whiteQueen;
    case 0: return Position::whiteQueen;
    case 7: return Position::whiteKing;
    case 60: return Position::blackKing | Position::blackQueen;
    case 56: return Position::blackQueen;
    case 63: return Position::blackKing;
    default: return 0;
    }
}

bool trimmed(QChar c)
{
    return c == u'+' || c == u'#' || c == u'!' || c == u'?' || c == u' ';
}

bool isFile(QChar c)
{
    return c >= u'a' && c <= u'h';
}

// What the text of a non-castling move says.
struct Written {
    char kind = 'p';
    Square target = 0;
    bool capture = false;
    int file = -1;
    int rank = -1;
    char promotion = 0; // upper case; 0 for none
};

std::optional<Written> readMove(QStringView text)
{
    Written written;
    const qsizetype equals = text.indexOf(u'=');
    if (equals >= 0) {
        // Only a piece a pawn can become, in either case; anything else refuses the move.
        if (equals + 1 < text.size()) {
            const QChar letter = text[equals + 1].toUpper();
            if (letter != u'Q' && letter != u'R' && letter != u'B' && letter != u'N')
                return std::nullopt;
            written.promotion = char(letter.unicode());
        }
        text = text.first(equals);
    } else if (text.size() >= 3 && isFile(text.front())) {
        const QChar last = text.back();
        if (last == u'Q' || last == u'R' || last == u'B' || last == u'N') {
            written.promotion = char(last.unicode());
            text.chop(1);
        }
    }
    if (text.size() < 2)
        return std::nullopt;
    const std::optional<Square> target = square(text.last(2));
    if (!target)
        return std::nullopt;
    written.target = *target;
    QStringView prefix = text.first(text.size() - 2);
    if (!prefix.isEmpty()) {
        const QChar first = prefix.front();
        if (first == u'K' || first == u'Q' || first == u'R' || first == u'B' || first == u'N') {
            written.kind = char(first.toLower().unicode());
            prefix = prefix.sliced(1);
        }
    }
    for (const QChar c : prefix) {
        if (c == u'x')
            written.capture = true;
        else if (isFile(c))
            written.file = c.unicode() - u'a';
        else if (c >= u'1' && c <= u'8')
            written.rank = c.unicode() - u'1';
        else
            return std::nullopt;
    }
    return written;
}
} // namespace

QList<Square> Position::origins(char kind, Square target, bool capture) const
{
    QList<Square> found;
    const int f = target % 8;
    const int r = target / 8;
    const auto mine = [this, kind](Square s) {
        const char piece = board[s];
        return piece && isWhite(piece) == whiteToMove && kindOf(piece) == kind;
    };
    const auto steps = [&](const auto &table) {
        for (const Step &step : table) {
            const int file = f + step.file;
            const int rank = r + step.rank;
            if (file >= 0 && file < 8 && rank >= 0 && rank < 8 && mine(rank * 8 + file))
                found.append(rank * 8 + file);
        }
    };
    const auto rays = [&](const auto &table) {
        for (const Step &step : table) {
            for (int file = f + step.file, rank = r + step.rank; file >= 0 && file < 8 && rank >= 0 && rank < 8;
                 file += step.file, rank += step.rank) {
                const Square s = rank * 8 + file;
                if (!board[s])
                    continue;
                if (mine(s))
                    found.append(s);
                break;
            }
        }
    };
    switch (kind) {
    case 'p': {
        const int behind = whiteToMove ? r - 1 : r + 1;
        if (behind < 0 || behind > 7)
            break;
        if (capture) {
            if (f > 0 && mine(behind * 8 + f - 1))
                found.append(behind * 8 + f - 1);
            if (f < 7 && mine(behind * 8 + f + 1))
                found.append(behind * 8 + f + 1);
            break;
        }
        if (board[target])
            break;
        const Square one = behind * 8 + f;
        if (mine(one)) {
            found.append(one);
        } else if (!board[one] && (whiteToMove ? r == 3 : r == 4)) {
            const Square two = (whiteToMove ? r - 2 : r + 2) * 8 + f;
            if (mine(two))
                found.append(two);
        }
        break;
    }
    case 'n': steps(knight); break;
    case 'k': steps(kingSteps); break;
    case 'r': rays(straightRays); break;
    case 'b': rays(diagonalRays); break;
    case 'q':
        rays(straightRays);
        rays(diagonalRays);
        break;
    default: break;
    }
    return found;
}

void Position::move(Square from, Square to, bool enPassantCapture, char promotion)
{
    char piece = board[from];
    if (promotion && piece)
        piece = isWhite(piece) ? promotion : char(promotion - 'A' + 'a');
    board[to] = piece;
    board[from] = 0;
    if (enPassantCapture)
        board[whiteToMove ? to - 8 : to + 8] = 0;
}

bool Position::leavesKingAttacked(Square from, Square to, bool enPassantCapture, char promotion) const
{
    Position copy = *this;
    copy.move(from, to, enPassantCapture, promotion);
    const std::optional<Square> own = copy.king(whiteToMove);
    return own && copy.attacked(*own, !whiteToMove);
}

std::optional<Move> Position::castle(bool kingSide, QStringView san)
{
    // By the pieces and the squares alone: the rights are not consulted.
    const Square base = whiteToMove ? 0 : 56;
    const char king = whiteToMove ? 'K' : 'k';
    const char rook = whiteToMove ? 'R' : 'r';
    const Square rookFrom = base + (kingSide ? 7 : 0);
    if (board[base + 4] != king || board[rookFrom] != rook)
        return std::nullopt;
    const QList<int> empty = kingSide ? QList<int>{5, 6} : QList<int>{1, 2, 3};
    for (const int file : empty) {
        if (board[base + file])
            return std::nullopt;
    }
    const QList<int> safe = kingSide ? QList<int>{4, 5, 6} : QList<int>{4, 3, 2};
    for (const int file : safe) {
        if (attacked(base + file, !whiteToMove))
            return std::nullopt;
    }
    const Square kingTo = base + (kingSide ? 6 : 2);
    board[kingTo] = king;
    board[base + 4] = 0;
    board[base + (kingSide ? 5 : 3)] = rook;
    board[rookFrom] = 0;
    castling &= whiteToMove ? quint8(~(whiteKing | whiteQueen)) : quint8(~(blackKing | blackQueen));
    enPassant.reset();
    whiteToMove = !whiteToMove;
    return Move{base + 4, kingTo, san.toString(), std::nullopt};
}

std::optional<Move> Position::play(QStringView san)
{
    QStringView text = san;
    while (!text.isEmpty() && trimmed(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && trimmed(text.back()))
        text.chop(1);
    if (text == u"O-O" || text == u"0-0")
        return castle(true, san);
    if (text == u"O-O-O" || text == u"0-0-0")
        return castle(false, san);

    const std::optional<Written> written = readMove(text);
    if (!written)
        return std::nullopt;
    const Square target = written->target;
    const char there = board[target];
    if (there && isWhite(there) == whiteToMove)
        return std::nullopt;
    bool enPassantCapture = false;
    bool capture = written->capture || there;
    if (written->kind == 'p') {
        if (!there && written->capture) {
            if (enPassant != target)
                return std::nullopt;
            enPassantCapture = true;
        }
    }
    // A promotion only for a pawn that reaches the last rank.
    if (written->promotion && (written->kind != 'p' || target / 8 != (whiteToMove ? 7 : 0)))
        return std::nullopt;

    QList<Square> candidates = origins(written->kind, target, capture);
    if (written->file >= 0)
        candidates.removeIf([&](Square s) { return s % 8 != written->file; });
    if (written->rank >= 0)
        candidates.removeIf([&](Square s) { return s / 8 != written->rank; });
    if (candidates.size() > 1 && king(whiteToMove)) {
        candidates.removeIf([&](Square s) { return leavesKingAttacked(s, target, enPassantCapture, written->promotion); });
    }
    if (candidates.size() != 1)
        return std::nullopt;
    const Square from = candidates.front();
    if (leavesKingAttacked(from, target, enPassantCapture, written->promotion))
        return std::nullopt;

    std::optional<char> captured;
    if (enPassantCapture)
        captured = whiteToMove ? 'p' : 'P';
    else if (there)
        captured = there;
    const bool pawn = kindOf(board[from]) == 'p';
    move(from, target, enPassantCapture, written->promotion);
    castling &= quint8(~(rightsTouched(from) | rightsTouched(target)));
    if (pawn && std::abs(target - from) == 16)
        enPassant = (from + target) / 2;
    else
        enPassant.reset();
    whiteToMove = !whiteToMove;
    return Move{from, target, san.toString(), captured};
}

} // namespace Chess
