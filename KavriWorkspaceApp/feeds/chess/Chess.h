#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// A small set of chess rules for the chess card: positions read from and written as FEN,
// moves played from the SAN that Chess.com writes, games read from PGN, and the readers of
// Chess.com's result codes, opening addresses and player names. There is no legal-move
// generator and no search: results come from the service. Everything here is a pure value
// or function and may run on any thread.
//
// Squares are 0 to 63, rank × 8 + file (a1 is 0, h1 is 7, a8 is 56). Pieces are the letters
// "KQRBNP" for White and "kqrbnp" for Black; an empty square holds 0.
namespace Chess {

using Square = int;
using Board = std::array<char, 64>;

// A (file, rank) step.
struct Step {
    int file;
    int rank;
};
inline constexpr std::array<Step, 8> knight{{{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}}};
inline constexpr std::array<Step, 8> kingSteps{{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
inline constexpr std::array<Step, 4> straightRays{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
inline constexpr std::array<Step, 4> diagonalRays{{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

// A piece's colour and its kind (the lower-case letter).
inline bool isWhite(char piece)
{
    return piece >= 'A' && piece <= 'Z';
}
inline char kindOf(char piece)
{
    return isWhite(piece) ? char(piece - 'A' + 'a') : piece;
}

// "e4" → 28; none for anything but a lower-case file and a rank digit 1 to 8.
std::optional<Square> square(QStringView text);
// 28 → "e4".
QString name(Square square);

// What one played move did.
struct Move {
    Square from = 0; // for castling, the king's squares
    Square to = 0;
    QString san;     // exactly as given to play(), annotation marks included
    std::optional<char> captured; // the en-passant pawn for such a capture
    friend bool operator==(const Move &, const Move &) = default;
};

struct Position {
    // Castling rights as bits.
    enum Right : quint8 { whiteKing = 1, whiteQueen = 2, blackKing = 4, blackQueen = 8 };

    Board board{};
    bool whiteToMove = true;
    quint8 castling = 0;
    std::optional<Square> enPassant;

    static inline const QString startFEN = QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    static const Position &start();
    // The position a FEN text describes; none when the text is refused. Only the placement
    // is checked: kings, pawns on the edge ranks and odd rights are taken as written.
    static std::optional<Position> read(QStringView fen);

    // Four fields: placement, side, rights ("KQkq" or "-"), en-passant square or "-".
    QString fen() const;
    QString placement() const;
    // The rights as FEN writes them ("" when none).
    QString rights() const;

    // Whether a piece of that colour attacks `square`.
    bool attacked(Square square, bool byWhite) const;
    // The lowest square holding that side's king.
    std::optional<Square> king(bool white) const;
    // The side to move has a king and it is attacked.
    bool inCheck() const;
    // (White, Black) sums of the piece values.
    std::pair<int, int> material() const;
    // (White, Black): the letters of the pieces each side has lost, queen first.
    std::pair<QString, QString> missing() const;

    // Plays one SAN move; on success the position is the one after it. A refused move (an
    // unreadable text, no or several pieces that fit, a king left attacked) leaves the
    // position exactly as it was.
    std::optional<Move> play(QStringView san);

    friend bool operator==(const Position &, const Position &) = default;

private:
    QList<Square> origins(char kind, Square target, bool capture) const;
    void move(Square from, Square to, bool enPassantCapture, char promotion);
    bool leavesKingAttacked(Square from, Square to, bool enPassantCapture, char promotion) const;
    std::optional<Move> castle(bool kingSide, QStringView san);
};

// A game read from PGN: its tags and its moves.
struct Game {
    QMap<QString, QString> headers;
    QStringList sans;
    friend bool operator==(const Game &, const Game &) = default;
};

// The moves of a game that could be played, and where they lead.
struct Replay {
    QList<Move> moves;
    Position position;
};

enum class Outcome { win, loss, draw };
QString text(Outcome outcome); // "win", "loss", "draw"
std::optional<Outcome> outcomeNamed(QStringView text);

// A time class as the card shows it.
struct TimeClass {
    QString id;
    QString label;
};
// "rapid", "blitz", "bullet", "daily", in display order.
const QList<TimeClass> &classes();

// Never fails: what cannot be read ends up as move texts that replay stops at.
Game pgn(QStringView text);
// From the "FEN" tag's position when it reads, else the standard start; stops at the first
// move that cannot be played.
Replay replay(const Game &game);
// The last non-empty "/" part; the text itself when there is none.
QString username(const QString &text);
// The name of an opening from its address on Chess.com ("…/Kings-Pawn-Opening-2.Nf3").
std::optional<QString> opening(const std::optional<QString> &address);
// The outcome for one side's result code ("win", a draw code, else a loss).
Outcome outcome(QStringView code);
// How a game ended, in a word: "checkmate", "resignation", …; other codes unchanged.
QString ending(const QString &code);
// The username in what the user typed (a name, "@name", a member or API player address);
// none when it is not 3 to 25 ASCII letters, digits, "_" or "-". `websiteHost` is the
// site whose "/member/" addresses are understood.
std::optional<QString> cleanUsername(const QString &typed, const QString &websiteHost = QStringLiteral("chess.com"));

} // namespace Chess
