#include "feeds/jira/JiraBoard.h"

#include "feeds/FeedHosts.h"
#include "foundation/InternetDate.h"
#include "foundation/TextCut.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace JiraBoard {

namespace {
QString textAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The id of an object: its "id" as text, or a whole number written in decimal.
std::optional<QString> idOf(const QJsonObject &object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        const double number = id.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    return std::nullopt;
}

// The first line that is not empty. Only a line feed on its own ends a line: a carriage
// return and a line feed make one character, which stays in the line.
QString firstLine(const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool ends = i == text.size() || (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r'));
        if (!ends)
            continue;
        if (i > start)
            return text.mid(start, i - start);
        start = i + 1;
    }
    return QString();
}

// Newer first; an unknown time is older than every known one.
bool newer(const QDateTime &a, const QDateTime &b)
{
    if (a.isValid() != b.isValid())
        return a.isValid();
    return a.isValid() && a > b;
}
} // namespace

QList<Column> columns(const QJsonArray &config, const QJsonArray &issues, const QString &me, bool onlyMine)
{
    QHash<QString, qsizetype> positions;
    QStringList names;
    for (const QJsonValue &entry : config) {
        const QJsonObject column = entry.toObject();
        QStringList ids;
        for (const QJsonValue &status : column.value(QLatin1String("statuses")).toArray()) {
            if (const std::optional<QString> id = status.isObject() ? idOf(status.toObject()) : std::nullopt)
                ids.append(*id);
        }
        if (ids.isEmpty())
            continue;
        for (const QString &id : std::as_const(ids)) {
            if (!positions.contains(id))
                positions.insert(id, names.size());
        }
        const QJsonValue name = column.value(QLatin1String("name"));
        names.append(name.isString() ? name.toString() : QStringLiteral("Column"));
    }

    QList<QList<Card>> lists(names.size());
    for (const QJsonValue &entry : issues) {
        const QJsonObject issue = entry.toObject();
        const QJsonObject fields = issue.value(QLatin1String("fields")).toObject();
        const std::optional<QString> status = idOf(fields.value(QLatin1String("status")).toObject());
        const auto position = positions.constFind(status.value_or(QString()));
        if (position == positions.constEnd())
            continue;
        const QJsonValue assigneeValue = fields.value(QLatin1String("assignee"));
        const QJsonObject assignee = assigneeValue.toObject();
        const bool mine = !me.isEmpty() && assigneeValue.isObject() && !assignee.isEmpty() && textAt(assignee, "accountId") == me;
        if (onlyMine && !mine)
            continue;
        Card card;
        card.key = textAt(issue, "key");
        card.summary = firstLine(textAt(fields, "summary"));
        card.mine = mine;
        card.who = assigneeValue.isObject() ? initials(textAt(assignee, "displayName")) : QString();
        card.priority = textAt(fields.value(QLatin1String("priority")).toObject(), "name");
        card.type = textAt(fields.value(QLatin1String("issuetype")).toObject(), "name");
        card.updated = date(fields.value(QLatin1String("updated"))).value_or(QDateTime());
        lists[*position].append(card);
    }

    QList<Column> result;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Column column;
        column.name = names.at(i);
        column.done = names.size() >= 2 && i == names.size() - 1;
        QList<Card> cards = lists.at(i);
        if (column.done) {
            std::stable_sort(cards.begin(), cards.end(), [](const Card &a, const Card &b) {
                if (a.updated != b.updated || a.updated.isValid() != b.updated.isValid())
                    return newer(a.updated, b.updated);
                return a.key < b.key;
            });
        } else {
            std::stable_sort(cards.begin(), cards.end(), [](const Card &a, const Card &b) {
                if (a.mine != b.mine)
                    return a.mine;
                if (rank(a.priority) != rank(b.priority))
                    return rank(a.priority) < rank(b.priority);
                if (a.updated != b.updated || a.updated.isValid() != b.updated.isValid())
                    return newer(a.updated, b.updated);
                return a.key < b.key;
            });
        }
        column.count = int(cards.size());
        column.mine = int(std::count_if(cards.begin(), cards.end(), [](const Card &card) { return card.mine; }));
        const int kept = column.done ? doneCards : topCards;
        if (cards.size() > kept)
            cards.resize(kept);
        column.cards = cards;
        result.append(column);
    }
    return result;
}

std::optional<QString> host(const QString &site)
{
    QString text = site.trimmed().toLower();
    if (text.startsWith(QLatin1String("https://")))
        text.remove(0, 8);
    if (text.startsWith(QLatin1String("http://")))
        text.remove(0, 7);
    if (const qsizetype slash = text.indexOf(QLatin1Char('/')); slash >= 0)
        text.truncate(slash);
    const QString suffix = QLatin1Char('.') + QLatin1String(FeedHosts::jiraSiteDomain);
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9.-]+")));
    if (!text.endsWith(suffix) || text.size() <= suffix.size() || text.startsWith(QLatin1Char('.'))
        || text.startsWith(QLatin1Char('-')) || text.contains(QLatin1String("..")) || !allowed.match(text).hasMatch())
        return std::nullopt;
    return text;
}

QString initials(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[ .-]"));
    QStringList words;
    for (const QString &word : name.split(separators, Qt::SkipEmptyParts)) {
        // A word counts when its first code point is a letter; its initial is its whole
        // first character, accents included.
        if (QChar::isLetter(char32_t(word.toUcs4().value(0))))
            words.append(TextCut::first(word, 1));
    }
    if (words.isEmpty())
        return QString();
    const QString picked = words.size() == 1 ? words.first() : words.first() + words.last();
    return picked.toUpper();
}

int rank(const QString &priority)
{
    const QString name = priority.toLower();
    if (name == u"highest" || name == u"blocker")
        return 0;
    if (name == u"high" || name == u"critical")
        return 1;
    if (name == u"low" || name == u"minor")
        return 3;
    if (name == u"lowest" || name == u"trivial")
        return 4;
    return 2;
}

std::optional<QDateTime> date(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Jira's own forms, read field by field (the card is rebuilt at every fetch): milliseconds
    // or none, and an offset of a sign and four digits.
    static const QRegularExpression jira(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{3}))?([+-])([0-9]{2})([0-9]{2})")));
    if (const QRegularExpressionMatch m = jira.match(text); m.hasMatch()) {
        const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
        const QDate day(number(1), number(2), number(3));
        const QTime time(number(4), number(5), number(6), m.capturedLength(7) > 0 ? number(7) : 0);
        const int offset = (number(9) * 3600 + number(10) * 60) * (m.capturedView(8) == u"-" ? -1 : 1);
        if (!day.isValid() || !time.isValid() || number(9) > 23 || number(10) > 59)
            return std::nullopt;
        return QDateTime(day, time, Qt::OffsetFromUTC, offset);
    }
    return InternetDate::read(text);
}

} // namespace JiraBoard
