#pragma once

#include "feeds/PageInfo.h"
#include "feeds/books/BooksFeed.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/connection/ConnectionFeed.h"
#include "feeds/traffic/TrafficFeed.h"
#include "support/LoopbackHttpStub.h"

#include <QUrl>

// The Connection and Traffic feeds as the hub's tests build them: no tool they would run
// exists, every web site is a closed loopback port and no name is looked up, so a test
// that makes the bar want these pages never reaches past this computer.
namespace OfflineNetFeeds {

inline ConnectionFeed::Seams connection()
{
    ConnectionFeed::Seams seams;
    const QString missing = QStringLiteral("/nonexistent/quillmor-test");
    seams.tools = {missing + QStringLiteral("/ping"), missing + QStringLiteral("/traceroute"), missing + QStringLiteral("/iw"), missing,
                   missing};
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpStub::closedPort()));
    for (const char *name : {"Microsoft 365", "Zoom", "Google", "GitHub", "Apple"})
        seams.sites.append({QString::fromUtf8(name), closed});
    seams.loadPin = [](const QString &) { return QString(); };
    seams.savePin = [](const QString &, const QString &) {};
    return seams;
}

inline TrafficFeed::Seams traffic()
{
    TrafficFeed::Seams seams;
    seams.ss = QStringLiteral("/nonexistent/quillmor-test/ss");
    seams.proc = QStringLiteral("/nonexistent/quillmor-test");
    seams.sample = [] { return NetworkStats::Sample{}; };
    seams.reverse = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return seams;
}

// e-Boekhouden and Whiskystats at a closed loopback port.
inline QUrl closedService()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
}

// `pages` with the Connection and Traffic feeds made as above, and the books and cask feeds
// pointed at a closed port.
inline QList<PageInfo> apply(QList<PageInfo> pages)
{
    for (PageInfo &page : pages) {
        if (page.id == QLatin1String("books") && page.feed)
            page.feed = [](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<BooksFeed>(c, BooksFeed::Seams{closedService(), nullptr})); };
        else if (page.id == QLatin1String("cask") && page.feed)
            page.feed = [](const FeedContext &c) {
                return std::unique_ptr<Feed>(std::make_unique<CaskFeed>(c, CaskFeed::Seams{QString(), closedService(), nullptr}));
            };
        if (page.id == QLatin1String("connection"))
            page.feed = [](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<ConnectionFeed>(c, connection())); };
        else if (page.id == QLatin1String("traffic"))
            page.feed = [](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<TrafficFeed>(c, traffic())); };
    }
    return pages;
}

} // namespace OfflineNetFeeds
