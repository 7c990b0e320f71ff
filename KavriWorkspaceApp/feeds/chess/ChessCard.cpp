#include "feeds/chess/ChessCard.h"

#include "foundation/Json.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ChessCard {

namespace {
constexpr double kWindowSeconds = 2592000; // 30 days
constexpr qsizetype kHistoryKept = 60;
constexpr int kFinishedLooked = 12;
constexpr qsizetype kRecentKept = 10;
constexpr qsizetype kMovesShown = 6;
const QString kWebPrefix = QStringLiteral("https://www.");

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// A JSON number that is exactly a whole number.
std::optional<qint64> integer(const QJsonValue &value)
{
    return value.isDouble() ? Json::toInt64(value.toDouble()) : std::nullopt;
}

QString address(const QJsonValue &url)
{
    QString text = textOr(url, QString());
    text.remove(kWebPrefix);
    return text;
}

// Which player of a finished game is the user.
struct Side {
    QJsonObject mine;
    QJsonObject theirs;
    bool white = false;
};
std::optional<Side> side(const QJsonObject &game, const QString &me)
{
    const QJsonValue white = game.value(QLatin1String("white"));
    const QJsonValue black = game.value(QLatin1String("black"));
    if (!white.isObject() || !black.isObject())
        return std::nullopt;
    const auto named = [&me](const QJsonObject &player) {
        const QJsonValue name = player.value(QLatin1String("username"));
        return name.isString() && name.toString().toLower() == me;
    };
    if (named(white.toObject()))
        return Side{white.toObject(), black.toObject(), true};
    if (named(black.toObject()))
        return Side{black.toObject(), white.toObject(), false};
    return std::nullopt;
}

// A finished game with the end time it is sorted by.
struct Finished {
    QJsonObject record;
    double endTime = 0;
    qint64 ended = 0;
};

QList<Finished> finishedGames(const QList<QJsonArray> &months)
{
    QList<Finished> games;
    for (const QJsonArray &month : months) {
        for (const QJsonValue &value : month) {
            const QJsonObject record = value.toObject();
            const QJsonValue end = record.value(QLatin1String("end_time"));
            const std::optional<qint64> ended = end.isDouble() ? Json::truncatedInt64(end.toDouble()) : std::nullopt;
            if (ended)
                games.append({record, end.toDouble(), *ended});
        }
    }
    std::stable_sort(games.begin(), games.end(), [](const Finished &a, const Finished &b) { return a.endTime < b.endTime; });
    return games;
}

QJsonObject profileOf(const QJsonObject &profile, const QString &me)
{
    const QJsonValue username = profile.value(QLatin1String("username"));
    const QJsonValue country = profile.value(QLatin1String("country"));
    return {{QStringLiteral("name"), textOr(profile.value(QLatin1String("name")), textOr(username, me))},
            {QStringLiteral("username"), textOr(username, me)},
            {QStringLiteral("title"), textOr(profile.value(QLatin1String("title")), QString())},
            {QStringLiteral("league"), textOr(profile.value(QLatin1String("league")), QString())},
            {QStringLiteral("country"), country.isString() ? Chess::username(country.toString()) : QString()}};
}

int classRank(const QString &id)
{
    const QList<Chess::TimeClass> &table = Chess::classes();
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table[i].id == id)
            return int(i);
    }
    return int(table.size());
}

