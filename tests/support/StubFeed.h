#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/PageInfo.h"
#include "foundation/WakeSignal.h"

#include <QList>
#include <QStringList>

#include <memory>

// A feed that does nothing but count: how often it was started and stopped and its wake
// signal asked for (the hub asks only to signal it), keeping the context it was made with.
// Every stub of one catalogue writes its events, in order, to one shared journal ("start
// haven", "wake haven", "stop haven").
class StubFeed : public Feed
{
    Q_OBJECT
public:
    StubFeed(FeedContext context, std::shared_ptr<QStringList> journal, bool hasWake = true);
    ~StubFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override;
    void refreshNow() override { ++refreshes; }
    QJsonObject snapshot() const override;

    int starts = 0;
    int stops = 0;
    int wakes = 0;
    int refreshes = 0;
    FeedContext context;
    std::shared_ptr<QStringList> journal;

private:
    std::unique_ptr<WakeSignal> m_wake;
};

// The fifteen pages whose feeds are to come, in catalogue order.
QStringList stubFeedPages();
// Those pages in the order their feeds start.
QStringList stubFeedStartOrder();
// The catalogue with a stub feed for each of those pages (the cask stub waits on nothing),
// writing to `journal`.
QList<PageInfo> stubFeedCatalogue(std::shared_ptr<QStringList> journal);
