#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// What Jira Cloud's agile API says of one board turned into the columns and cards of the
// bar's Jira page, and the check that a typed site names a Jira Cloud site. Pure: every
// value is read defensively and a missing one takes its default.
namespace JiraBoard {

struct Card {
    QString key;
    QString summary; // the first line that is not empty
    bool mine = false;
    QString who;      // the assignee's initials
    QString priority;
    QString type;
    QDateTime updated; // invalid (the distant past) when unknown
    friend bool operator==(const Card &, const Card &) = default;
};

struct Column {
    QString name;
    int count = 0; // issues in the column before the cards are cut
    int mine = 0;
    bool done = false; // the last of two or more columns
    QList<Card> cards;
    friend bool operator==(const Column &, const Column &) = default;
};

inline constexpr int topCards = 8;
inline constexpr int doneCards = 2;

// The board's columns in board order: `config` the configuration's "columns", `issues` the
// issue objects, `me` the signed-in account id (empty while unknown).
QList<Column> columns(const QJsonArray &config, const QJsonArray &issues, const QString &me, bool onlyMine);
// The lower-case host of a Jira Cloud site typed as `site`; none when it names none.
std::optional<QString> host(const QString &site);
// Up to two upper-case initials of a display name.
QString initials(const QString &name);
// 0 (most urgent) to 4.
int rank(const QString &priority);
// The moment a Jira time stamp names ("2024-05-01T09:30:00.000+0200" and the internet
// forms); none for anything else.
std::optional<QDateTime> date(const QJsonValue &value);

} // namespace JiraBoard