// The time class of the most counted games; ties go to the table's order, then byte order.
std::optional<QString> busiest(const QMap<QString, int> &count)
{
    std::optional<QString> best;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        const bool better = it.value() > most
                            || (best && it.value() == most
                                && std::make_pair(classRank(it.key()), it.key()) < std::make_pair(classRank(*best), *best));
        if (better) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

QJsonObject gameInProgress(const QJsonObject &record, const QString &me, const std::function<QString()> &newId)
{
    const QString white = record.value(QLatin1String("white")).toString();
    const QString black = record.value(QLatin1String("black")).toString();
    const bool youWhite = Chess::username(white).toLower() == me;
    const Chess::Game game = Chess::pgn(textOr(record.value(QLatin1String("pgn")), QString()));
    QJsonObject row = board(game, textOf(record.value(QLatin1String("fen"))), textOf(record.value(QLatin1String("rules"))));
    row.insert(QStringLiteral("kind"), QStringLiteral("daily"));
    row.insert(QStringLiteral("id"), textOr(record.value(QLatin1String("url")), newId ? newId() : QString()));
    row.insert(QStringLiteral("you"), youWhite ? QStringLiteral("w") : QStringLiteral("b"));
    const QString oppHeader = youWhite ? QStringLiteral("Black") : QStringLiteral("White");
    row.insert(QStringLiteral("opp"), game.headers.value(oppHeader, Chess::username(youWhite ? black : white)));
    const auto elo = [&game](const QString &header) -> std::optional<qint64> {
        const auto found = game.headers.constFind(header);
        return found == game.headers.cend() ? std::nullopt : Json::parseInt64(*found);
    };
    if (const std::optional<qint64> rating = elo(youWhite ? QStringLiteral("BlackElo") : QStringLiteral("WhiteElo")))
        row.insert(QStringLiteral("oppRating"), *rating);
    if (const std::optional<qint64> rating = elo(youWhite ? QStringLiteral("WhiteElo") : QStringLiteral("BlackElo")))
        row.insert(QStringLiteral("youRating"), *rating);
    const QJsonValue turn = record.value(QLatin1String("turn"));
    row.insert(QStringLiteral("turn"), turn.isString() && turn.toString() == (youWhite ? u"white" : u"black"));
    const QJsonValue moveBy = record.value(QLatin1String("move_by"));
    if (moveBy.isDouble() && moveBy.toDouble() > 0) {
        if (const std::optional<qint64> by = Json::truncatedInt64(moveBy.toDouble()))
            row.insert(QStringLiteral("moveBy"), *by);
    }
    row.insert(QStringLiteral("cls"), QStringLiteral("daily"));
    row.insert(QStringLiteral("tc"), timeControl(textOr(record.value(QLatin1String("time_control")), QString())));
    row.insert(QStringLiteral("url"), address(record.value(QLatin1String("url"))));
    const auto ecoUrl = game.headers.constFind(QStringLiteral("ECOUrl"));
    if (const std::optional<QString> name = Chess::opening(ecoUrl == game.headers.cend() ? std::nullopt : std::optional<QString>(*ecoUrl)))
        row.insert(QStringLiteral("opening"), *name);
    return row;
}

QJsonObject finishedRow(const Finished &finished, const Side &who, const std::function<QString()> &newId, Chess::Outcome &outcome)
{
    const QJsonObject &record = finished.record;
    const Chess::Game game = Chess::pgn(textOr(record.value(QLatin1String("pgn")), QString()));
    QJsonObject row = board(game, textOf(record.value(QLatin1String("fen"))), textOf(record.value(QLatin1String("rules"))));
    const QString mine = textOr(who.mine.value(QLatin1String("result")), QString());
    const QString theirs = textOr(who.theirs.value(QLatin1String("result")), QString());
    outcome = Chess::outcome(mine);
    row.insert(QStringLiteral("kind"), QStringLiteral("done"));
    row.insert(QStringLiteral("id"), textOr(record.value(QLatin1String("url")), newId ? newId() : QString()));
    row.insert(QStringLiteral("you"), who.white ? QStringLiteral("w") : QStringLiteral("b"));
    row.insert(QStringLiteral("opp"), textOr(who.theirs.value(QLatin1String("username")), QStringLiteral("?")));
    if (const std::optional<qint64> rating = integer(who.theirs.value(QLatin1String("rating"))))
        row.insert(QStringLiteral("oppRating"), *rating);
    if (const std::optional<qint64> rating = integer(who.mine.value(QLatin1String("rating"))))
        row.insert(QStringLiteral("youRating"), *rating);
    row.insert(QStringLiteral("result"), Chess::text(outcome));
    row.insert(QStringLiteral("how"), Chess::ending(outcome == Chess::Outcome::win ? theirs : mine));
    const QJsonObject accuracies = record.value(QLatin1String("accuracies")).toObject();
    const QJsonValue white = accuracies.value(QLatin1String("white"));
    const QJsonValue black = accuracies.value(QLatin1String("black"));
    if (white.isDouble() && black.isDouble()) {
        const auto rounded = [](double value) { return std::round(value * 10) / 10; };
        const double you = who.white ? white.toDouble() : black.toDouble();
        const double them = who.white ? black.toDouble() : white.toDouble();
        row.insert(QStringLiteral("acc"), QJsonArray{rounded(you), rounded(them)});
    }
    row.insert(QStringLiteral("ended"), finished.ended);
    row.insert(QStringLiteral("cls"), textOr(record.value(QLatin1String("time_class")), QString()));
    row.insert(QStringLiteral("tc"), timeControl(textOr(record.value(QLatin1String("time_control")), QString())));
    row.insert(QStringLiteral("url"), address(record.value(QLatin1String("url"))));
    std::optional<QString> eco = textOf(record.value(QLatin1String("eco")));
    if (!eco) {
        const auto header = game.headers.constFind(QStringLiteral("ECOUrl"));
        if (header != game.headers.cend())
            eco = *header;
    }
    if (const std::optional<QString> name = Chess::opening(eco))
        row.insert(QStringLiteral("opening"), *name);
    return row;
}

std::optional<QJsonObject> puzzleOf(const QJsonObject &puzzle)
{
    const QJsonValue fen = puzzle.value(QLatin1String("fen"));
    const std::optional<Chess::Position> start = fen.isString() ? Chess::Position::read(fen.toString()) : std::nullopt;
    if (!start)
        return std::nullopt;
    const Chess::Game game = Chess::pgn(textOr(puzzle.value(QLatin1String("pgn")), QString()));
    Chess::Position position = *start;
    QJsonArray steps;
    for (const QString &san : game.sans) {
        const std::optional<Chess::Move> move = position.play(san);
        if (!move)
            break;
        steps.append(QJsonObject{{QStringLiteral("from"), move->from},
                                 {QStringLiteral("to"), move->to},
                                 {QStringLiteral("san"), move->san},
                                 {QStringLiteral("fen"), position.placement()},
                                 {QStringLiteral("check"), position.inCheck()}});
    }
    if (steps.isEmpty())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("title"), textOr(puzzle.value(QLatin1String("title")), QStringLiteral("Puzzle of the day"))},
                       {QStringLiteral("fen"), start->placement()},
                       {QStringLiteral("toMove"), start->whiteToMove ? QStringLiteral("w") : QStringLiteral("b")},
                       {QStringLiteral("steps"), steps},
                       {QStringLiteral("url"), address(puzzle.value(QLatin1String("url")))}};
}
} // namespace

