#include "hub/FeedWiring.h"

#include "HubBench.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTest>

namespace {

// Every setting and key a row's record gives, read through its callbacks now.
using RecordRead = std::function<QVariantList(HubBench &)>;

template<typename Record>
const Record &wiringRecord(HubBench &bench, const QString &page)
{
    return bench.template record<Record>(page);
}

QVariantList walkRead(const WalkConfig &c)
{
    return {c.dog, c.interval, c.length, c.from, c.to, c.weather, c.calendars, c.metric};
}

// The rows of the feed wiring, each read the same way with and without settings.
QMap<QString, RecordRead> wiringReads()
{
    using namespace FeedStart;
    return {
        {QStringLiteral("haven"), [](HubBench &b) { return QVariantList{wiringRecord<Haven>(b, QStringLiteral("haven")).key()}; }},
        {QStringLiteral("portfolio"), [](HubBench &b) {
             const auto &r = wiringRecord<Portfolio>(b, QStringLiteral("portfolio"));
             return QVariantList{r.currency(), r.minValue()};
         }},
        {QStringLiteral("actions"), [](HubBench &b) {
             const auto &r = wiringRecord<Actions>(b, QStringLiteral("actions"));
             return QVariantList{r.days(), r.forks()};
         }},
        {QStringLiteral("jira"), [](HubBench &b) {
             const auto &r = wiringRecord<Jira>(b, QStringLiteral("jira"));
             return QVariantList{r.site(), r.board(), r.onlyMine()};
         }},
        {QStringLiteral("connection"), [](HubBench &b) {
             const auto &r = wiringRecord<Connection>(b, QStringLiteral("connection"));
             return QVariantList{r.address(), r.https()};
         }},
        {QStringLiteral("traffic"), [](HubBench &b) { return QVariantList{wiringRecord<Traffic>(b, QStringLiteral("traffic")).window()}; }},
        {QStringLiteral("chess"), [](HubBench &b) {
             const auto &r = wiringRecord<Chess>(b, QStringLiteral("chess"));
             return QVariantList{r.user(), r.showPuzzle()};
         }},
        {QStringLiteral("teams"), [](HubBench &b) {
             const auto &r = wiringRecord<Teams>(b, QStringLiteral("teams"));
             return QVariantList{r.calendars(), r.allMeetings(), r.contacts().size()};
         }},
        {QStringLiteral("walk"), [](HubBench &b) { return walkRead(wiringRecord<Walk>(b, QStringLiteral("walk")).config()); }},
        {QStringLiteral("books"), [](HubBench &b) { return QVariantList{wiringRecord<Books>(b, QStringLiteral("books")).hide()}; }},
        {QStringLiteral("climate"), [](HubBench &) { return QVariantList{}; }},
        {QStringLiteral("seo"), [](HubBench &b) { return QVariantList{wiringRecord<Seo>(b, QStringLiteral("seo")).url()}; }},
        {QStringLiteral("strava"), [](HubBench &) { return QVariantList{}; }},
        {QStringLiteral("cask"), [](HubBench &b) { return QVariantList{wiringRecord<Cask>(b, QStringLiteral("cask")).key()}; }},
        {QStringLiteral("schiphol"), [](HubBench &) { return QVariantList{}; }},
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

class FeedWiringTest : public QObject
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
        bench.hub->setAisstreamKey(QStringLiteral("ais-key"));
        bench.hub->setWhiskystatsKey(QStringLiteral("w-key"));
        chooseEverything(*bench.settings);
        bench.hub->start(bench.settings.get());
        const RecordRead read = wiringReads().value(page);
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
        bench->hub->setAisstreamKey(QStringLiteral("ais-key"));
        bench->installed = {QStringLiteral("cask"), QStringLiteral("jira")};
        const FeedWiring wiring(bench->hub.get());
        const FeedStart::Haven haven = wiring.haven();
        const FeedStart::Portfolio portfolio = wiring.portfolio();
        QVERIFY(wiring.pageRule(QStringLiteral("jira"))());
        bench->hub.reset();
        QCOMPARE(haven.key(), QString());
        QCOMPARE(portfolio.currency(), QStringLiteral("EUR"));
        QVERIFY(!wiring.pageRule(QStringLiteral("jira"))());
        QVERIFY(!wiring.liveRule(QStringLiteral("home"))());
        QVERIFY(wiring.caskRule()()); // its app is installed: wanted whatever the hub's state
        bench->installed.clear();
        QVERIFY(!wiring.caskRule()());
        QVERIFY(!FeedWiring::walkConfigOf(nullptr).dog.size());
        QCOMPARE(FeedWiring::walkConfigOf(nullptr).length, 1800.0);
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
        bench.hub->start(bench.settings.get());
        if (!fetched.isEmpty())
            bench.hub->recordHit(fetched);
        bench.clock.advance(age);
        const FeedWiring wiring(bench.hub.get());
        const FeedStart::Wanted wanted = rule == QLatin1String("page")    ? wiring.pageRule(page)
                                         : rule == QLatin1String("quick") ? wiring.quickRule(page)
                                         : rule == QLatin1String("cask")  ? wiring.caskRule()
                                                                          : wiring.liveRule(page);
        QCOMPARE(wanted(), expected);
    }

    void feedsGetTheirRows()
    {
        HubBench bench;
        bench.installed = {QStringLiteral("schiphol")};
        bench.hub->start(bench.settings.get());
        bench.hub->recordHit(QStringLiteral("home"));
        // The Schiphol feed: open and home by the live rule, installed by the page rule.
        const auto &schiphol = bench.record<FeedStart::Schiphol>(QStringLiteral("schiphol"));
        QVERIFY(!schiphol.open());
        QVERIFY(schiphol.home());
        QVERIFY(schiphol.installed());
        // The walk's place: none without a way to resolve it.
        auto location = bench.record<FeedStart::Walk>(QStringLiteral("walk")).location;
        QVERIFY(!TestTask::finish(location()).value->has_value());
    }
};

QUILLMOR_TEST(FeedWiringTest)
#include "FeedWiringTest.moc"
