// A position as FEN on the first line, then moves in SAN, one a word, played on it. Every
// position reached reads back from its own FEN to itself, and a refused move changes nothing.
#include "FuzzTarget.h"

#include "feeds/chess/Chess.h"

#include <cstdlib>

namespace {
void checkRoundTrip(const Chess::Position &position)
{
    const QString fen = position.fen();
    const std::optional<Chess::Position> again = Chess::Position::read(fen);
    if (!again || *again != position || again->fen() != fen)
        std::abort();
}
} // namespace

QUILLMOR_FUZZ_TARGET(chessfen)
{
    const QString text = QString::fromUtf8(bytes);
    const qsizetype newline = text.indexOf(u'\n');
    std::optional<Chess::Position> position = Chess::Position::read(QStringView(text).left(newline < 0 ? text.size() : newline));
    if (!position)
        return;
    (void)position->inCheck();
    checkRoundTrip(*position);
    if (newline < 0)
        return;
    for (QStringView san : QStringView(text).sliced(newline + 1).split(u' ', Qt::SkipEmptyParts)) {
        const Chess::Position before = *position;
        if (!position->play(san)) {
            if (*position != before)
                std::abort();
            break;
        }
        checkRoundTrip(*position);
    }
    (void)position->fen();
    (void)position->material();
}