QJsonObject board(const Chess::Game &game, const std::optional<QString> &fen, const std::optional<QString> &rules)
{
    QJsonObject row;
    const std::optional<Chess::Position> fallback = fen ? Chess::Position::read(*fen) : std::nullopt;
    std::optional<Chess::Position> position = fallback;
    if (!rules || *rules == u"chess") {
        const Chess::Replay replayed = Chess::replay(game);
        if (replayed.moves.size() == game.sans.size()) {
            const qsizetype count = replayed.moves.size();
            if (count > 0)
                row.insert(QStringLiteral("last"), QJsonArray{replayed.moves.back().from, replayed.moves.back().to});
            row.insert(QStringLiteral("ply"), count);
            int offset = 0;
            qint64 first = 1;
            const auto tag = game.headers.constFind(QStringLiteral("FEN"));
            if (tag != game.headers.cend()) {
                const std::optional<Chess::Position> from = Chess::Position::read(*tag);
                offset = from && !from->whiteToMove ? 1 : 0;
                const QList<QStringView> fields = QStringView(*tag).split(u' ', Qt::SkipEmptyParts);
                first = fields.isEmpty() ? 1 : Json::parseInt64(fields.back()).value_or(1);
            }
            QJsonArray moves;
            for (qsizetype i = std::max<qsizetype>(0, count - kMovesShown); i < count; ++i) {
                const qint64 p = i + offset;
                qint64 n = 0;
                const QString number = __builtin_add_overflow(first, p / 2, &n) ? QString::number(first) : QString::number(n);
                const QString &san = replayed.moves[i].san;
                if (p % 2 == 0)
                    moves.append(number + QStringLiteral(". ") + san);
                else if (moves.isEmpty())
                    moves.append(number + QStringLiteral("\u2026 ") + san);
                else
                    moves.append(san);
            }
            row.insert(QStringLiteral("moves"), moves);
            position = replayed.position;
        }
    }
    if (position) {
        row.insert(QStringLiteral("fen"), position->placement());
        row.insert(QStringLiteral("toMove"), position->whiteToMove ? QStringLiteral("w") : QStringLiteral("b"));
        row.insert(QStringLiteral("check"), position->inCheck());
        const auto [white, black] = position->missing();
        row.insert(QStringLiteral("lost"), QJsonObject{{QStringLiteral("w"), white}, {QStringLiteral("b"), black}});
        const auto [whiteMaterial, blackMaterial] = position->material();
        row.insert(QStringLiteral("diff"), whiteMaterial - blackMaterial);
    }
    return row;
}

