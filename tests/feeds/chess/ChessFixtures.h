#pragma once

#include <QByteArray>

// Answers written in the shapes of Chess.com's public data API, for the player "erik".
// The clock of the tests stands at 2026-03-14, so March 2026 is the current month.
namespace ChessFixtures {

inline const QByteArray profile = R"({"username":"erik","name":"Erik","title":"FM","league":"Wood",
    "country":"https://api.chess.com/pub/country/NL","player_id":1})";

// Blitz and daily only; rapid and bullet are missing.
inline const QByteArray stats = R"({"chess_blitz":{"last":{"rating":1500,"date":1},"best":{"rating":1620},
    "record":{"win":10,"loss":5,"draw":1}},"chess_daily":{"last":{"rating":1400}},"tactics":{"highest":{"rating":2100}}})";

// Two daily games: one waiting for the opponent, one for Erik (with a time to move by).
inline const QByteArray games = R"({"games":[
  {"url":"https://www.chess.com/game/daily/1","white":"https://api.chess.com/pub/player/Erik",
   "black":"https://api.chess.com/pub/player/opp1","turn":"black","rules":"chess","time_control":"1/86400",
   "pgn":"[White \"Erik\"]\n[Black \"Opp1\"]\n[WhiteElo \"1400\"]\n[BlackElo \"1450\"]\n[ECOUrl \"https://www.chess.com/openings/Kings-Pawn-Opening-2.Nf3\"]\n\n1. e4 e5 2. Nf3 *",
   "fen":"ignored"},
  {"url":"https://www.chess.com/game/daily/2","white":"https://api.chess.com/pub/player/opp2",
   "black":"https://api.chess.com/pub/player/erik","turn":"black","move_by":1773800000.7,"rules":"chess",
   "time_control":"1/259200","pgn":"[White \"Opp2\"]\n[Black \"Erik\"]\n\n1. d4 *"}]})";

inline QByteArray archives(const QByteArray &base)
{
    return R"({"archives":[")" + base + R"(/pub/player/erik/games/2026/01",")" + base + R"(/pub/player/erik/games/2026/02",")" + base
           + R"(/pub/player/erik/games/2026/03"]})";
}

// February: one rated blitz game, 40 days before the clock.
inline const QByteArray february = R"({"games":[
  {"url":"https://www.chess.com/game/live/10","rules":"chess","rated":true,"time_class":"blitz","time_control":"180+2",
   "end_time":1770000000,"white":{"username":"Erik","rating":1480,"result":"win"},
   "black":{"username":"someone","rating":1490,"result":"resigned"},"pgn":"1. e4 e5 1-0"}]})";

// March: a rated blitz loss, an unrated game, a variant and a game without an address.
inline const QByteArray march = R"({"games":[
  {"url":"https://www.chess.com/game/live/11","rules":"chess","rated":true,"time_class":"blitz","time_control":"180+2",
   "end_time":1773400000,"white":{"username":"other","rating":1510,"result":"win"},
   "black":{"username":"erik","rating":1492,"result":"checkmated"},
   "accuracies":{"white":83.25,"black":71.75},"pgn":"1. f3 e5 2. g4 Qh4# 0-1"},
  {"url":"https://www.chess.com/game/live/12","rules":"chess","rated":false,"time_class":"rapid","time_control":"600",
   "end_time":1773410000,"white":{"username":"erik","rating":1300,"result":"agreed"},
   "black":{"username":"x","rating":1300,"result":"agreed"}},
  {"url":"https://www.chess.com/game/live/13","rules":"chess960","time_class":"blitz","time_control":"180",
   "end_time":1773420000,"white":{"username":"erik","rating":1700,"result":"timeout"},
   "black":{"username":"y","rating":1600,"result":"win"},"fen":"8/8/8/8/8/8/8/K6k w - -"},
  {"rules":"chess","time_class":"bullet","time_control":"60","end_time":1773430000,
   "white":{"username":"erik","rating":1200,"result":"win"},"black":{"username":"z","rating":1250,"result":"timeout"}}]})";

// The third move cannot be played.
inline const QByteArray puzzle = R"({"title":"Fool's mate","url":"https://www.chess.com/forum/view/daily-puzzles/1",
    "fen":"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1","pgn":"1. f3 e5 2. Qh8 Qh4#"})";

} // namespace ChessFixtures
