#include "feeds/PageCatalogue.h"

#include "feeds/monitor/MonitorPage.h"
#include "feeds/claude/ClaudePage.h"
#include "feeds/crypto/CryptoPage.h"
#include "feeds/weather/WeatherPage.h"
#include "feeds/music/MusicPage.h"
#include "feeds/calendar/CalendarPage.h"
#include "feeds/flights/FlightsPage.h"
#include "feeds/sky/SkyPage.h"
#include "feeds/news/NewsPage.h"
#include "feeds/verse/VersePage.h"
#include "feeds/tasks/TasksPage.h"
#include "feeds/haven/HavenPage.h"
#include "feeds/tide/TidePage.h"
#include "feeds/strava/StravaPage.h"
#include "feeds/cask/CaskPage.h"
#include "feeds/schiphol/SchipholPage.h"
#include "feeds/teletekst/TeletekstPage.h"
#include "feeds/earth/EarthPage.h"
#include "feeds/seo/SeoPage.h"
#include "feeds/portfolio/PortfolioPage.h"
#include "feeds/status/StatusPage.h"
#include "feeds/actions/ActionsPage.h"
#include "feeds/jira/JiraPage.h"
#include "feeds/climate/ClimatePage.h"
#include "feeds/books/BooksPage.h"
#include "feeds/traffic/TrafficPage.h"
#include "feeds/connection/ConnectionPage.h"
#include "feeds/chess/ChessPage.h"
#include "feeds/teams/TeamsPage.h"
#include "feeds/walk/WalkPage.h"

#include <algorithm>

namespace PageCatalogue {

namespace {
QList<PageInfo> &pages()
{
    // One line per page, in the bar's app order.
    static QList<PageInfo> list{
            MonitorPage::info(),
            ClaudePage::info(),
            CryptoPage::info(),
            WeatherPage::info(),
            MusicPage::info(),
            CalendarPage::info(),
            FlightsPage::info(),
            SkyPage::info(),
            NewsPage::info(),
            VersePage::info(),
            TasksPage::info(),
            HavenPage::info(),
            TidePage::info(),
            StravaPage::info(),
            CaskPage::info(),
            SchipholPage::info(),
            TeletekstPage::info(),
            EarthPage::info(),
            SeoPage::info(),
            PortfolioPage::info(),
            StatusPage::info(),
            ActionsPage::info(),
            JiraPage::info(),
            ClimatePage::info(),
            BooksPage::info(),
            TrafficPage::info(),
            ConnectionPage::info(),
            ChessPage::info(),
            TeamsPage::info(),
            WalkPage::info(),
    };
    return list;
}
} // namespace

const QList<PageInfo> &all()
{
    return pages();
}

const PageInfo *find(const QString &id)
{
    const QList<PageInfo> &list = pages();
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const PageInfo &page) { return page.id == id; });
    return found == list.cend() ? nullptr : &*found;
}

QStringList servedIds()
{
    QStringList ids;
    for (const PageInfo &page : pages()) {
        if (page.served)
            ids.append(page.id);
    }
    return ids;
}

ScopedPage::ScopedPage(PageInfo page)
    : m_id(page.id)
{
    Q_ASSERT(!find(m_id));
    pages().append(std::move(page));
}

ScopedPage::~ScopedPage()
{
    pages().removeIf([this](const PageInfo &page) { return page.id == m_id; });
}

} // namespace PageCatalogue