QString timeControl(const QString &text)
{
    if (text.startsWith(QLatin1String("1/"))) {
        if (const std::optional<qint64> seconds = Json::parseInt64(QStringView(text).sliced(2))) {
            const qint64 days = *seconds / 86400;
            return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
        }
    }
    QList<qint64> numbers;
    for (QStringView piece : QStringView(text).split(u'+', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = Json::parseInt64(piece))
            numbers.append(*number);
    }
    if (numbers.isEmpty())
        return text;
    const qint64 base = numbers.front();
    QString written;
    if (base < 60)
        written = QString::number(base) + QLatin1Char('s');
    else if (base % 60 == 0)
        written = QString::number(base / 60);
    else
        written = QString::asprintf("%.1f", double(base) / 60);
    if (numbers.size() > 1 && numbers[1] >= 1)
        written += QStringLiteral(" | ") + QString::number(numbers[1]);
    else if (base >= 60)
        written += QStringLiteral(" min");
    return written;
}

Built build(const Input &input)
{
    if (input.me.isEmpty() || (!input.updatedAt && input.stats.isEmpty()))
        return {};
    QJsonObject card;
    const QJsonObject profile = profileOf(input.profile, input.me);
    card.insert(QStringLiteral("profile"), profile);

    const QList<Finished> finished = finishedGames(input.months);
    const double cutoff = double(input.now.toSecsSinceEpoch()) - kWindowSeconds;
    QMap<QString, QList<qint64>> history;
    QMap<QString, int> count;
    QMap<QString, qint64> baseline;
    for (const Finished &game : finished) {
        const QJsonObject &record = game.record;
        const QJsonValue rules = record.value(QLatin1String("rules"));
        if (!rules.isString() || rules.toString() != u"chess")
            continue;
        const QJsonValue rated = record.value(QLatin1String("rated"));
        if (rated.isBool() && !rated.toBool())
            continue;
        const QJsonValue timeClass = record.value(QLatin1String("time_class"));
        if (!timeClass.isString())
            continue;
        const std::optional<Side> who = side(record, input.me);
        if (!who)
            continue;
        const std::optional<qint64> rating = integer(who->mine.value(QLatin1String("rating")));
        if (!rating)
            continue;
        QList<qint64> &ratings = history[timeClass.toString()];
        ratings.append(*rating);
        if (game.endTime >= cutoff) {
            ++count[timeClass.toString()];
            if (!baseline.contains(timeClass.toString()))
                baseline.insert(timeClass.toString(), ratings.size() >= 2 ? ratings[ratings.size() - 2] : *rating);
        }
    }

    QJsonArray ratings;
    for (const Chess::TimeClass &timeClass : Chess::classes()) {
        const QJsonObject entry = input.stats.value(QStringLiteral("chess_") + timeClass.id).toObject();
        const std::optional<qint64> rating = integer(entry.value(QLatin1String("last")).toObject().value(QLatin1String("rating")));
        if (!rating)
            continue;
        QJsonObject row{{QStringLiteral("id"), timeClass.id}, {QStringLiteral("label"), timeClass.label}, {QStringLiteral("rating"), *rating}};
        if (const std::optional<qint64> best = integer(entry.value(QLatin1String("best")).toObject().value(QLatin1String("rating"))))
            row.insert(QStringLiteral("best"), *best);
        const QJsonValue record = entry.value(QLatin1String("record"));
        if (record.isObject()) {
            const QJsonObject tally = record.toObject();
            row.insert(QStringLiteral("w"), integer(tally.value(QLatin1String("win"))).value_or(0));
            row.insert(QStringLiteral("l"), integer(tally.value(QLatin1String("loss"))).value_or(0));
            row.insert(QStringLiteral("d"), integer(tally.value(QLatin1String("draw"))).value_or(0));
        }
        qint64 delta = 0;
        if (baseline.contains(timeClass.id) && !__builtin_sub_overflow(*rating, baseline.value(timeClass.id), &delta))
            row.insert(QStringLiteral("delta"), delta);
        ratings.append(row);
    }
    card.insert(QStringLiteral("ratings"), ratings);

    const QJsonValue highest = input.stats.value(QLatin1String("tactics")).toObject().value(QLatin1String("highest"));
    if (highest.isObject()) {
        if (const std::optional<qint64> best = integer(highest.toObject().value(QLatin1String("rating"))))
            card.insert(QStringLiteral("puzzleBest"), *best);
    }

    QJsonObject kept;
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        QJsonArray newest;
        for (qsizetype i = std::max<qsizetype>(0, it.value().size() - kHistoryKept); i < it.value().size(); ++i)
            newest.append(it.value()[i]);
        kept.insert(it.key(), newest);
    }
    card.insert(QStringLiteral("history"), kept);

    QString main = QStringLiteral("rapid");
    if (const std::optional<QString> most = busiest(count))
        main = *most;
    else if (!ratings.isEmpty())
        main = ratings.first().toObject().value(QLatin1String("id")).toString();
    card.insert(QStringLiteral("main"), main);

    struct Progress {
        QJsonObject row;
        bool turn = false;
        qint64 moveBy = std::numeric_limits<qint64>::max();
    };
    QList<Progress> progress;
    for (const QJsonValue &value : input.current) {
        const QJsonObject record = value.toObject();
        if (!record.value(QLatin1String("white")).isString() || !record.value(QLatin1String("black")).isString())
            continue;
        Progress entry;
        entry.row = gameInProgress(record, input.me, input.newId);
        entry.turn = entry.row.value(QLatin1String("turn")).toBool();
        if (entry.row.contains(QLatin1String("moveBy")))
            entry.moveBy = entry.row.value(QLatin1String("moveBy")).toInteger();
        progress.append(entry);
    }
    std::stable_sort(progress.begin(), progress.end(), [](const Progress &a, const Progress &b) {
        if (a.turn != b.turn)
            return a.turn;
        return a.moveBy < b.moveBy;
    });
    QJsonArray games;
    qint64 waiting = 0;
    for (const Progress &entry : std::as_const(progress)) {
        games.append(entry.row);
        waiting += entry.turn ? 1 : 0;
    }
    card.insert(QStringLiteral("waiting"), waiting);

    QJsonArray recent;
    for (qsizetype i = finished.size() - 1; i >= 0 && i >= finished.size() - kFinishedLooked; --i) {
        const std::optional<Side> who = side(finished[i].record, input.me);
        if (!who)
            continue;
        Chess::Outcome outcome = Chess::Outcome::loss;
        games.append(finishedRow(finished[i], *who, input.newId, outcome));
        if (recent.size() < kRecentKept)
            recent.append(Chess::text(outcome));
    }
    card.insert(QStringLiteral("games"), games);
    card.insert(QStringLiteral("recent"), recent);

    if (input.showPuzzle) {
        if (const std::optional<QJsonObject> puzzle = puzzleOf(input.puzzle))
            card.insert(QStringLiteral("puzzle"), *puzzle);
    }

    QStringList parts;
    parts.append(profile.value(QLatin1String("name")).toString());
    for (const QJsonValue &row : std::as_const(ratings)) {
        const QJsonObject rating = row.toObject();
        if (rating.value(QLatin1String("id")).toString() == main) {
            parts.append(rating.value(QLatin1String("label")).toString() + QLatin1Char(' ') + QString::number(rating.value(QLatin1String("rating")).toInteger()));
            break;
        }
    }
    return {card, parts.join(QStringLiteral(" \u00B7 "))};
}

