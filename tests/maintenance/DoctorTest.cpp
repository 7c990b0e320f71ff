// The diagnosis: its items, its run over the bar's and the modules' states, and its repairs.
#include "maintenance/DoctorScene.h"

#include "cube/CubeArea.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorRows.h"
#include "protocol/Proto.h"
#include "protocol/UploadDiag.h"
#include "publishing/PagePublisher.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QSysInfo>
#include <QTest>

using DoctorSetup = std::function<void(DoctorScene &)>;
Q_DECLARE_METATYPE(DoctorSetup)
Q_DECLARE_METATYPE(DoctorScene::Pairing)

namespace {
using Pages = QList<std::pair<QString, QString>>;
const Pages standardAndQuillmor{{QStringLiteral("default"), QStringLiteral("Standard")},
                                {QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")}};

void connectedLink(DoctorScene &scene) { AppModelTestAccess::setLink(scene.model(), DiveVezLink::State::connected()); }

QDateTime secondsAgo(qint64 seconds) { return Timing::now().addMSecs(-seconds * 1000 - 400); }

void cubeAttached(DoctorScene &scene)
{
    scene.attach({DoctorScene::module(QStringLiteral("VIVO_CUBE"), QString::fromLatin1(DoctorScene::cubeSerial))});
}

void setCubeWiFi(DoctorScene &scene, const std::optional<QString> &ssid, std::optional<qint64> state)
{
    CubeArea::ModuleWiFiMap map;
    if (ssid)
        map.insert(QString::fromLatin1(DoctorScene::cubeSerial), DiveVezSession::ModuleWiFi{*ssid, QStringLiteral("secretpw")});
    CubeAreaTestAccess::storeVivoWiFi(scene.model().cube(), map);
    CubeAreaTestAccess::setVivoWiFiState(scene.model().cube(), state);
}
} // namespace

class DoctorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // short times as "09:05"
    }
    void cleanup()
    {
        m_clock.reset();
        QLocale::setDefault(QLocale::c());
    }

