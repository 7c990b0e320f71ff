#include "feeds/FeedContext.h"

#include "HubBench.h"
#include "feeds/actions/ActionsPage.h"
#include "feeds/books/BooksPage.h"
#include "feeds/cask/CaskPage.h"
#include "feeds/chess/ChessPage.h"
#include "feeds/connection/ConnectionPage.h"
#include "feeds/haven/HavenPage.h"
#include "feeds/jira/JiraPage.h"
#include "feeds/portfolio/PortfolioPage.h"
#include "feeds/schiphol/SchipholPage.h"
#include "feeds/seo/SeoPage.h"
#include "feeds/teams/TeamsPage.h"
#include "feeds/traffic/TrafficPage.h"
#include "feeds/walk/WalkPage.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Every setting and key a page's feed reads through its context, read now.
using ContextRead = std::function<QVariantList(const FeedContext &)>;

QVariantList walkRead(const WalkPage::Config &c)
{
    return {c.dog, c.interval, c.length, c.from, c.to, c.weather, c.calendars, c.metric};
}

// What each page's feed reads, the same way with and without settings.
QMap<QString, ContextRead> contextReads()
{
    return {
        {QStringLiteral("haven"), [](const FeedContext &c) { return QVariantList{HavenPage::key(c)}; }},
        {QStringLiteral("portfolio"), [](const FeedContext &c) {
             const auto r = PortfolioPage::settingsOf(c);
             return QVariantList{r.currency, r.minValue};
         }},
        {QStringLiteral("actions"), [](const FeedContext &c) {
             const auto r = ActionsPage::settingsOf(c);
             return QVariantList{r.days, r.forks};
         }},
        {QStringLiteral("jira"), [](const FeedContext &c) {
             const auto r = JiraPage::settingsOf(c);
             return QVariantList{r.site, r.board, r.onlyMine};
         }},
        {QStringLiteral("connection"), [](const FeedContext &c) {
             const auto r = ConnectionPage::settingsOf(c);
             return QVariantList{r.address, r.https};
         }},
        {QStringLiteral("traffic"), [](const FeedContext &c) { return QVariantList{TrafficPage::settingsOf(c).window}; }},
        {QStringLiteral("chess"), [](const FeedContext &c) {
             const auto r = ChessPage::settingsOf(c);
             return QVariantList{r.user, r.showPuzzle};
         }},
        {QStringLiteral("teams"), [](const FeedContext &c) {
             const auto r = TeamsPage::settingsOf(c);
             return QVariantList{r.calendars, r.allMeetings, r.contacts.size()};
         }},
        {QStringLiteral("walk"), [](const FeedContext &c) { return walkRead(WalkPage::configOf(c)); }},
        {QStringLiteral("books"), [](const FeedContext &c) { return QVariantList{BooksPage::settingsOf(c).hide}; }},
        {QStringLiteral("climate"), [](const FeedContext &) { return QVariantList{}; }},
        {QStringLiteral("seo"), [](const FeedContext &c) { return QVariantList{SeoPage::url(c)}; }},
        {QStringLiteral("strava"), [](const FeedContext &) { return QVariantList{}; }},
        {QStringLiteral("cask"), [](const FeedContext &c) { return QVariantList{CaskPage::key(c)}; }},
        {QStringLiteral("schiphol"), [](const FeedContext &) { return QVariantList{}; }},
    };
}

void chooseEverything(AppSettings &s)
{
    s.setPortfolioCurrency(QStringLiteral("USD"));
    s.setPortfolioMinValue(25.5);
    s.setActionsDays(14);
    s.setActionsForks(true);
    s.setJiraSite(QStringLiteral("team.example"));
    s.setJiraBoard(42);
    s.setJiraOnlyMine(true);
    s.setRouterAddress(QStringLiteral("127.0.0.1"));
    s.setRouterHTTPS(true);
    s.setTrafficWindow(60);
    s.setChessUser(QStringLiteral("magnus"));
    s.setChessPuzzle(false);
    s.setTeamsCalendars({QStringLiteral("cal-a")});
    s.setTeamsAllMeetings(false);
    TeamsContact contact;
    contact.name = QStringLiteral("Ada");
    s.setTeamsContacts({contact});
    s.setWalkDog(QStringLiteral("Rex"));
    s.setWalkHours(2.5);
    s.setWalkMinutes(45);
    s.setWalkFrom(8);
    s.setWalkTo(21);
    s.setWalkWeather(false);
    s.setWalkCalendars({QStringLiteral("cal-b")});
    s.setUnits(AppSettings::Units::imperial);
    s.setBooksHide(true);
    s.setSeoURL(QStringLiteral("http://127.0.0.1/"));
}

} // namespace

class FeedContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariantList>("chosen");
        QTest::addColumn<QVariantList>("defaults");
        const QVariantList none;
        QTest::newRow("haven") << "haven" << QVariantList{QStringLiteral("ais-key")} << QVariantList{QStringLiteral("ais-key")};
        QTest::newRow("portfolio") << "portfolio" << QVariantList{QStringLiteral("USD"), 25.5} << QVariantList{QStringLiteral("EUR"), 10.0};
        QTest::newRow("actions") << "actions" << QVariantList{qint64(14), true} << QVariantList{qint64(7), false};
        QTest::newRow("jira") << "jira" << QVariantList{QStringLiteral("team.example"), qint64(42), true}
                              << QVariantList{QString(), qint64(0), false};
        QTest::newRow("connection") << "connection" << QVariantList{QStringLiteral("127.0.0.1"), true} << QVariantList{QString(), false};
        QTest::newRow("traffic") << "traffic" << QVariantList{qint64(60)} << QVariantList{qint64(10)};
        QTest::newRow("chess") << "chess" << QVariantList{QStringLiteral("magnus"), false} << QVariantList{QString(), true};
        QTest::newRow("teams") << "teams" << QVariantList{QStringList{QStringLiteral("cal-a")}, false, qsizetype(1)}
                               << QVariantList{QStringList(), true, qsizetype(0)};
        // 2.5 h → 9000 s, 45 min → 2700 s, imperial → not metric.
        QTest::newRow("walk") << "walk"
                              << QVariantList{QStringLiteral("Rex"), 9000.0, 2700.0, qint64(8), qint64(21), false,
                                              QStringList{QStringLiteral("cal-b")}, false}
                              << QVariantList{QString(), 14400.0, 1800.0, qint64(7), qint64(22), true, QStringList(), true};
        QTest::newRow("books") << "books" << QVariantList{true} << QVariantList{false};
        QTest::newRow("climate") << "climate" << none << none;
        QTest::newRow("seo") << "seo" << QVariantList{QStringLiteral("http://127.0.0.1/")} << QVariantList{QString()};
        QTest::newRow("strava") << "strava" << none << none;
        QTest::newRow("cask") << "cask" << QVariantList{QStringLiteral("w-key")} << QVariantList{QStringLiteral("w-key")};
        QTest::newRow("schiphol") << "schiphol" << none << none;
    }
    void rows()
    {
        QFETCH(QString, page);
        QFETCH(QVariantList, chosen);
        QFETCH(QVariantList, defaults);
        HubBench bench;
        bench.hub->setSecret(QStringLiteral("aisstream"), QStringLiteral("ais-key"));
        bench.hub->setSecret(QStringLiteral("whiskystats"), QStringLiteral("w-key"));
        chooseEverything(*bench.settings);
        bench.hub->start();
        const ContextRead reads = contextReads().value(page);
        const FeedContext &context = bench.stub(page).context;
        QCOMPARE(context.pageId, page);
        const auto read = [&](HubBench &) { return reads(context); };
        QCOMPARE(read(bench), chosen);
        // A change reaches the feed at its next read, nothing restarted.
        if (page == QLatin1String("walk")) {
            bench.settings->setWalkMinutes(60);
            QCOMPARE(read(bench).at(2).toDouble(), 3600.0);
            bench.settings->setWalkMinutes(45);
        }
        QCOMPARE(bench.stub(page).starts, 1);
        // The settings gone: every callback gives its default; the keys stay the hub's.
        bench.settings.reset();
        QCOMPARE(read(bench), defaults);
    }

    void theHubGone()
    {
        auto bench = std::make_unique<HubBench>();
        bench->hub->setSecret(QStringLiteral("aisstream"), QStringLiteral("ais-key"));
        bench->installed = {QStringLiteral("cask"), QStringLiteral("jira")};
        const FeedContext haven = bench->stub(QStringLiteral("haven")).context;
        const FeedContext portfolio = bench->stub(QStringLiteral("portfolio")).context;
        const FeedContext jira = bench->stub(QStringLiteral("jira")).context;
        const FeedContext cask = bench->stub(QStringLiteral("cask")).context;
        const FeedContext home = bench->hub->feedContext(QStringLiteral("home"));
        QVERIFY(jira.pageWanted());
        bench->hub.reset();
        QCOMPARE(HavenPage::key(haven), QString());
        QCOMPARE(PortfolioPage::settingsOf(portfolio).currency, QStringLiteral("EUR"));
        QVERIFY(!haven.settings());
        QVERIFY(!jira.pageWanted());
        QVERIFY(!home.liveWanted());
        QVERIFY(!haven.homeWanted());
        QVERIFY(!haven.secondsSinceHit(QStringLiteral("home")));
        QVERIFY(cask.installedOrWanted()); // its app is installed: wanted whatever the hub's state
        bench->installed.clear();
        QVERIFY(!cask.installedOrWanted());
        QVERIFY(!WalkPage::configOf(nullptr).dog.size());
        QCOMPARE(WalkPage::configOf(nullptr).length, 1800.0);
        // Setting a secret reaches nothing.
        haven.setSecret(QStringLiteral("aisstream"), QStringLiteral("late"));
    }

    // A secret stored through a context is the hub's, kept in the store under its name.
    void secretsByName()
    {
        HubBench bench;
        const FeedContext &haven = bench.stub(QStringLiteral("haven")).context;
        QSignalSpy changes(bench.hub.get(), &BarPages::secretChanged);
        haven.setSecret(QStringLiteral("aisstream"), QStringLiteral("k1"));
        QCOMPARE(bench.hub->secret(QStringLiteral("aisstream")), QStringLiteral("k1"));
        QCOMPARE(HavenPage::key(haven), QStringLiteral("k1"));
        QCOMPARE(changes.count(), 1);
        haven.setSecret(QStringLiteral("aisstream"), QStringLiteral("k1"));
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(bench.store.loadSecret(QStringLiteral("aisstream")), std::optional<QString>(QStringLiteral("k1")));
        // A new hub over the same store reads it back.
        BarPages again(bench.context);
        QCOMPARE(again.secret(QStringLiteral("aisstream")), QStringLiteral("k1"));
    }

    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("fetched");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("screenOff");
        QTest::addColumn<bool>("expected");
        // The page rule: an installed app or a fetch under 600 s, never while dormant.
        QTest::newRow("page: installed, never fetched") << "page" << "actions" << true << "" << 0.0 << false << true;
        QTest::newRow("page: installed, dormant") << "page" << "haven" << true << "" << 0.0 << true << false;
        QTest::newRow("page: fetched 599 s") << "page" << "chess" << false << "chess" << 599.0 << false << true;
        QTest::newRow("page: fetched 600 s") << "page" << "chess" << false << "chess" << 600.0 << false << false;
        QTest::newRow("page: home does not count") << "page" << "claude" << false << "home" << 1.0 << false << false;
        QTest::newRow("page: fetched 599 s, dormant") << "page" << "chess" << false << "chess" << 599.0 << true << false;
        // The quick rule: a fetch under 120 s; an installed app does not count.
        QTest::newRow("quick: installed") << "quick" << "connection" << true << "" << 0.0 << false << false;
        QTest::newRow("quick: fetched 119 s") << "quick" << "connection" << true << "connection" << 119.0 << false << true;
        QTest::newRow("quick: fetched 120 s") << "quick" << "traffic" << false << "traffic" << 120.0 << false << false;
        // The cask rule: an installed app whatever the hub's state, else a fetch under 600 s.
        QTest::newRow("cask: installed, dormant") << "cask" << "cask" << true << "" << 0.0 << true << true;
        QTest::newRow("cask: fetched 599 s, dormant") << "cask" << "cask" << false << "cask" << 599.0 << true << true;
        QTest::newRow("cask: fetched 600 s") << "cask" << "cask" << false << "cask" << 600.0 << false << false;
        // The live rule: a fetch under 120 s, dormancy and apps aside.
        QTest::newRow("live: home 119 s") << "live" << "home" << false << "home" << 119.0 << true << true;
        QTest::newRow("live: home 120 s") << "live" << "home" << false << "home" << 120.0 << false << false;
        QTest::newRow("live: installed") << "live" << "schiphol" << true << "" << 0.0 << false << false;
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, page);
        QFETCH(bool, installed);
        QFETCH(QString, fetched);
        QFETCH(double, age);
        QFETCH(bool, screenOff);
        QFETCH(bool, expected);
        HubBench bench;
        if (installed)
            bench.installed.insert(page);
        bench.screenOn = !screenOff;
        bench.hub->start();
        if (!fetched.isEmpty())
            bench.hub->recordHit(fetched);
        bench.clock.advance(age);
        const FeedContext context = bench.hub->feedContext(page);
        const std::function<bool()> wanted = rule == QLatin1String("page")    ? context.pageWanted
                                             : rule == QLatin1String("quick") ? context.quickWanted
                                             : rule == QLatin1String("cask")  ? context.installedOrWanted
                                                                              : context.liveWanted;
        QCOMPARE(wanted(), expected);
    }

    void feedsGetTheirRules()
    {
        HubBench bench;
        bench.installed = {QStringLiteral("schiphol")};
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("home"));
        // The Schiphol feed: open and home by the live rule, installed by the page rule.
        const FeedContext &schiphol = bench.stub(QStringLiteral("schiphol")).context;
        QVERIFY(!SchipholPage::open(schiphol));
        QVERIFY(SchipholPage::homeOpen(schiphol));
        QVERIFY(schiphol.pageWanted());
        QVERIFY(schiphol.homeWanted());
        // The walk's place: none without a way to resolve it.
        const FeedContext &walk = bench.stub(QStringLiteral("walk")).context;
        QVERIFY(!TestTask::finish(walk.place()).value->has_value());
        QVERIFY(!TestTask::finish(walk.weatherNow()).value->has_value());
        // The hub's hits wake the feeds that wait on them.
        QCOMPARE(walk.hits.data(), &bench.hub->hits());
    }
};

QUILLMOR_TEST(FeedContextTest)
#include "FeedContextTest.moc"
