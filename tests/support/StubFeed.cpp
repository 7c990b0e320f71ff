#include "support/StubFeed.h"

StubFeed::StubFeed(const QString &pageId, std::shared_ptr<QStringList> journal, bool hasWake)
    : Feed(pageId)
    , journal(std::move(journal))
    , m_wake(hasWake ? std::make_unique<WakeSignal>() : nullptr)
{
}

StubFeed::~StubFeed() = default;

void StubFeed::stop()
{
    ++stops;
    if (journal)
        journal->append(QStringLiteral("stop ") + pageId());
}

WakeSignal *StubFeed::wake()
{
    if (!m_wake)
        return nullptr;
    ++wakes;
    if (journal)
        journal->append(QStringLiteral("wake ") + pageId());
    return m_wake.get();
}

QJsonObject StubFeed::snapshot() const
{
    return QJsonObject{{QStringLiteral("page"), pageId()}};
}

void StubFeed::started(FeedStart::Wanted rule)
{
    ++starts;
    wanted = std::move(rule);
    if (journal)
        journal->append(QStringLiteral("start ") + pageId());
}

namespace {

template<typename Record>
FeedTable::Row stubFeedRow(const QString &page, Record (FeedWiring::*args)() const, std::shared_ptr<QStringList> journal)
{
    return FeedTable::Row{
        page,
        [page, journal] {
            return std::unique_ptr<Feed>(std::make_unique<RecordingStubFeed<Record>>(page, journal, page != QLatin1String("cask")));
        },
        [args](Feed &feed, const FeedWiring &wiring) { static_cast<RecordingStubFeed<Record> &>(feed).start((wiring.*args)()); }};
}

} // namespace

QList<FeedTable::Row> stubFeedTable(std::shared_ptr<QStringList> journal)
{
    return {
        stubFeedRow(QStringLiteral("haven"), &FeedWiring::haven, journal),
        stubFeedRow(QStringLiteral("portfolio"), &FeedWiring::portfolio, journal),
        stubFeedRow(QStringLiteral("actions"), &FeedWiring::actions, journal),
        stubFeedRow(QStringLiteral("jira"), &FeedWiring::jira, journal),
        stubFeedRow(QStringLiteral("connection"), &FeedWiring::connection, journal),
        stubFeedRow(QStringLiteral("traffic"), &FeedWiring::traffic, journal),
        stubFeedRow(QStringLiteral("chess"), &FeedWiring::chess, journal),
        stubFeedRow(QStringLiteral("teams"), &FeedWiring::teams, journal),
        stubFeedRow(QStringLiteral("walk"), &FeedWiring::walk, journal),
        stubFeedRow(QStringLiteral("books"), &FeedWiring::books, journal),
        stubFeedRow(QStringLiteral("climate"), &FeedWiring::climate, journal),
        stubFeedRow(QStringLiteral("seo"), &FeedWiring::seo, journal),
        stubFeedRow(QStringLiteral("strava"), &FeedWiring::strava, journal),
        stubFeedRow(QStringLiteral("cask"), &FeedWiring::cask, journal),
        stubFeedRow(QStringLiteral("schiphol"), &FeedWiring::schiphol, journal),
    };
}