    void stateRawValues_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("label");
        QTest::newRow("fail") << 0 << true << "FAIL";
        QTest::newRow("warn") << 1 << true << "WARN";
        QTest::newRow("info") << 2 << true << "info";
        QTest::newRow("ok: two spaces") << 3 << true << "OK  ";
        QTest::newRow("4") << 4 << false << "";
        QTest::newRow("-1") << -1 << false << "";
        QTest::newRow("large") << 1000 << false << "";
    }
    void stateRawValues()
    {
        QFETCH(int, raw);
        QFETCH(bool, valid);
        QFETCH(QString, label);
        const std::optional<DoctorItem::State> state = DoctorItem::fromRawValue(raw);
        QCOMPARE(state.has_value(), valid);
        if (state) {
            QCOMPARE(DoctorItem::rawValue(*state), raw);
            QCOMPARE(DoctorItem::reportLabel(*state), label);
            QCOMPARE(DoctorItem::reportLabel(*state).size(), 4);
        }
    }

    void sortIsByStateAndStable()
    {
        using S = DoctorItem::State;
        QList<DoctorItem> items;
        const QList<std::pair<S, QString>> made{{S::ok, "a"}, {S::info, "b"}, {S::fail, "c"}, {S::warn, "d"},
                                                {S::ok, "e"}, {S::fail, "f"}, {S::info, "g"}};
        for (const auto &[state, name] : made)
            items << DoctorItem::make(QStringLiteral("G"), name, state, QString());
        QStringList order;
        for (const DoctorItem &item : Doctor::sorted(items))
            order << item.name;
        QCOMPARE(order, (QStringList{"c", "f", "d", "b", "g", "a", "e"}));
        QVERIFY(S::fail < S::warn && S::warn < S::info && S::info < S::ok);
    }

    void actionsCompareByTitle()
    {
        int runs = 0;
        const DoctorAction a{QStringLiteral("Reconnect"), [&runs] { ++runs; }};
        const DoctorAction b{QStringLiteral("Reconnect"), [] {}};
        QCOMPARE(a, b);
        QVERIFY(!(a == DoctorAction{QStringLiteral("Refresh"), {}}));
        // Every line has an identity of its own, so two equal findings differ only there.
        const DoctorItem first = DoctorItem::make("G", "N", DoctorItem::State::ok, "d", a);
        const DoctorItem second = DoctorItem::make("G", "N", DoctorItem::State::ok, "d", b);
        QVERIFY(first.id != second.id);
        QVERIFY(first.sameFinding(second));
    }

    void scenarios_data()
    {
        QTest::addColumn<DoctorScene::Pairing>("pairing");
        QTest::addColumn<DoctorSetup>("setup");
        QTest::addColumn<QString>("group"); // empty: every line
        QTest::addColumn<QStringList>("expected");
        using P = DoctorScene::Pairing;
        const DoctorSetup none = [](DoctorScene &) {};
        const QString notConnectedOff = QStringLiteral(
            "DiveVez|Not connected|warn|The link is off. The bar's cards from this computer and the DaziRov volume won't update.|Reconnect");
        const QString pagesFailed = QStringLiteral("DiveVez|Pages|fail|The bar did not answer when asked for its pages.|");

        QTest::newRow("no bar") << P::none << none << QString()
                                << QStringList{"DiveVez|No DiveVez|fail|Nothing is paired yet.|Find DiveVez"};
        QTest::newRow("no token") << P::noToken << none << QString()
                                  << QStringList{"DiveVez|Not paired|fail|This computer has no key for Desk bar any more.|Find DiveVez"};
        QTest::newRow("accepted, answering, showing the Quillmor page")
            << P::token
            << DoctorSetup([](DoctorScene &s) {
                   connectedLink(s);
                   AppModelTestAccess::setPushes(s.model(), 3, secondsAgo(12), std::nullopt);
                   s.setPages(standardAndQuillmor);
                   s.model().publisher().setCurrentPageId(QStringLiteral("quillmor.page"));
               })
            << "DiveVez"
            << QStringList{"DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Answering the bar|ok|3 requests answered · last 12 s ago|",
                           "DiveVez|Pages|ok|Standard, Quillmor · showing Quillmor (as set by Quillmor)|"};
        QTest::newRow("certificate changed")
            << P::otherPin << none << "DiveVez"
            << QStringList{"DiveVez|Certificate changed|fail|The bar presents a different certificate than when you paired. "
                           "If you reset or replaced it, pair again.|Forget & pair again",
                           pagesFailed, notConnectedOff};
        QTest::newRow("unreachable") << P::closedPort << none << "DiveVez"
                                     << QStringList{"DiveVez|Not reachable|fail|No answer from 127.0.0.1. Is the bar on and on the same Wi-Fi?|Refresh",
                                                    pagesFailed, notConnectedOff};
        QTest::newRow("connected, nothing asked yet")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   connectedLink(s);
                   s.setPages(standardAndQuillmor);
               })
            << "DiveVez"
            << QStringList{"DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Answering the bar|ok|0 requests answered · none yet (the bar only asks while a page with this "
                           "computer's cards is on screen)|",
                           "DiveVez|Pages|ok|Standard, Quillmor|"};
        QTest::newRow("connecting, unknown current page")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   AppModelTestAccess::setLink(s.model(), DiveVezLink::State::connecting());
                   s.setPages(standardAndQuillmor);
                   s.model().publisher().setCurrentPageId(QStringLiteral("gone.page"));
               })
            << "DiveVez"
            << QStringList{"DiveVez|Not connected|warn|Still connecting. The bar's cards from this computer and the DaziRov volume won't update.|Reconnect",
                           "DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Pages|ok|Standard, Quillmor · showing gone.page (as set by Quillmor)|"};
        QTest::newRow("reconnecting: the reason cut to 40 characters")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   AppModelTestAccess::setLink(s.model(), DiveVezLink::State::reconnecting(QStringLiteral("0123456789012345678901234567890123456789X")));
                   s.setPages(standardAndQuillmor);
               })
            << "DiveVez"
            << QStringList{"DiveVez|Not connected|warn|Reconnecting (0123456789012345678901234567890123456789). The bar's cards "
                           "from this computer and the DaziRov volume won't update.|Reconnect",
                           "DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Pages|ok|Standard, Quillmor|"};
        QTest::newRow("Quillmor page gone after a publish, foreign pages")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   connectedLink(s);
                   s.settings().setQuillmorPagePublished(true);
                   s.setPages(Pages{{"default", "Standard"}, {"vendor.1", "Clock"}, {"vendor.2", "Stocks"}});
               })
            << "DiveVez"
            << QStringList{"DiveVez|Quillmor page missing|warn|The bar has: Standard, Clock, Stocks. Did the official app deploy since?|Publish",
                           "DiveVez|Pages from the official app|info|Clock, Stocks — these would be removed by a publish.|",
                           "DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Answering the bar|ok|0 requests answered · none yet (the bar only asks while a page with this "
                           "computer's cards is on screen)|"};
        QTest::newRow("no pages, never published; weather card without a key")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   connectedLink(s);
                   s.setPages(Pages{});
                   s.settings().setCoreCards({"TIME", "WEATHER"});
               })
            << "DiveVez"
            << QStringList{"DiveVez|Weather card key|warn|The bar's own weather card shows “--” without an AccuWeather key.|Add key",
                           "DiveVez|Pages|info| · the Quillmor page has not been published yet|Publish",
                           "DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Answering the bar|ok|0 requests answered · none yet (the bar only asks while a page with this "
                           "computer's cards is on screen)|"};
        QTest::newRow("weather card with a key")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   connectedLink(s);
                   s.setPages(standardAndQuillmor);
                   s.settings().setCoreCards({"WEATHER"});
                   s.settings().setAccuWeatherKey(QStringLiteral("abc123"));
               })
            << "DiveVez"
            << QStringList{"DiveVez|Connected|ok|Desk bar at 127.0.0.1 accepts this computer.|",
                           "DiveVez|Answering the bar|ok|0 requests answered · none yet (the bar only asks while a page with this "
                           "computer's cards is on screen)|",
                           "DiveVez|Pages|ok|Standard, Quillmor|",
                           "DiveVez|Weather card key|ok|AccuWeather key stored (paid after the trial).|"};

        // The picture cube.
        QTest::newRow("cube: none attached") << P::token << none << "DezeRude"
                                             << QStringList{"DezeRude|No DezeRude|info|Not in the module list.|Find modules"};
        QTest::newRow("cube: all well")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   cubeAttached(s);
                   setCubeWiFi(s, QStringLiteral("HomeNet"), 1);
                   s.model().cube().setVivoScreenOn(true);
                   s.model().cube().setVivoLayerShowing(2);
                   s.model().cube().setVivoLayerNames({"Weather", "Date"});
                   s.model().cube().setLastCubeSentAt(QDateTime(QDate(2026, 3, 14), QTime(9, 5)));
                   UploadDiag::shared().setLast(QStringLiteral("accepted 2 layers"));
                   s.settings().setVivoSwitchMode(AppSettings::SwitchMode::stay);
                   s.bar.setPropertyValue(QString::fromLatin1(DoctorScene::cubeSerial), 256, 3, 3725);
               })
            << "DezeRude"
            << QStringList{"DezeRude|Cards|info|Weather · stays on one card|", "DezeRude|Up for|info|1 h 2 min|",
                           "DezeRude|Wi-Fi|ok|Connected to “HomeNet”.|", "DezeRude|Screen|ok|On|",
                           "DezeRude|Showing|ok|Card 2 of 2: Date|",
                           "DezeRude|Last upload|ok|Accepted 09:05 — the cube applies it about 10 s later.|"};
        QTest::newRow("cube: on the hotspot, off, black, undelivered, nothing chosen")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   cubeAttached(s);
                   setCubeWiFi(s, QStringLiteral("AndroidAP_1234"), 2);
                   s.model().cube().setVivoScreenOn(false);
                   s.model().cube().setVivoLayerShowing(0);
                   s.model().cube().setVivoLayerNames({"Weather", "Date", "Coin"});
                   UploadDiag::shared().setLast(QStringLiteral("accepted"));
                   s.settings().setVivoThemes({});
               })
            << "DezeRude"
            << QStringList{"DezeRude|Wi-Fi|fail|Set to the DiveVez's hotspot (AndroidAP_1234) but not connected. New cards cannot "
                           "reach the cube until it is connected; sending the same Wi-Fi again usually completes the join.|Set cube Wi-Fi…",
                           "DezeRude|Screen|fail|Off — it stays off until you turn it on.|Turn on",
                           "DezeRude|Showing|fail|Card 0, which is not in the last package (3 cards) — the cube shows black.|Fix black screen",
                           "DezeRude|Last upload|fail|The bar accepted it, but the cube is not on Wi-Fi, so it never downloaded it. "
                           "The glass still shows the previous cards.|Set cube Wi-Fi…",
                           "DezeRude|Cards|warn|No cards picked yet.|", "DezeRude|Up for|info|unknown|"};
        QTest::newRow("cube: configured but not read, nothing sent, refused upload, timed")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   cubeAttached(s);
                   setCubeWiFi(s, QStringLiteral("HomeNet"), std::nullopt);
                   s.model().cube().setVivoLayerShowing(3);
                   CubeAreaTestAccess::setThemeRunning(s.model().cube(), true);
                   UploadDiag::shared().setLast(QStringLiteral("busy"));
                   s.bar.setPropertyValue(QString::fromLatin1(DoctorScene::cubeSerial), 256, 3, -5);
               })
            << "DezeRude"
            << QStringList{"DezeRude|Wi-Fi|fail|Set to “HomeNet” but not read yet. New cards cannot reach the cube until it is "
                           "connected; sending the same Wi-Fi again usually completes the join.|Set cube Wi-Fi…",
                           "DezeRude|Last upload|fail|busy|Send again",
                           "DezeRude|Screen|warn|Could not read the screen state.|",
                           "DezeRude|Showing|info|Card 3 — nothing was sent from this computer in this session, so Quillmor cannot "
                           "tell which picture that is.|",
                           "DezeRude|Cards|info|Weather · switching every 30 s|", "DezeRude|Up for|info|unknown|"};
        QTest::newRow("cube: silent")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   cubeAttached(s);
                   s.bar.setPropertyValue(QString::fromLatin1(DoctorScene::cubeSerial), 256, 3, 59);
               })
            << "DezeRude"
            << QStringList{"DezeRude|Wi-Fi|fail|The cube did not answer. Is it attached?|Find modules",
                           "DezeRude|Screen|warn|Could not read the screen state.|",
                           "DezeRude|Showing|warn|Could not read which card the cube is on.|",
                           "DezeRude|Last upload|info|Nothing sent in this session.|",
                           "DezeRude|Cards|info|Weather · set to switch every 30 s, but not running (send to the cube again)|",
                           "DezeRude|Up for|info|0 h 0 min|"};

        // The other modules.
        QTest::newRow("sense cube: a reading, only the first one read")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   s.attach({DoctorScene::module("SENSE_CUBE", DoctorScene::senseSerial), DoctorScene::module("SENSE_CUBE", "SENSE002")});
                   const QString serial = QString::fromLatin1(DoctorScene::senseSerial);
                   s.bar.setPropertyValue(serial, 11, 1, 215);
                   s.bar.setPropertyValue(serial, 12, 1, 456);
                   s.bar.setPropertyValue(serial, 10, 1, 312);
                   s.bar.setPropertyValue(QStringLiteral("SENSE002"), 11, 1, 999);
               })
            << "RuvuzIvod" << QStringList{"RuvuzIvod|Readings|ok|21.5 °C · 46 % · 312 lux|"};
        QTest::newRow("sense cube: no reply")
            << P::token << DoctorSetup([](DoctorScene &s) { s.attach({DoctorScene::module("SENSE_CUBE", DoctorScene::senseSerial)}); })
            << "RuvuzIvod" << QStringList{"RuvuzIvod|Readings|fail|No reply — tap the bar's screen to wake it.|Find modules"};
        QTest::newRow("knob: never asked, never published")
            << P::token << DoctorSetup([](DoctorScene &s) { s.attach({DoctorScene::module("KNOB_KEY", "KNOB0001")}); })
            << "DaziRov"
            << QStringList{"DaziRov|Volume link|info|Publish the Quillmor page once to bind the knob to this computer's volume.|Publish"};
        QTest::newRow("knob: asked 7 s ago")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   s.attach({DoctorScene::module("KNOB_KEY", "KNOB0001")});
                   s.settings().setQuillmorPagePublished(true);
                   AppModelTestAccess::setPushes(s.model(), 9, secondsAgo(7), secondsAgo(7));
               })
            << "DaziRov" << QStringList{"DaziRov|Volume link|ok|The bar asked or set the volume 7 s ago · Speakers 50 %|"};
        QTest::newRow("modules: none") << P::token << none << "Modules"
                                       << QStringList{"Modules|None found|warn|Press Find modules (tap the bar's screen first so they are awake).|Find modules"};
        QTest::newRow("modules: one missing")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   s.fixture.store->rememberModules({QJsonObject{{"serialNumber", "GONE0001"}}, QJsonObject{{"serialNumber", "KNOB0001"}}},
                                                    QString::fromLatin1(DoctorScene::serial));
                   s.attach({DoctorScene::module("KNOB_KEY", "KNOB0001", false)});
               })
            << "Modules"
            << QStringList{"Modules|Known modules|warn|DaziRov (asleep) · 1 seen before but not now — wake it and look again|Find modules"};

        // This computer.
        QTest::newRow("computer: weather, data server, clock picture, versions")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   OpenMeteo::Now now;
                   now.temperature = -2.5;
                   now.unitSuffix = QStringLiteral("°C");
                   now.sky = OpenMeteo::Sky::partlyCloudy;
                   now.place = QStringLiteral("Amsterdam");
                   s.weather = now;
                   s.model().barPages().setBarDataURL(QStringLiteral("http://192.168.1.20:8765/"));
                   s.settings().setQuillmorPagePublished(true);
               })
            << "This computer"
            << QStringList{"This computer|Clock picture|info|Not refreshed yet in this session (hourly while Quillmor runs).|",
                           "This computer|Versions|info|Quillmor 0.1 · " + QSysInfo::prettyProductName() + "|",
                           "This computer|Weather (Open-Meteo)|ok|-3°C Partly cloudy in Amsterdam|",
                           "This computer|Data for the bar apps|ok|Served at http://192.168.1.20:8765/ to the selected bar only.|"};
        QTest::newRow("computer: weather failed, data server error")
            << P::token << DoctorSetup([](DoctorScene &s) {
                   s.model().barPages().setBarDataURL(QStringLiteral("http://x/"));
                   s.model().barPages().setBarDataError(QStringLiteral("address in use"));
                   s.model().publisher().setLastCoverRefreshAt(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
               })
            << "This computer"
            << QStringList{"This computer|Weather (Open-Meteo)|fail|No location or forecast. Set a city in Settings → Location & Units.|Location Settings…",
                           "This computer|Data for the bar apps|fail|Not served: address in use. Monitor, Claude, Music, Calendar and Tasks "
                           "wait for this computer; is another Quillmor running?|",
                           "This computer|Versions|info|Quillmor 0.1 · " + QSysInfo::prettyProductName() + "|"};
    }
    void scenarios()
    {
        QFETCH(DoctorScene::Pairing, pairing);
        QFETCH(DoctorSetup, setup);
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        DoctorScene scene(pairing);
        setup(scene);
        const QStringList rows = group.isEmpty() ? scene.rows() : scene.rows(group);
        QCOMPARE(rows, expected);
        QVERIFY(!scene.model().doctor().doctorRunning());
        QCOMPARE(scene.model().doctor().doctorRanAt(), std::optional<QDateTime>(Timing::now()));
    }

    // Two runs over the same state give the same findings; only the identities differ.
    void twoRunsAgree()
    {
        DoctorScene scene;
        connectedLink(scene);
        scene.setPages(standardAndQuillmor);
        cubeAttached(scene);
        const QStringList first = scene.rows();
        const QList<DoctorItem> firstItems = scene.model().doctor().doctorItems();
        QCOMPARE(scene.rows(), first);
        const QList<DoctorItem> secondItems = scene.model().doctor().doctorItems();
        QCOMPARE(firstItems.size(), secondItems.size());
        for (qsizetype i = 0; i < firstItems.size(); ++i) {
            QVERIFY(firstItems[i].sameFinding(secondItems[i]));
            QVERIFY(firstItems[i].id != secondItems[i].id);
        }
    }

    // A second start while a run waits for the bar is ignored: the bar sees one token check.
    void doubleStartMakesOneRun()
    {
        DoctorScene scene;
        scene.setPages(standardAndQuillmor);
        AppModel &model = scene.model();
        const int before = scene.bar.connectionCount();
        const qsizetype listsBefore = scene.bar.received(Proto::actSceneDependsProfile).size();
        model.doctor().runDoctor();
        QVERIFY(model.doctor().doctorRunning());
        model.doctor().runDoctor();
        QTRY_VERIFY_WITH_TIMEOUT(!model.doctor().doctorRunning(), 20000);
        // One token check and one page list, each on a connection of its own.
        QCOMPARE(scene.bar.received(Proto::actSceneDependsProfile).size() - listsBefore, 1);
        QCOMPARE(scene.bar.connectionCount() - before, 2);
    }

    // The pin is thrown away only after the user agreed, having seen both fingerprints.
    void pairAgainAsksFirst()
    {
        ScopedTimeScale fast(0.1); // the search for the bar that pairing again starts: 4 s in 0.4 s
        for (const bool agree : {false, true}) {
            DoctorScene scene(DoctorScene::Pairing::otherPin);
            scene.pairAgainAnswer = agree;
            const QList<DoctorItem> items = [&] {
                scene.rows();
                return scene.model().doctor().doctorItems();
            }();
            const auto it = std::find_if(items.begin(), items.end(), [](const DoctorItem &i) { return i.name == u"Certificate changed"; });
            QVERIFY(it != items.end() && it->action);
            it->action->run();
            QCOMPARE(scene.pairAgainQuestions.size(), 1);
            QCOMPARE(scene.pairAgainQuestions[0].first, TestCertificates::barB().fingerprint);
            QCOMPARE(scene.pairAgainQuestions[0].second, scene.bar.identity().fingerprint);
            QCOMPARE(scene.model().paired().isEmpty(), agree);
        }
    }

    // A repair pressed after the model is gone does nothing.
    void repairAfterTheModelIsGone()
    {
        std::optional<DoctorAction> action;
        {
            DoctorScene scene(DoctorScene::Pairing::closedPort);
            scene.rows();
            for (const DoctorItem &item : scene.model().doctor().doctorItems()) {
                if (item.name == u"Not reachable")
                    action = item.action;
            }
            QVERIFY(action);
        }
        action->run(); // the model, its doctor and the settings are gone
    }

private:
    std::unique_ptr<FakeClock> m_clock;
};

QUILLMOR_TEST(DoctorTest)
#include "DoctorTest.moc"
