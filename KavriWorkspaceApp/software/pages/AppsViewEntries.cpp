// The Apps page's model side: the entries, their order, the filter and search, the groups,
// the card switch, and per companion page its description, symbol and picture.
#include "software/pages/AppsView.h"

#include "design/SymbolIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimmedSearchText(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Code-point order: UTF-16 units alone would put characters beyond the first plane
// before U+E000…U+FFFF.
bool codePointsBefore(const QString &a, const QString &b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

} // namespace

QList<AppsView::Entry> AppsView::entries(const EntrySources &sources)
{
    QHash<QString, Entry> byPackage;
    for (const BarAppStore::StoreApp &app : sources.storeApps) {
        Entry entry;
        entry.package = app.package;
        entry.name = app.name;
        entry.version = app.versionName;
        entry.icon = app.iconURL;
        entry.store = app;
        byPackage.insert(app.package, entry);
    }
    for (const DiveVezSession::AppInfo &app : sources.barApps) {
        if (app.isScreensaver || app.packageName.startsWith(companionPrefix))
            continue;
        const auto earlier = byPackage.constFind(app.packageName);
        const std::optional<BarAppStore::StoreApp> store =
            earlier != byPackage.cend() ? earlier->store : std::optional<BarAppStore::StoreApp>();
        Entry entry;
        entry.package = app.packageName;
        entry.name = store ? store->name : app.appName;
        entry.version = app.versionName;
        if (store && store->iconURL) {
            entry.icon = store->iconURL;
        } else if (app.iconUrl) {
            const QUrl url(*app.iconUrl, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                entry.icon = url;
        }
        entry.store = store;
        entry.installed = app;
        entry.off = sources.turnedOffApps.contains(app.packageName);
        byPackage.insert(app.packageName, entry);
    }
    for (auto it = sources.unlistedBarApps.cbegin(); it != sources.unlistedBarApps.cend(); ++it) {
        if (byPackage.contains(it.key()))
            continue;
        Entry entry;
        entry.package = it.key();
        entry.name = it.value();
        entry.unlisted = true;
        byPackage.insert(it.key(), entry);
    }
    for (const QString &package : sources.turnedOffApps) {
        const auto earlier = byPackage.constFind(package);
        if (earlier != byPackage.cend() && earlier->installed)
            continue;
        Entry entry;
        entry.package = package;
        const std::optional<QString> remembered = sources.turnedOffName ? sources.turnedOffName(package) : std::nullopt;
        if (remembered)
            entry.name = *remembered;
        else if (earlier != byPackage.cend())
            entry.name = earlier->name;
        else
            entry.name = package;
        if (earlier != byPackage.cend()) {
            entry.icon = earlier->icon;
            entry.store = earlier->store;
        }
        entry.off = true;
        byPackage.insert(package, entry);
    }
    QList<Entry> list = byPackage.values();
    std::stable_sort(list.begin(), list.end(), &AppsView::comesBefore);
    return list;
}

bool AppsView::comesBefore(const Entry &a, const Entry &b)
{
    const bool aInstalled = a.installed.has_value();
    const bool bInstalled = b.installed.has_value();
    if (aInstalled != bInstalled)
        return aInstalled;
    return codePointsBefore(a.name.toLower(), b.name.toLower());
}

bool AppsView::matches(const QString &search, const QString &text)
{
    const QString trimmed = trimmedSearchText(search);
    return trimmed.isEmpty() || text.contains(trimmed, Qt::CaseInsensitive);
}

bool AppsView::updateAvailable(const Entry &entry, const QMap<QString, BarAppStore::StoreApp> &marketUpdates)
{
    return entry.installed && marketUpdates.contains(entry.package);
}

bool AppsView::passes(const Entry &entry, LibraryFilter filter, const QString &search,
                      const QMap<QString, BarAppStore::StoreApp> &marketUpdates)
{
    if (!matches(search, entry.name))
        return false;
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::onBar:
        return entry.installed || entry.unlisted;
    case LibraryFilter::updates:
        return updateAvailable(entry, marketUpdates);
    }
    return false;
}

bool AppsView::isBuiltIn(const Entry &entry)
{
    return entry.off || entry.unlisted || (entry.installed && entry.installed->systemApp);
}

