#pragma once

#include "feeds/Feed.h"
#include "feeds/chess/Chess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The chess page's card, made from Chess.com's stored answers alone: the profile, a rating
// row per time class with its change over 30 days, the rating history, the games in progress
// (the user's turn first), the newest finished games with their boards, and the puzzle of
// the day with its steps. A missing or wrongly typed field leaves out exactly its key, row or
// game; nothing here fails. Pure.
namespace ChessCard {

struct Input {
    QString me; // the cleaned user name; empty when none
    QJsonObject profile;
    QJsonObject stats;
    QJsonArray current;       // the games in progress
    QList<QJsonArray> months; // the games of each stored month, older month first
    QJsonObject puzzle;
    bool showPuzzle = true;
    std::optional<QDateTime> updatedAt; // the last whole pass
    QDateTime now;
    std::function<QString()> newId; // the id of a game without an address
};

struct Built {
    QJsonObject card;
    // The one-line description of the player; none when the card is empty (the previous one
    // stands then).
    std::optional<QString> summary;
};

Built build(const Input &input);

// A game's board: the last six numbered moves, the last move's squares and the position
// reached, or the record's own "fen" when the moves cannot all be played (or `rules` names
// another game).
QJsonObject board(const Chess::Game &game, const std::optional<QString> &fen, const std::optional<QString> &rules);

// "1/86400" → "1 day", "180+2" → "3 | 2", "600" → "10 min", "30" → "30s"; what it cannot
// read comes back unchanged.
QString timeControl(const QString &text);

// The home glance's line: whose move it is, else the main rating and its change.
std::optional<Feed::HomeLine> homeLine(const QJsonObject &card);

// The page data: the card with the user, the moment of serving and the failure sentence.
QJsonObject snapshot(const QJsonObject &card, const QString &me, const QDateTime &now, const std::optional<QString> &error);

} // namespace ChessCard
