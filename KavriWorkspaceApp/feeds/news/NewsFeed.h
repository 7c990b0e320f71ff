#pragma once

#include <QList>
#include <QString>

// The headline sources the bar's news page can read. The bar fetches the headlines itself;
// this side only offers the choice and passes the chosen id on in the configuration.
namespace NewsFeed {

struct Source
{
    QString id;   // travels in the configuration and the settings
    QString name; // what the user picks from

    friend bool operator==(const Source &, const Source &) = default;
};

// The six sources, in the order they are offered.
const QList<Source> &sources();

} // namespace NewsFeed