bool AppsView::shown(const QString &page, LibraryFilter filter, const QString &search, const Companion &facts)
{
    const BarAppPage *row = BarAppPage::find(page);
    if (!matches(search, row ? row->label : page))
        return false;
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::onBar:
        return facts.version.has_value();
    case LibraryFilter::updates:
        return facts.needsUpdate;
    }
    return false;
}

std::optional<QStringList> AppsView::cardsWith(const QStringList &cards, const QString &id, bool on)
{
    if (on) {
        if (cards.contains(id))
            return std::nullopt;
        return cards + QStringList{id};
    }
    QStringList kept = cards;
    kept.removeAll(id);
    return kept; // saved even when nothing was removed
}

QString AppsView::blurb(const QString &page)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("monitor"), QStringLiteral("This computer, live: CPU history, memory, network up and down, disk and the clock.")},
        {QStringLiteral("claude"), QStringLiteral("Which terminal needs you: every Claude Code session of the last hour, the waiting ones pulsing orange, with the project name and what it last said.")},
        {QStringLiteral("crypto"), QStringLiteral("Your coins with today's chart — the same coins as the cube's Crypto cards.")},
        {QStringLiteral("weather"), QStringLiteral("The weather now plus three days, for your location.")},
        {QStringLiteral("music"), QStringLiteral("What Music is playing: album art, title, play/pause, next and previous.")},
        {QStringLiteral("calendar"), QStringLiteral("Today and the next two days from the calendars you pick.")},
        {QStringLiteral("flights"), QStringLiteral("Aircraft overhead on a small radar, with flight number, airline, route, altitude and speed (from an open ADS-B aircraft service and an aircraft route service; neither needs a key).")},
        {QStringLiteral("sky"), QStringLiteral("Today's sun arc with rise, set, noon, golden hour and twilight, and the moon in its phase with rise, set and the next full and new moon.")},
        {QStringLiteral("news"), QStringLiteral("Headlines from the source you pick, four at a time, rotating.")},
        {QStringLiteral("verse"), QStringLiteral("A Bible verse for the day (World English Bible), one per day of the year.")},
        {QStringLiteral("tasks"), QStringLiteral("Your open Linear issues: started work first, then by priority and due date.")},
        {QStringLiteral("tide"), QStringLiteral("Water levels at the Rijkswaterstaat gauges you choose: the level now in cm NAP and which way it goes, today's curve against the predicted tide, the next high and low water, and a small almanac with sun and moon.")},
        {QStringLiteral("strava"), QStringLiteral("Your own Strava activities: the latest with its route, this week against last week per sport, and the year so far. Powered by Strava.")},
        {QStringLiteral("schiphol"), QStringLiteral("Amsterdam Schiphol: which runways are in use for landing and take-off, the aircraft on and around them, the last 15 minutes' movements, and with a Schiphol API key the next arrivals and departures.")},
        {QStringLiteral("status"), QStringLiteral("Whether Microsoft 365, Azure, AWS, Google Cloud and Workspace, GitHub, Cloudflare, Slack and other services are up, from their official status pages. Tap a service for what is going on.")},
        {QStringLiteral("connection"), QStringLiteral("How your connection is doing, hop by hop from this computer over Wi-Fi and the router to your provider, the internet and the services you use, with a weather-style verdict on where a problem is. Reads an ASUS router (ZenWiFi) too.")},
        {QStringLiteral("teams"), QStringLiteral("Your next meetings with a countdown and a Join button, and speed-dial buttons for the people you call most. Joining and calling happen in Teams on this computer.")},
        {QStringLiteral("walk"), QStringLiteral("When the dog's next walk is due, fitted around your meetings and the rain: the best free moment today, whether it is dry, and Going now and Back home buttons that keep track of the walks.")},
        {QStringLiteral("chess"), QStringLiteral("Your Chess.com games and ratings: the board of each daily game with the last move, whose move it is and the time left, your recent results with accuracy, your rating per time control with its trend, and the puzzle of the day to solve on the bar.")},
        {QStringLiteral("traffic"), QStringLiteral("This computer's network traffic: the rate in and out, and which hosts, services and apps use the most, in the spirit of Sniffnet but without capturing packets.")},
        {QStringLiteral("books"), QStringLiteral("Your e-Boekhouden administration: the bank accounts, what debtors owe you and what you owe creditors, revenue per month against last year, and the profit so far this year.")},
        {QStringLiteral("climate"), QStringLiteral("Your heating and your Netatmo weather station: the temperature, humidity and CO₂ inside, the weather outside, what tado is doing, and taps to heat the house to 19–22 °C for a while or until the schedule takes over.")},
        {QStringLiteral("jira"), QStringLiteral("A Jira board on the bar: each column with its number of cards and the top cards, yours highlighted.")},
        {QStringLiteral("actions"), QStringLiteral("Your GitHub workflow runs from the last days, newest first: which passed, failed or are still running, on which branch and how long they took.")},
        {QStringLiteral("portfolio"), QStringLiteral("Your Kraken account at a glance: what it is worth, how it moved over a day, week, month or year, and per coin its price, value and change, with the market's 24-hour high and low, VWAP, volume and spread.")},
        {QStringLiteral("seo"), QStringLiteral("Your website's health and search traffic: Google's Lighthouse scores and Core Web Vitals, a check of the page itself, and from Search Console the clicks, impressions, position and top search terms.")},
        {QStringLiteral("earth"), QStringLiteral("The whole planet, live: a turning globe and a world map with the aircraft in the air, the satellites overhead, the earthquakes of the last day and where it is night.")},
        {QStringLiteral("teletekst"), QStringLiteral("NOS Teletekst as it looks on television: the news index and its stories, sport and the weather map, in the teletext colours and blocks, two columns at a time, turning by itself.")},
        {QStringLiteral("haven"), QStringLiteral("Ships at the ports and terminals you choose, live from AIS: what lies alongside and what is on its way in, with a rough arrival time. Tap a place for its approach.")},
        {QStringLiteral("cask"), QStringLiteral("Your whisky collection at auction prices (Whiskystats): what it is worth, against what you paid and a month ago, with each bottle's trend. Tap a bottle for its auctions.")},
    };
    return table.value(page);
}

