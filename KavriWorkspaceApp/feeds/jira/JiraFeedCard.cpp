// The Jira card: the page's data and its glance line, made afresh from the stored board at
// every fetch.
#include "feeds/jira/JiraFeed.h"

#include "feeds/jira/JiraBoard.h"
#include "foundation/Timing.h"

namespace {
// Turns one board column into the JSON the page shows, keeping its cards in order, each with key,
// summary, mine flag, who, priority and type.
QJsonObject columnObject(const JiraBoard::Column &column)
{
    QJsonArray cards;
    for (const JiraBoard::Card &card : column.cards) {
        cards.append(QJsonObject{{QStringLiteral("key"), card.key},
                                 {QStringLiteral("summary"), card.summary},
                                 {QStringLiteral("mine"), card.mine},
                                 {QStringLiteral("who"), card.who},
                                 {QStringLiteral("prio"), card.priority},
                                 {QStringLiteral("type"), card.type}});
    }
    // The count, mine and done values go out as JiraBoard computed them; only the cards are
    // reshaped.
    return QJsonObject{{QStringLiteral("name"), column.name},
                       {QStringLiteral("count"), column.count},
                       {QStringLiteral("mine"), column.mine},
                       {QStringLiteral("done"), column.done},
                       {QStringLiteral("cards"), cards}};
}
} // namespace

// Built from stored state at each call. The setup flags and "at" are always present so the page
// can tell what is missing, while board and columns appear only once m_updatedAt is set.
QJsonObject JiraFeed::snapshot() const
{
    const bool hasSite = siteHost().has_value();
    const bool hasBoard = board() > 0;
    // A board id of 0 or below counts as no board, so the default board 0 leaves the card
    // unconfigured.
    const bool configured = hasToken() && hasSite && hasBoard;
    QJsonObject card{
        {QStringLiteral("configured"), configured},
        {QStringLiteral("hasToken"), hasToken()},
        {QStringLiteral("hasSite"), hasSite},
        {QStringLiteral("hasBoard"), hasBoard},
        {QStringLiteral("onlyMine"), onlyMine()},
        {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()},
    };
    // The error and the user's initials are added even when unconfigured, so a failed sign-in
    // still shows on the page.
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    if (m_displayName)
        card.insert(QStringLiteral("me"), JiraBoard::initials(*m_displayName));
    // Without full setup or before the first update there is nothing to draw, so only the status
    // fields go out.
    if (!configured || !m_updatedAt)
        return card;
    card.insert(QStringLiteral("board"), QJsonObject{{QStringLiteral("name"), m_boardName}});
    QJsonArray columns;
    // An unknown account id is passed as an empty string, and onlyMine is applied here, so the
    // page's columns follow the setting.
    for (const JiraBoard::Column &column : JiraBoard::columns(m_columnsConfig, m_issues, m_accountId.value_or(QString()), onlyMine()))
        columns.append(columnObject(column));
    card.insert(QStringLiteral("columns"), columns);
    card.insert(QStringLiteral("updated"), m_updatedAt->toSecsSinceEpoch());
    return card;
}

// Picks one line by priority: your cards in review columns, then your cards past the first column,
// then the open count of the whole board.
std::optional<Feed::HomeLine> JiraFeed::homeLine() const
{
    if (!hasToken() || !siteHost() || board() <= 0 || !m_updatedAt)
        return std::nullopt;
    // false here, so the glance line counts the whole board whatever the "Only mine" setting says.
    const QList<JiraBoard::Column> columns = JiraBoard::columns(m_columnsConfig, m_issues, m_accountId.value_or(QString()), false);
    int review = 0;
    int progress = 0;
    int open = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const JiraBoard::Column &column = columns.at(i);
        // Done columns add to none of the three totals.
        if (column.done)
            continue;
        // The name is lowered first, so "Code Review" and "IN REVIEW" both match.
        if (column.name.toLower().contains(QLatin1String("review")))
            review += column.mine;
        // Every non-done column after the first, review columns included, adds to progress.
        // Example: To Do (3 cards, 1 mine), In Progress (2, 1 mine), Review (1, 0 mine), Done
        // gives review 0 and progress 1, so the line reads "1 of yours in progress".
        if (i > 0)
            progress += column.mine;
        open += column.count;
    }
    if (review > 0)
        return HomeLine{QString::number(review) + QStringLiteral(" waiting for review"), QStringLiteral("live"), std::nullopt, {}};
    if (progress > 0)
        return HomeLine{QString::number(progress) + QStringLiteral(" of yours in progress"), QString(), std::nullopt, {}};
    // Singular only for exactly one card; zero reads "0 cards open".
    return HomeLine{open == 1 ? QStringLiteral("1 card open") : QString::number(open) + QStringLiteral(" cards open"), QString(),
                    std::nullopt, {}};
}
