#include "feeds/chess/Chess.h"

#include "server/PercentDecoding.h"

namespace Chess {

namespace {
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

// The last non-empty "/" part; none when there is none.
std::optional<QStringView> lastPart(QStringView text)
{
    const QList<QStringView> parts = text.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.back();
}

bool isAsciiNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}
} // namespace

QString text(Outcome outcome)
{
    switch (outcome) {
    case Outcome::win: return QStringLiteral("win");
    case Outcome::loss: return QStringLiteral("loss");
    case Outcome::draw: return QStringLiteral("draw");
    }
    return QString();
}

std::optional<Outcome> outcomeNamed(QStringView text)
{
    if (text == u"win")
        return Outcome::win;
    if (text == u"loss")
        return Outcome::loss;
    if (text == u"draw")
        return Outcome::draw;
    return std::nullopt;
}

const QList<TimeClass> &classes()
{
    static const QList<TimeClass> table{{QStringLiteral("rapid"), QStringLiteral("Rapid")},
                                        {QStringLiteral("blitz"), QStringLiteral("Blitz")},
                                        {QStringLiteral("bullet"), QStringLiteral("Bullet")},
                                        {QStringLiteral("daily"), QStringLiteral("Daily")}};
    return table;
}

Game pgn(QStringView text)
{
    Game game;
    QString moveText;
    qsizetype start = 0;
    const auto takeLine = [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line.isEmpty())
            return;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.contains(u' ')) {
            const qsizetype space = line.indexOf(u' ');
            const QString name = line.sliced(1, space - 1).toString();
            QStringView value = trimBlanks(line.sliced(space + 1, line.size() - space - 2));
            if (value.size() > 1 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.sliced(1, value.size() - 2);
            game.headers.insert(name, value.toString());
            return;
        }
        const qsizetype comment = line.indexOf(u';');
        moveText += QLatin1Char(' ');
        moveText += comment >= 0 ? line.first(comment) : line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            takeLine(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    takeLine(text.sliced(start));

    // Comments in braces and (nested) variations go in one pass.
    QString kept;
    kept.reserve(moveText.size());
    bool inComment = false;
    qsizetype depth = 0;
    for (const QChar c : std::as_const(moveText)) {
        if (inComment) {
            if (c == u'}')
                inComment = false;
        } else if (c == u'{') {
            inComment = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = std::max<qsizetype>(0, depth - 1);
        } else if (depth == 0) {
            kept += c;
        }
    }

    for (QStringView token : QStringView(kept).split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"1-0" || token == u"0-1" || token == u"1/2-1/2" || token == u"*")
            continue;
        qsizetype digits = 0;
        while (digits < token.size() && token[digits].isNumber())
            ++digits;
        if (digits > 0 && digits < token.size() && token[digits] == u'.') {
            while (digits < token.size() && token[digits] == u'.')
                ++digits;
            token = token.sliced(digits);
        }
        if (token.isEmpty() || token.startsWith(u'$'))
            continue;
        game.sans.append(token.toString());
    }
    return game;
}

Replay replay(const Game &game)
{
    Replay result;
    const auto tag = game.headers.constFind(QStringLiteral("FEN"));
    std::optional<Position> from = tag != game.headers.cend() ? Position::read(*tag) : std::nullopt;
    result.position = from ? *from : Position::start();
    for (const QString &san : game.sans) {
        std::optional<Move> played = result.position.play(san);
        if (!played)
            break;
        result.moves.append(std::move(*played));
    }
    return result;
}

QString username(const QString &text)
{
    const std::optional<QStringView> part = lastPart(text);
    return part ? part->toString() : text;
}

std::optional<QString> opening(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    const std::optional<QStringView> last = lastPart(*address);
    if (!last)
        return std::nullopt;
    QStringList words;
    for (QStringView part : last->split(u'-', Qt::SkipEmptyParts)) {
        const qsizetype dots = part.indexOf(u"...");
        if (dots >= 0) {
            if (dots > 0)
                words.append(part.first(dots).toString());
            break;
        }
        if (part.front().isNumber())
            break;
        if (part.size() <= 3 && part.contains(u'.'))
            break;
        words.append(part.toString());
    }
    const QString joined = words.join(QLatin1Char(' '));
    const QString name = PercentDecoding::decode(joined).value_or(joined);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

Outcome outcome(QStringView code)
{
    if (code == u"win")
        return Outcome::win;
    static constexpr QStringView kDraws[] = {u"agreed", u"repetition", u"stalemate", u"insufficient", u"50move", u"timevsinsufficient"};
    for (const QStringView draw : kDraws) {
        if (code == draw)
            return Outcome::draw;
    }
    return Outcome::loss;
}

QString ending(const QString &code)
{
    static const QMap<QString, QString> table{
        {QStringLiteral("checkmated"), QStringLiteral("checkmate")},
        {QStringLiteral("resigned"), QStringLiteral("resignation")},
        {QStringLiteral("timeout"), QStringLiteral("time")},
        {QStringLiteral("abandoned"), QStringLiteral("abandonment")},
        {QStringLiteral("agreed"), QStringLiteral("agreement")},
        {QStringLiteral("repetition"), QStringLiteral("repetition")},
        {QStringLiteral("stalemate"), QStringLiteral("stalemate")},
        {QStringLiteral("insufficient"), QStringLiteral("insufficient material")},
        {QStringLiteral("timevsinsufficient"), QStringLiteral("insufficient material")},
        {QStringLiteral("50move"), QStringLiteral("50-move rule")},
    };
    return table.value(code, code);
}

std::optional<QString> cleanUsername(const QString &typed, const QString &websiteHost)
{
    QString text = typed.trimmed();
    const QString member = websiteHost + QStringLiteral("/member/");
    const QString player = QStringLiteral("/pub/player/");
    if (const qsizetype at = text.indexOf(member, 0, Qt::CaseInsensitive); at >= 0)
        text = text.sliced(at + member.size());
    else if (const qsizetype at = text.indexOf(player, 0, Qt::CaseInsensitive); at >= 0)
        text = text.sliced(at + player.size());
    const QList<QStringView> parts = QStringView(text).split(u'/', Qt::SkipEmptyParts);
    QString name = parts.isEmpty() ? QString() : parts.front().toString();
    if (name.startsWith(u'@'))
        name.remove(0, 1);
    name = name.toLower();
    if (name.size() < 3 || name.size() > 25)
        return std::nullopt;
    for (const QChar c : std::as_const(name)) {
        if (!isAsciiNameCharacter(c))
            return std::nullopt;
    }
    return name;
}

} // namespace Chess
