#include "feeds/chess/Chess.h"

#include <unicode/uchar.h>

#include <cmath>

namespace Chess {

namespace {
constexpr QStringView kPieces = u"pnbrqkPNBRQK";

bool onBoard(int file, int rank)
{
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}


int value(char kind)
{
    switch (kind) {
    case 'p': return 1;
    case 'n': return 3;
    case 'b': return 3;
    case 'r': return 5;
    case 'q': return 9;
    default: return 0;
    }
}

// A run of FEN's placement: how many files a character stands for; none when it is not a
// whole number from 0 to 8 (a fraction or a large value refuses the rank at once).
std::optional<int> emptyRun(char32_t c, bool &numeric)
{
    const double number = u_getNumericValue(UChar32(c));
    numeric = number != U_NO_NUMERIC_VALUE;
    if (!numeric || number != std::floor(number) || number < 0 || number > 8)
        return std::nullopt;
    return int(number);
}

// One rank of the placement onto `board` from `first`; false when refused.
bool readRank(QStringView rank, Board &board, int first)
{
    if (rank.isEmpty())
        return false;
    int column = 0;
    for (qsizetype i = 0; i < rank.size(); ++i) {
        char32_t c = rank[i].unicode();
        if (rank[i].isHighSurrogate() && i + 1 < rank.size() && rank[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(rank[i], rank[i + 1]);
            ++i;
        }
        bool numeric = false;
        if (const std::optional<int> run = emptyRun(c, numeric)) {
            column += *run;
            if (column > 8)
                return false;
            continue;
        }
        if (numeric || c > 0xFFFF || !kPieces.contains(QChar(char16_t(c))) || column > 7)
            return false;
        board[first + column] = char(c);
        ++column;
    }
    return column == 8;
}
} // namespace

std::optional<Square> square(QStringView text)
{
    if (text.size() != 2)
        return std::nullopt;
    const QChar file = text[0];
    const QChar rank = text[1];
    if (file < u'a' || file > u'h' || rank < u'1' || rank > u'8')
        return std::nullopt;
    return (rank.unicode() - u'1') * 8 + (file.unicode() - u'a');
}

QString name(Square square)
{
    return QChar(char16_t(u'a' + square % 8)) + QString::number(square / 8 + 1);
}

const Position &Position::start()
{
    static const Position position = *read(startFEN);
    return position;
}

std::optional<Position> Position::read(QStringView fen)
{
    QList<QStringView> fields;
    for (QStringView field : fen.split(u' ', Qt::SkipEmptyParts))
        fields.append(field);
    if (fields.isEmpty())
        return std::nullopt;
    Position position;
    const QList<QStringView> ranks = fields[0].split(u'/');
    if (ranks.size() != 8)
        return std::nullopt;
    for (int g = 0; g < 8; ++g) {
        if (!readRank(ranks[g], position.board, 56 - 8 * g))
            return std::nullopt;
    }
    position.whiteToMove = !(fields.size() > 1 && fields[1] == u"b");
    if (fields.size() > 2) {
        for (const QChar c : fields[2]) {
            if (c == u'K')
                position.castling |= whiteKing;
            else if (c == u'Q')
                position.castling |= whiteQueen;
            else if (c == u'k')
                position.castling |= blackKing;
            else if (c == u'q')
                position.castling |= blackQueen;
        }
    }
    if (fields.size() > 3)
        position.enPassant = square(fields[3]);
    return position;
}

QString Position::placement() const
{
    QString text;
    text.reserve(72);
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const char piece = board[rank * 8 + file];
            if (!piece) {
                ++run;
                continue;
            }
            if (run)
                text += QChar(char16_t(u'0' + run));
            run = 0;
            text += QLatin1Char(piece);
        }
        if (run)
            text += QChar(char16_t(u'0' + run));
        if (rank)
            text += QLatin1Char('/');
    }
    return text;
}

