/*
 * The source list lives in a function-local static, built once on first call and returned by
 * reference, so every caller sees the same ids and names.
 */
#include "feeds/news/NewsFeed.h"

namespace NewsFeed {

const QList<Source> &sources()
{
    static const QList<Source> rows{
        {QStringLiteral("cnn"), QStringLiteral("CNN")},
        {QStringLiteral("bbc"), QStringLiteral("BBC World")},
        {QStringLiteral("nyt"), QStringLiteral("New York Times")},
        {QStringLiteral("guardian"), QStringLiteral("The Guardian")},
        {QStringLiteral("nos"), QStringLiteral("NOS")},
        {QStringLiteral("nu"), QStringLiteral("NU.nl")},
    };
    return rows;
}

} // namespace NewsFeed
