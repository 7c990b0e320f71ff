/*
 * Holds the feed table and the two orders the hub walks it in. Each is a function-local static
 * built on the first call and returned by reference, so every caller shares one list. Both orders
 * name the same fifteen page ids, arranged differently.
 */
#include "hub/FeedTable.h"

namespace FeedTable {

const QList<Row> &rows()
{
    static const QList<Row> table{};
    return table;
}

const QStringList &fieldOrder()
{
    static const QStringList order{
        QStringLiteral("haven"), QStringLiteral("strava"), QStringLiteral("cask"), QStringLiteral("schiphol"),
        QStringLiteral("seo"), QStringLiteral("portfolio"), QStringLiteral("actions"), QStringLiteral("jira"),
        QStringLiteral("climate"), QStringLiteral("books"), QStringLiteral("traffic"), QStringLiteral("connection"),
        QStringLiteral("chess"), QStringLiteral("teams"), QStringLiteral("walk"),
    };
    return order;
}

const QStringList &startOrder()
{
    // Same ids as fieldOrder, but the feeds started with pageRule or quickRule come first, and
    // strava, cask and schiphol come last.
    static const QStringList order{
        QStringLiteral("haven"), QStringLiteral("portfolio"), QStringLiteral("actions"), QStringLiteral("jira"),
        QStringLiteral("connection"), QStringLiteral("traffic"), QStringLiteral("chess"), QStringLiteral("teams"),
        QStringLiteral("walk"), QStringLiteral("books"), QStringLiteral("climate"), QStringLiteral("seo"),
        QStringLiteral("strava"), QStringLiteral("cask"), QStringLiteral("schiphol"),
    };
    return order;
}

} // namespace FeedTable