std::optional<Feed::HomeLine> homeLine(const QJsonObject &card)
{
    if (card.isEmpty())
        return std::nullopt;
    const std::optional<qint64> waiting = integer(card.value(QLatin1String("waiting")));
    if (waiting && *waiting >= 1) {
        Feed::HomeLine line;
        line.line = QStringLiteral("Your move in ") + QString::number(*waiting) + (*waiting == 1 ? QStringLiteral(" game") : QStringLiteral(" games"));
        line.tone = QStringLiteral("warn");
        line.badge = *waiting;
        return line;
    }
    const QString main = card.value(QLatin1String("main")).toString();
    for (const QJsonValue &value : card.value(QLatin1String("ratings")).toArray()) {
        const QJsonObject row = value.toObject();
        if (row.value(QLatin1String("id")).toString() != main || !card.value(QLatin1String("main")).isString())
            continue;
        const QJsonValue label = row.value(QLatin1String("label"));
        const std::optional<qint64> rating = integer(row.value(QLatin1String("rating")));
        if (!label.isString() || !rating)
            return std::nullopt;
        const qint64 delta = integer(row.value(QLatin1String("delta"))).value_or(0);
        Feed::HomeLine line;
        line.line = label.toString() + QLatin1Char(' ') + QString::number(*rating);
        if (delta > 0)
            line.line += QStringLiteral(" \u25B2") + QString::number(delta);
        else if (delta < 0)
            line.line += QStringLiteral(" \u25BC") + QString::number(quint64(0) - quint64(delta));
        line.tone = delta > 0 ? QStringLiteral("up") : delta < 0 ? QStringLiteral("down") : QString();
        line.badge = 0;
        return line;
    }
    return std::nullopt;
}

QJsonObject snapshot(const QJsonObject &card, const QString &me, const QDateTime &now, const std::optional<QString> &error)
{
    QJsonObject data = card;
    data.insert(QStringLiteral("hasUser"), !me.isEmpty());
    data.insert(QStringLiteral("user"), me);
    data.insert(QStringLiteral("at"), now.toSecsSinceEpoch());
    if (error)
        data.insert(QStringLiteral("error"), *error);
    return data;
}

} // namespace ChessCard
