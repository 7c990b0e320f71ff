#pragma once

#include "feeds/Feed.h"
#include "hub/FeedWiring.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The feeds the hub owns: one row per built feed. Each feed adds its row (and nothing else
// in the hub); a page without a row has no feed, and the hub skips it.
namespace FeedTable {

struct Row {
    QString pageId;
    std::function<std::unique_ptr<Feed>()> make;
    // Calls the feed's own start with its argument record.
    std::function<void(Feed &feed, const FeedWiring &wiring)> start;
};

// A row for feed class `F`, whose start takes the record `(wiring.*args)()`.
template<typename F, typename Args>
Row row(const QString &pageId, Args (FeedWiring::*args)() const)
{
    return Row{pageId,
               [] { return std::unique_ptr<Feed>(std::make_unique<F>()); },
               [args](Feed &feed, const FeedWiring &wiring) { static_cast<F &>(feed).start((wiring.*args)()); }};
}

// The built feeds, in any order.
const QList<Row> &rows();

// The order the hub creates (and stops and wakes) its feeds in.
const QStringList &fieldOrder();
// The order the hub starts its feeds in.
const QStringList &startOrder();

} // namespace FeedTable