QString AppsView::barAppIcon(const QString &page)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("claude"), u"sparkles"_symbol},
        {QStringLiteral("crypto"), u"bitcoinsign.circle"_symbol},
        {QStringLiteral("weather"), u"cloud.sun"_symbol},
        {QStringLiteral("music"), u"music.note"_symbol},
        {QStringLiteral("calendar"), u"calendar"_symbol},
        {QStringLiteral("flights"), u"airplane"_symbol},
        {QStringLiteral("sky"), u"moon.stars"_symbol},
        {QStringLiteral("news"), u"newspaper"_symbol},
        {QStringLiteral("verse"), u"book.closed"_symbol},
        {QStringLiteral("tasks"), u"checklist"_symbol},
        {QStringLiteral("haven"), u"ferry"_symbol},
        {QStringLiteral("tide"), u"water.waves"_symbol},
        {QStringLiteral("strava"), u"figure.run"_symbol},
        {QStringLiteral("cask"), u"chart.line.uptrend.xyaxis"_symbol},
        {QStringLiteral("status"), u"exclamationmark.icloud"_symbol},
        {QStringLiteral("schiphol"), u"airplane.departure"_symbol},
        {QStringLiteral("teletekst"), u"tv"_symbol},
        {QStringLiteral("earth"), u"globe.europe.africa"_symbol},
        {QStringLiteral("seo"), u"chart.line.uptrend.xyaxis"_symbol},
        {QStringLiteral("portfolio"), u"chart.pie"_symbol},
        {QStringLiteral("actions"), u"gearshape.2"_symbol},
        {QStringLiteral("jira"), u"rectangle.split.3x1"_symbol},
        {QStringLiteral("climate"), u"thermometer.sun"_symbol},
        {QStringLiteral("books"), u"book.closed"_symbol},
        {QStringLiteral("traffic"), u"arrow.up.arrow.down.circle"_symbol},
        {QStringLiteral("connection"), u"cloud.sun"_symbol},
        {QStringLiteral("chess"), u"checkerboard.rectangle"_symbol},
        {QStringLiteral("teams"), u"video.bubble"_symbol},
        {QStringLiteral("walk"), u"pawprint"_symbol},
    };
    return table.value(page, u"waveform.path.ecg"_symbol);
}

QString AppsView::bundledIconFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmor/bar-app-icons"));
}

std::optional<QUrl> AppsView::bundledIcon(const QString &name, const QString &folder)
{
    // Page ids only: nothing that could step out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString path = (folder.isEmpty() ? bundledIconFolder() : folder) + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}