QString Position::rights() const
{
    QString text;
    if (castling & whiteKing)
        text += QLatin1Char('K');
    if (castling & whiteQueen)
        text += QLatin1Char('Q');
    if (castling & blackKing)
        text += QLatin1Char('k');
    if (castling & blackQueen)
        text += QLatin1Char('q');
    return text;
}

QString Position::fen() const
{
    const QString written = rights();
    return placement() + (whiteToMove ? QStringLiteral(" w ") : QStringLiteral(" b ")) + (written.isEmpty() ? QStringLiteral("-") : written)
           + QLatin1Char(' ') + (enPassant ? name(*enPassant) : QStringLiteral("-"));
}

bool Position::attacked(Square target, bool byWhite) const
{
    const int f = target % 8;
    const int r = target / 8;
    const auto holds = [&](int file, int rank, char kind) {
        const char piece = board[rank * 8 + file];
        return piece && isWhite(piece) == byWhite && kindOf(piece) == kind;
    };
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (pawnRank >= 0 && pawnRank < 8) {
        if ((f > 0 && holds(f - 1, pawnRank, 'p')) || (f < 7 && holds(f + 1, pawnRank, 'p')))
            return true;
    }
    for (const Step &step : knight) {
        if (onBoard(f + step.file, r + step.rank) && holds(f + step.file, r + step.rank, 'n'))
            return true;
    }
    for (const Step &step : kingSteps) {
        if (onBoard(f + step.file, r + step.rank) && holds(f + step.file, r + step.rank, 'k'))
            return true;
    }
    const auto ray = [&](const Step &step, char kind) {
        for (int file = f + step.file, rank = r + step.rank; onBoard(file, rank); file += step.file, rank += step.rank) {
            const char piece = board[rank * 8 + file];
            if (!piece)
                continue;
            return isWhite(piece) == byWhite && (kindOf(piece) == kind || kindOf(piece) == 'q');
        }
        return false;
    };
    for (const Step &step : straightRays) {
        if (ray(step, 'r'))
            return true;
    }
    for (const Step &step : diagonalRays) {
        if (ray(step, 'b'))
            return true;
    }
    return false;
}

std::optional<Square> Position::king(bool white) const
{
    const char wanted = white ? 'K' : 'k';
    for (Square s = 0; s < 64; ++s) {
        if (board[s] == wanted)
            return s;
    }
    return std::nullopt;
}

bool Position::inCheck() const
{
    const std::optional<Square> own = king(whiteToMove);
    return own && attacked(*own, !whiteToMove);
}

std::pair<int, int> Position::material() const
{
    std::pair<int, int> sums{0, 0};
    for (const char piece : board) {
        if (!piece)
            continue;
        (isWhite(piece) ? sums.first : sums.second) += value(kindOf(piece));
    }
    return sums;
}

std::pair<QString, QString> Position::missing() const
{
    static constexpr std::array<std::pair<char, int>, 5> kStarting{{{'q', 1}, {'r', 2}, {'b', 2}, {'n', 2}, {'p', 8}}};
    const auto side = [this](bool white) {
        std::array<int, 5> count{};
        for (const char piece : board) {
            if (!piece || isWhite(piece) != white)
                continue;
            for (std::size_t i = 0; i < kStarting.size(); ++i) {
                if (kStarting[i].first == kindOf(piece))
                    ++count[i];
            }
        }
        int promoted = 0;
        for (std::size_t i = 0; i + 1 < kStarting.size(); ++i)
            promoted += std::max(0, count[i] - kStarting[i].second);
        QString text;
        for (std::size_t i = 0; i < kStarting.size(); ++i) {
            int lost = std::max(0, kStarting[i].second - count[i]);
            if (kStarting[i].first == 'p')
                lost = std::max(0, lost - promoted);
            const char letter = white ? char(kStarting[i].first - 'a' + 'A') : kStarting[i].first;
            text += QString(lost, QLatin1Char(letter));
        }
        return text;
    };
    return {side(true), side(false)};
}

} // namespace Chess
