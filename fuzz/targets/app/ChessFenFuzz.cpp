// A position as FEN on the first line, then moves in SAN, one a word, played on it.
#include "FuzzTarget.h"

#include "feeds/chess/Chess.h"

QUILLMOR_FUZZ_TARGET(chessfen)
{
    const QString text = QString::fromUtf8(bytes);
    const qsizetype newline = text.indexOf(u'\n');
    std::optional<Chess::Position> position = Chess::Position::read(QStringView(text).left(newline < 0 ? text.size() : newline));
    if (!position)
        return;
    (void)position->inCheck();
    if (newline < 0)
        return;
    for (QStringView san : QStringView(text).sliced(newline + 1).split(u' ', Qt::SkipEmptyParts)) {
        if (!position->play(san))
            break;
    }
    (void)position->fen();
    (void)position->material();
}
