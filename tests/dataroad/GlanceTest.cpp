#include "DataRoadBench.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

DiveVezSession::AppInfo app(const QString &package, const QString &name, bool system = false, bool screensaver = false)
{
    DiveVezSession::AppInfo info;
    info.packageName = package;
    info.appName = name;
    info.systemApp = system;
    info.isScreensaver = screensaver;
    return info;
}
} // namespace

class GlanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row sets one source and expects the "apps" entry of its page (none: no entry).
    void entries_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("source"); // the page's dictionary or snapshot
        QTest::addColumn<QByteArray>("entry");

        QTest::newRow("claude just created") << "claude" << QByteArray(R"({"waiting":0,"active":0,"tokens":""})") << QByteArray();
        QTest::newRow("claude waiting") << "claude" << QByteArray(R"({"waiting":2,"active":3})")
                                        << QByteArray(R"({"badge":2,"line":"2 waiting","tone":"warn"})");
        QTest::newRow("claude working") << "claude" << QByteArray(R"({"waiting":0,"active":3})")
                                        << QByteArray(R"({"line":"3 working","tone":"live"})");
        QTest::newRow("claude tokens") << "claude" << QByteArray(R"({"tokens":"1.2M","tokensRaw":1200000})")
                                       << QByteArray(R"({"line":"1.2M today"})");
        QTest::newRow("claude tokens without a count") << "claude" << QByteArray(R"({"tokens":"1.2M","tokensRaw":0})") << QByteArray();
        QTest::newRow("claude waiting as text") << "claude" << QByteArray(R"({"waiting":"2"})") << QByteArray();

        QTest::newRow("calendar empty") << "calendar" << QByteArray(R"({"days":[]})") << QByteArray();
        QTest::newRow("calendar past only, authorized")
            << "calendar" << QByteArray(R"({"authorized":true,"days":[{"events":[{"title":"Standup","time":"09:00–09:15","past":true}]}]})")
            << QByteArray(R"({"line":"Nothing left today"})");
        QTest::newRow("calendar past only") << "calendar" << QByteArray(R"({"days":[{"events":[{"title":"Standup","past":true}]}]})")
                                            << QByteArray();
        QTest::newRow("calendar timed after all-day")
            << "calendar"
            << QByteArray(R"({"days":[{"events":[{"title":"Holiday","allDay":true},{"title":"Review","time":"14:00–15:00"}]}]})")
            << QByteArray(R"({"line":"14:00 Review"})");
        QTest::newRow("calendar all-day only") << "calendar" << QByteArray(R"({"days":[{"events":[{"title":"Holiday","allDay":true}]}]})")
                                               << QByteArray(R"({"line":"Holiday"})");
        QTest::newRow("calendar without a time") << "calendar" << QByteArray(R"({"days":[{"events":[{"title":"Call"}]}]})")
                                                 << QByteArray(R"({"line":" Call"})");
        QTest::newRow("calendar events not a list") << "calendar" << QByteArray(R"({"authorized":true,"days":[{"events":{}}]})")
                                                    << QByteArray();

        // Today is 2026-03-14 (the fake clock).
        QTest::newRow("tasks three, two due")
            << "tasks"
            << QByteArray(R"({"hasKey":true,"issues":[{"priority":1},{"priority":3,"due":"2026-03-13"},{"priority":2,"due":"2026-03-15"}]})")
            << QByteArray(R"({"badge":2,"line":"3 open"})");
        QTest::newRow("tasks due today") << "tasks" << QByteArray(R"({"hasKey":true,"issues":[{"priority":4,"due":"2026-03-14"}]})")
                                         << QByteArray(R"({"badge":1,"line":"1 open"})");
        QTest::newRow("tasks none") << "tasks" << QByteArray(R"({"hasKey":true,"issues":[]})") << QByteArray(R"({"line":"All done"})");
        QTest::newRow("tasks without key") << "tasks" << QByteArray(R"({"hasKey":false,"issues":[]})") << QByteArray();

        QTest::newRow("strava this week") << "strava" << QByteArray(R"({"weeks":[{"this":{"dist":"12.3 km"}}]})")
                                          << QByteArray(R"({"line":"12.3 km this week"})");
        QTest::newRow("strava connected, nothing") << "strava" << QByteArray(R"({"weeks":[],"connected":true})")
                                                   << QByteArray(R"({"line":"Nothing this week"})");
        QTest::newRow("strava no weeks") << "strava" << QByteArray(R"({"connected":true})") << QByteArray();

        QTest::newRow("cask tiny change") << "cask" << QByteArray(R"({"total":1234.4,"priced":3,"d30":0.0004})")
                                          << QByteArray(R"({"line":"€1,234","tone":""})");
        QTest::newRow("cask down") << "cask" << QByteArray(R"({"total":1234.5,"priced":3,"d30":-0.05})")
                                   << QByteArray(R"({"line":"€1,235 ▼5.0%","tone":"down"})");
        QTest::newRow("cask up") << "cask" << QByteArray(R"({"total":10.0,"priced":1,"d30":0.042})")
                                 << QByteArray(R"({"line":"€10 ▲4.2%","tone":"up"})");
        QTest::newRow("cask nothing priced") << "cask" << QByteArray(R"({"total":10.0,"priced":0})") << QByteArray();

        QTest::newRow("schiphol take-off only") << "schiphol" << QByteArray(R"({"landing":[],"takeoff":[{"rwy":"24"}]})")
                                                << QByteArray(R"({"line":"↑ 24"})");
        QTest::newRow("schiphol both") << "schiphol" << QByteArray(R"({"landing":[{"rwy":"18R"}],"takeoff":[{"rwy":"24"}]})")
                                       << QByteArray(R"({"line":"↓ 18R  ↑ 24"})");
        QTest::newRow("schiphol none") << "schiphol" << QByteArray(R"({"landing":[{"rwy":7}]})") << QByteArray();

        QTest::newRow("haven arriving") << "haven" << QByteArray(R"({"connected":true,"places":[{"nArriving":1},{"nArriving":2,"nAlongside":5}]})")
                                        << QByteArray(R"({"line":"3 arriving","tone":"live"})");
        QTest::newRow("haven alongside") << "haven" << QByteArray(R"({"connected":true,"places":[{"nAlongside":"4"},{"nAlongside":2}]})")
                                         << QByteArray(R"({"line":"2 alongside"})");
        QTest::newRow("haven not connected") << "haven" << QByteArray(R"({"connected":false,"places":[{"nArriving":1}]})") << QByteArray();
    }
    void entries()
    {
        FakeClock clock;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DataRoadBench bench;
        QFETCH(QString, page);
        QFETCH(QByteArray, source);
        const QJsonObject dictionary = parsed(source);
        if (page == QLatin1String("claude"))
            BarPagesTestAccess::setClaude(*bench.hub, dictionary);
        else if (page == QLatin1String("calendar"))
            BarPagesTestAccess::setCalendar(*bench.hub, dictionary);
        else if (page == QLatin1String("tasks"))
            BarPagesTestAccess::setLinear(*bench.hub, dictionary);
        else
            bench.feed(page).page = dictionary;
        QFETCH(QByteArray, entry);
        const QJsonObject apps = bench.hub->glance().value(QLatin1String("apps")).toObject();
        QCOMPARE(QJsonDocument(apps.value(page).toObject()).toJson(QJsonDocument::Compact), entry.isEmpty() ? QByteArray("{}") : entry);
        QCOMPARE(apps.contains(page), !entry.isEmpty());
        QLocale::setDefault(QLocale::c());
    }

    void moneyInTheUsersLocale()
    {
        DataRoadBench bench;
        bench.feed(QStringLiteral("cask")).page = parsed(R"({"total":1234.5,"priced":2})");
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        const QString dutch = bench.hub->glance()[QLatin1String("apps")][QLatin1String("cask")][QLatin1String("line")].toString();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(dutch, QLocale(QLocale::Dutch, QLocale::Netherlands).toCurrencyString(1234.5, QStringLiteral("€"), 0));
        QVERIFY2(dutch.contains(QStringLiteral("1.235")), qPrintable(dutch));
    }

    void weatherMusicAndFeedLines()
    {
        FakeClock clock;
        DataRoadBench bench;
        OpenMeteo::Now now;
        now.temperature = -2.5;
        now.sky = OpenMeteo::Sky::clear;
        BarPagesTestAccess::setHomeWeather(*bench.hub, now);
        AppleMusic::NowPlaying playing{true, QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"), true};
        BarPages::Road road = bench.hub->road();
        road.nowPlaying = [&] { return playing; };
        bench.hub->setRoad(road);
        bench.feed(QStringLiteral("jira")).line = Feed::HomeLine{QStringLiteral("4 open"), QStringLiteral("warn"), 9};
        bench.feed(QStringLiteral("walk")).line = Feed::HomeLine{QStringLiteral("Walked"), QString(), 2};
        bench.feed(QStringLiteral("teams")).line = Feed::HomeLine{QStringLiteral("Call at 3"), QStringLiteral("live"), 0};
        bench.feed(QStringLiteral("seo")).line = Feed::HomeLine{QStringLiteral("All up"), QStringLiteral("up"), 1};

        const QJsonObject glance = bench.hub->glance();
        const QJsonObject apps = glance.value(QLatin1String("apps")).toObject();
        QCOMPARE(apps["weather"].toObject(), (QJsonObject{{"line", OpenMeteo::Sky(OpenMeteo::Sky::clear).label()}, {"temp", "-3°"}}));
        QCOMPARE(apps["music"].toObject(), (QJsonObject{{"line", "Song"}, {"tone", "live"}}));
        QCOMPARE(apps["jira"].toObject(), (QJsonObject{{"line", "4 open"}, {"tone", "warn"}})); // no count for jira
        QCOMPARE(apps["walk"].toObject(), (QJsonObject{{"line", "Walked"}, {"tone", ""}, {"badge", 2}}));
        QCOMPARE(apps["seo"].toObject(), (QJsonObject{{"line", "All up"}}));
        QCOMPARE(apps["teams"].toObject(), (QJsonObject{{"line", "Call at 3"}, {"tone", "live"}}));
        QCOMPARE(glance.value(QLatin1String("at")).toInteger(), Timing::now().toSecsSinceEpoch());

        playing.isPlaying = false;
        now.temperature = 12.5;
        BarPagesTestAccess::setHomeWeather(*bench.hub, now);
        const QJsonObject later = bench.hub->glance().value(QLatin1String("apps")).toObject();
        QVERIFY(!later.contains(QLatin1String("music")));
        QCOMPARE(later["weather"]["temp"].toString(), QStringLiteral("13°"));
    }

    void aFeedNotBuiltHasNoEntry()
    {
        // No feed with a line: the walk's own feed would say it is time for a walk.
        DataRoadBench bench{QStringList{QStringLiteral("walk")}};
        const QJsonObject apps = bench.hub->glance().value(QLatin1String("apps")).toObject();
        QVERIFY2(apps.isEmpty(), QJsonDocument(apps).toJson().constData());
    }

    void homeOrder()
    {
        DataRoadBench bench;
        QStringList companions;
        for (const char *page : {"monitor", "claude", "crypto", "weather", "music", "calendar", "flights", "sky", "news", "verse",
                                    "tasks", "haven", "tide", "strava", "cask", "schiphol", "teletekst", "earth", "seo", "portfolio",
                                    "status", "actions", "jira", "climate", "books", "traffic", "connection", "chess", "teams", "walk"})
            companions.append(QStringLiteral("nl.tavelmoor.quillmor.") + QLatin1String(page));
        // Nothing known of the bar's apps: the companions alone.
        QCOMPARE(bench.hub->homeOrder(), companions);

        QList<DiveVezSession::AppInfo> apps{
            app(QStringLiteral("com.example.zed"), QStringLiteral("zed")),
            app(QStringLiteral("com.example.saver"), QStringLiteral("Saver"), false, true),
            app(QStringLiteral("com.example.settings"), QStringLiteral("Settings"), true),
            app(QStringLiteral("nl.tavelmoor.quillmor.extra"), QStringLiteral("Extra")),
            app(QStringLiteral("com.example.alpha2"), QStringLiteral("Alpha")),
            app(QStringLiteral("com.example.off"), QStringLiteral("Off")),
            app(QStringLiteral("com.example.Beta"), QStringLiteral("beta")),
            app(QStringLiteral("com.example.alpha1"), QStringLiteral("alpha")),
            app(QStringLiteral("com.example.clock"), QStringLiteral("Clock"), true),
        };
        BarPages::Road road = bench.hub->road();
        road.barApps = [&] { return apps; };
        road.turnedOffApps = [] { return QSet<QString>{QStringLiteral("com.example.off")}; };
        bench.hub->setRoad(road);
        const QStringList others{"com.example.alpha2", "com.example.alpha1", "com.example.Beta", "com.example.zed",
                                 "com.example.clock", "com.example.settings"};
        QCOMPARE(bench.hub->homeOrder(), companions + others);
        apps.clear();
        QCOMPARE(bench.hub->homeOrder(), companions);
    }
};

QUILLMOR_TEST(GlanceTest)
#include "GlanceTest.moc"
