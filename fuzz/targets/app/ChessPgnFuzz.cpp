// A game's PGN as Chess.com hands it over, read and replayed move by move from its FEN tag
// or the start, as the chess card draws it.
#include "FuzzTarget.h"

#include "feeds/chess/Chess.h"

QUILLMOR_FUZZ_TARGET(chesspgn)
{
    const QString text = QString::fromUtf8(bytes);
    const Chess::Game game = Chess::pgn(text);
    const Chess::Replay replay = Chess::replay(game);
    (void)replay.position.fen();
    (void)replay.position.material();
    (void)replay.position.missing();
    (void)Chess::opening(game.headers.value(QStringLiteral("ECOUrl")));
}
