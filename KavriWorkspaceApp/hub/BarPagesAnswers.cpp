// The data road's answers made ahead: every served page, the glance and the configuration
// are made on the main thread when what they show may have changed (a feed's change, a
// secret, a setting, the configuration loop) and published as one immutable board that the
// data server reads without waiting for the main thread.
#include "hub/BarPages.h"

#include "core/AreaContext.h"
#include "foundation/Timing.h"

void BarPages::setUpAnswers()
{
    m_answers->attach(this, [this] { takeFetches(); });

    // Changes come in bursts (a settings pane, the feeds' first passes): one remake each.
    m_allOutdated.setSingleShot(true);
    m_allOutdated.setInterval(0);
    connect(&m_allOutdated, &QTimer::timeout, this, &BarPages::publishAll);
    m_glanceOutdated.setSingleShot(true);
    m_glanceOutdated.setInterval(0);
    connect(&m_glanceOutdated, &QTimer::timeout, this, &BarPages::publishGlance);
    m_glanceClock.setInterval(Timing::msecs(glanceRemakeSeconds));
    connect(&m_glanceClock, &QTimer::timeout, this, [this] {
        if (homeWanted())
            publishGlance();
        else
            m_glanceClock.stop(); // nobody looks: no more wake-ups
    });

    for (const auto &[id, source] : m_feeds) {
        connect(source.get(), &Feed::changed, this, [this, id = id] {
            if (!m_answering)
                return;
            publishPage(id); // at once: the next fetch carries it
            m_glanceOutdated.start();
        });
    }
    // A page's key decides what its page says; the next fetch carries the new one.
    connect(this, &BarPages::secretChanged, this, [this] {
        if (m_answering)
            publishAll();
    });
}

void BarPages::startAnswering()
{
    m_answering = true;
    // The settings shape the pages (clock, units) and the glance.
    m_subscriptions.push_back(connectEverySetting(m_context.settings, "answersOutdated()"));
    publishAll();
}

void BarPages::setBarConfig(const QJsonObject &value)
{
    m_barConfig = value;
    if (!m_answering)
        return;
    auto board = std::make_shared<PageAnswers::Board>(*m_answers->board());
    board->config = m_barConfig;
    m_answers->publish(std::move(board));
}

std::shared_ptr<const PageAnswers::Page> BarPages::makePage(const QString &id) const
{
    auto made = std::make_shared<PageAnswers::Page>();
    const PageInfo *info = page(id);
    made->onHome = info && info->onHome;
    const Feed *source = feed(id);
    if (!source)
        return made; // no feed: no empty page posing as data
    if (std::optional<QJsonObject> snapshot = data(id))
        made->data = MonitorServer::Response::json(*snapshot);
    made->freshUntilMs = source->servedUntilMs();
    for (const QString &name : source->resourceNames()) {
        if (std::optional<Feed::Resource> file = source->resource(name))
            made->files.insert(name, MonitorServer::Response{QStringLiteral("200 OK"), file->contentType, file->bytes});
    }
    return made;
}

void BarPages::publishAll()
{
    auto board = std::make_shared<PageAnswers::Board>();
    board->config = m_barConfig;
    board->glance = PageAnswers::Glance::of(glance());
    for (const QString &id : macPages())
        board->pages.insert(id, makePage(id));
    m_answers->publish(std::move(board));
}

void BarPages::publishPage(const QString &id)
{
    if (!macPages().contains(id))
        return;
    auto board = std::make_shared<PageAnswers::Board>(*m_answers->board());
    board->pages.insert(id, makePage(id));
    m_answers->publish(std::move(board));
}

void BarPages::publishGlance()
{
    if (!m_answering)
        return;
    auto board = std::make_shared<PageAnswers::Board>(*m_answers->board());
    board->glance = PageAnswers::Glance::of(glance());
    m_answers->publish(std::move(board));
}

void BarPages::takeFetches()
{
    m_answers->fetchesTaken();
    poke();
    if (homeWanted() && !m_glanceClock.isActive()) {
        publishGlance(); // what changed since the glance was last fetched
        m_glanceClock.start();
    }
}
