#pragma once

#include "foundation/WakeSignal.h"
#include "feeds/Feed.h"
#include "hub/FeedTable.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A feed that does nothing but count: how often it was started and stopped and its wake signal asked for (the hub asks only to
// signal it), and the
// argument record of its last start. Every stub of one table writes its events, in order,
// to one shared journal ("start haven", "wake haven", "stop haven").
class StubFeed : public Feed
{
    Q_OBJECT
public:
    StubFeed(const QString &pageId, std::shared_ptr<QStringList> journal, bool hasWake = true);
    ~StubFeed() override;

    void stop() override;
    WakeSignal *wake() override;
    void refreshNow() override { ++refreshes; }
    void start() override {}
    QJsonObject snapshot() const override;

    // Start was called with this wanted rule.
    void started(FeedStart::Wanted wanted);

    int starts = 0;
    int stops = 0;
    int wakes = 0;
    int refreshes = 0;
    FeedStart::Wanted wanted;
    std::shared_ptr<QStringList> journal;

private:
    std::unique_ptr<WakeSignal> m_wake;
};

// Feed classes for each row, keeping the record their start got.
template<typename Record>
class RecordingStubFeed : public StubFeed
{
public:
    using StubFeed::StubFeed;
    void start(const Record &record)
    {
        last = record;
        started(wantedOf(record));
    }
    std::optional<Record> last;

private:
    static FeedStart::Wanted wantedOf(const Record &record)
    {
        if constexpr (requires { record.wanted; })
            return record.wanted;
        else
            return record.installed;
    }
};

// The full table of fifteen stub feeds, writing to `journal`.
QList<FeedTable::Row> stubFeedTable(std::shared_ptr<QStringList> journal);
