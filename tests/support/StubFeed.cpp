#include "support/StubFeed.h"

#include "feeds/PageCatalogue.h"

StubFeed::StubFeed(FeedContext context, std::shared_ptr<QStringList> journal, bool hasWake)
    : Feed(context.pageId)
    , context(std::move(context))
    , journal(std::move(journal))
    , m_wake(hasWake ? std::make_unique<WakeSignal>() : nullptr)
{
}

StubFeed::~StubFeed() = default;

void StubFeed::start()
{
    ++starts;
    if (journal)
        journal->append(QStringLiteral("start ") + pageId());
}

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

QStringList stubFeedPages()
{
    return {QStringLiteral("haven"), QStringLiteral("strava"), QStringLiteral("cask"), QStringLiteral("schiphol"),
            QStringLiteral("seo"), QStringLiteral("portfolio"), QStringLiteral("actions"), QStringLiteral("jira"),
            QStringLiteral("climate"), QStringLiteral("books"), QStringLiteral("traffic"), QStringLiteral("connection"),
            QStringLiteral("chess"), QStringLiteral("teams"), QStringLiteral("walk")};
}

QStringList stubFeedStartOrder()
{
    return {QStringLiteral("haven"), QStringLiteral("portfolio"), QStringLiteral("actions"), QStringLiteral("jira"),
            QStringLiteral("connection"), QStringLiteral("traffic"), QStringLiteral("chess"), QStringLiteral("teams"),
            QStringLiteral("walk"), QStringLiteral("books"), QStringLiteral("climate"), QStringLiteral("seo"),
            QStringLiteral("strava"), QStringLiteral("cask"), QStringLiteral("schiphol")};
}

QList<PageInfo> stubFeedCatalogue(std::shared_ptr<QStringList> journal)
{
    QList<PageInfo> pages = PageCatalogue::all();
    const QStringList stubbed = stubFeedPages();
    for (PageInfo &page : pages) {
        if (!stubbed.contains(page.id))
            continue;
        page.feed = [journal, wakes = page.id != QLatin1String("cask")](const FeedContext &context) {
            return std::unique_ptr<Feed>(std::make_unique<StubFeed>(context, journal, wakes));
        };
    }
    return pages;
}
