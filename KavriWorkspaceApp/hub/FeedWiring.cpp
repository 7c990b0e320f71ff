/*
 * Builds the callbacks the hub hands to each feed's start: wanted rules and setting readers. The
 * wanted rules decide from the hub's dormancy, from an installed companion app or from how
 * recently the bar fetched a page. The setting readers read AppSettings on every call. Each lambda
 * captures the hub as a QPointer, so once the hub is deleted the rules fall to false and the
 * settings to their fallbacks, with no dangling pointer. The per-feed methods only bundle these
 * into FeedStart records; only the companion-app lookup is copied when the wiring is built.
 */
#include "hub/FeedWiring.h"

#include "core/AppSettings.h"
#include "hub/BarPages.h"

namespace {

// Fetched under `limit` seconds ago, strictly.
bool fetchedWithin(const BarPages &hub, const QString &page, double limit)
{
    // No value means the page was never fetched, and that answers false.
    const std::optional<double> age = hub.secondsSinceHit(page);
    // The comparison is strict: an age equal to the limit is not within it.
    return age && *age < limit;
}

QCoro::Task<std::optional<WeatherArea::Place>> walkPlace(QPointer<BarPages> hub)
{
    // Checks the hub, its settings and the resolver before any await; if any is missing there is
    // no place.
    if (!hub || !hub->settings() || !hub->neighbours().resolveLocation)
        co_return std::nullopt;
    QPointer<AppSettings> settings = hub->settings();
    try {
        const WeatherArea::Place place = co_await hub->neighbours().resolveLocation(settings.data());
        co_return place;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

FeedWiring::FeedWiring(BarPages *hub)
    : m_hub(hub)
    , m_barAppVersion(hub ? hub->neighbours().barAppVersion : nullptr)
{
}

AppSettings *FeedWiring::settingsOf(const QPointer<BarPages> &hub)
{
    return hub ? hub->settings() : nullptr;
}

FeedStart::Wanted FeedWiring::pageRule(const QString &page) const
{
    return [hub = m_hub, installed = m_barAppVersion, page] {
        // Dormancy wins over everything, including an installed app.
        if (!hub || hub->dormant())
            return false;
        // Any returned version, whatever it holds, counts as installed.
        if (installed && installed(page))
            return true;
        return fetchedWithin(*hub, page, BarPages::wantedSeconds);
    };
}

FeedStart::Wanted FeedWiring::quickRule(const QString &page) const
{
    return [hub = m_hub, page] {
        // Same shape as pageRule, but with the shorter dormantAfterSeconds window and no
        // installed-app check.
        return hub && !hub->dormant() && fetchedWithin(*hub, page, BarPages::dormantAfterSeconds);
    };
}

FeedStart::Wanted FeedWiring::caskRule() const
{
    return [hub = m_hub, installed = m_barAppVersion] {
        const QString page = QStringLiteral("cask");
        // The app is checked before the hub, so this rule can answer true with no hub and while
        // the hub is dormant.
        if (installed && installed(page))
            return true;
        return hub && fetchedWithin(*hub, page, BarPages::wantedSeconds);
    };
}

FeedStart::Wanted FeedWiring::liveRule(const QString &page) const
{
    // Never consults dormancy, so a live page stays wanted while the hub sleeps.
    return [hub = m_hub, page] { return hub && fetchedWithin(*hub, page, BarPages::dormantAfterSeconds); };
}

FeedStart::Setting<QString> FeedWiring::aisstreamKey() const
{
    // The key is read on every call, so a changed key reaches the next pass.
    return [hub = m_hub] { return hub ? hub->aisstreamKey() : QString(); };
}

FeedStart::Setting<QString> FeedWiring::whiskystatsKey() const
{
    return [hub = m_hub] { return hub ? hub->whiskystatsKey() : QString(); };
}

WalkConfig FeedWiring::walkConfigOf(const AppSettings *settings)
{
    WalkConfig config;
    // Without settings the WalkConfig member initialisers stand: 4 h, 30 min, from 7 to 22.
    if (!settings)
        return config;
    config.dog = settings->walkDog();
    // Hours become seconds, e.g. 4 gives 14400.
    config.interval = settings->walkHours() * 3600;
    // Converted to double before scaling, e.g. 30 minutes gives 1800.0.
    config.length = double(settings->walkMinutes()) * 60;
    config.from = settings->walkFrom();
    config.to = settings->walkTo();
    config.weather = settings->walkWeather();
    config.calendars = settings->walkCalendars();
    // Any unit other than imperial counts as metric.
    config.metric = settings->units() != AppSettings::Units::imperial;
    return config;
}

FeedStart::Setting<WalkConfig> FeedWiring::walkConfig() const
{
    return [hub = m_hub] { return walkConfigOf(settingsOf(hub)); };
}

FeedStart::Location FeedWiring::walkLocation() const
{
    // Each call starts a fresh lookup coroutine, so a changed location in the settings is picked
    // up.
    return [hub = m_hub] { return walkPlace(hub); };
}

FeedStart::Haven FeedWiring::haven() const
{
    return {aisstreamKey(), pageRule(QStringLiteral("haven"))};
}

FeedStart::Portfolio FeedWiring::portfolio() const
{
    // EUR and 10.0 are used only once the hub or its settings are gone.
    return {setting(&AppSettings::portfolioCurrency, QStringLiteral("EUR")),
            setting(&AppSettings::portfolioMinValue, 10.0), pageRule(QStringLiteral("portfolio"))};
}

FeedStart::Actions FeedWiring::actions() const
{
    return {setting(&AppSettings::actionsDays, qint64(7)), setting(&AppSettings::actionsForks, false),
            pageRule(QStringLiteral("actions"))};
}

FeedStart::Jira FeedWiring::jira() const
{
    return {setting(&AppSettings::jiraSite, QString()), setting(&AppSettings::jiraBoard, qint64(0)),
            setting(&AppSettings::jiraOnlyMine, false), pageRule(QStringLiteral("jira"))};
}

FeedStart::Connection FeedWiring::connection() const
{
    // Connection and traffic use quickRule, so they run only while their page was fetched
    // recently.
    return {setting(&AppSettings::routerAddress, QString()), setting(&AppSettings::routerHTTPS, false),
            quickRule(QStringLiteral("connection"))};
}

FeedStart::Traffic FeedWiring::traffic() const
{
    return {setting(&AppSettings::trafficWindow, qint64(10)), quickRule(QStringLiteral("traffic"))};
}

FeedStart::Chess FeedWiring::chess() const
{
    return {setting(&AppSettings::chessUser, QString()), setting(&AppSettings::chessPuzzle, true),
            pageRule(QStringLiteral("chess"))};
}

FeedStart::Teams FeedWiring::teams() const
{
    return {setting(&AppSettings::teamsCalendars, QStringList()), setting(&AppSettings::teamsAllMeetings, true),
            setting(&AppSettings::teamsContacts, QList<TeamsContact>()), pageRule(QStringLiteral("teams"))};
}

FeedStart::Walk FeedWiring::walk() const
{
    return {walkConfig(), walkLocation(), pageRule(QStringLiteral("walk"))};
}

FeedStart::Books FeedWiring::books() const
{
    return {setting(&AppSettings::booksHide, false), pageRule(QStringLiteral("books"))};
}

FeedStart::Climate FeedWiring::climate() const
{
    return {pageRule(QStringLiteral("climate"))};
}

FeedStart::Seo FeedWiring::seo() const
{
    return {setting(&AppSettings::seoURL, QString()), pageRule(QStringLiteral("seo"))};
}

FeedStart::Strava FeedWiring::strava() const
{
    return {pageRule(QStringLiteral("strava"))};
}

FeedStart::Cask FeedWiring::cask() const
{
    // Cask uses caskRule instead of pageRule, so it keeps running when the hub is dormant.
    return {whiskystatsKey(), caskRule()};
}

FeedStart::Schiphol FeedWiring::schiphol() const
{
    // Two live rules on the "schiphol" and "home" pages, plus the usual page rule as its installed
    // test.
    return {liveRule(QStringLiteral("schiphol")), liveRule(QStringLiteral("home")), pageRule(QStringLiteral("schiphol"))};
}
