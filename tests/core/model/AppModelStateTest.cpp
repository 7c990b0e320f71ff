/*
 * Checks the state an AppModel keeps and announces. Most tests build a fresh model from an
 * AppModelFixture, after seeding it with paired bars, secrets or defaults; one test uses a
 * BarScene with a fake bar on loopback. The tests act through the model's public calls and through
 * AppModelTestAccess, which sets the selection, modules and discovery results directly. They read
 * the outcome from getters and QSignalSpy counts. The wakes helper tells whether an action wakes a
 * WakeSignal sleep that was started just before it, which shows which changes reach waiting work.
 */
#include "support/AppModelFixture.h"
#include "core/model/BarScene.h"
#include "protocol/Proto.h"
#include "cube/CubeArea.h"
#include "feeds/Feed.h"
#include "hub/BarPages.h"
#include "maintenance/MaintenanceArea.h"
#include "software/SoftwareArea.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "foundation/ImageCodec.h"
#include "foundation/WakeSignal.h"
#include "foundation/WireLog.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A 64-character pin stored for paired bars; sessionNeedsAToken expects it back unchanged as the
// session's certPin.
const QString pinA = QString(64, u'A');

// Whether the signal wakes a wait that starts now (a wake is never remembered).
bool wakes(WakeSignal &wake, const std::function<void()> &action)
{
    ScopedTimeScale fast(0.01);
    // The sleep starts before the action runs so that the action's wake finds a waiter; since a
    // wake is not remembered, a sleep started afterwards could not see it.
    auto outcome = TestTask::start(wake.sleep(5));
    action();
    // A task that has not finished within 2000 ms counts as no wake, and so does a task that
    // finished with no value.
    if (!QTest::qWaitFor([&] { return outcome->done; }, 2000))
        return false;
    return outcome->value.value_or(false);
}

} // namespace

class AppModelStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The wire log is shared by the whole test run, and sayKeepsTheLogOnlyWhileTheWireLogIsOn
    // turns it on, so every test ends with it off.
    void cleanup() { WireLog::shared().setEnabled(false); }

    void startsWithNoBarAndReady()
    {
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        QCOMPARE(model.selectedSerial(), std::nullopt);
        QVERIFY(model.modules().isEmpty());
        QCOMPARE(model.link(), DiveVezLink::State::stopped());
        QCOMPARE(model.statusLine(), QStringLiteral("Ready."));
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        QCOMPARE(model.maintenance().barCycleStatus(), QStringLiteral("Off."));
    }

    // A page's feed opens the browser the model was given, and hears its answer.
    void feedsOpenTheModelsBrowser()
    {
        AppModelFixture fixture;
        QList<QUrl> opened;
        // Records every URL it is asked to open and reports success only for the first call, so
        // the two open calls below must return true and then false if the feed passes the
        // override's answer through.
        fixture.overrides.openUrl = [&opened](const QUrl &url) {
            opened << url;
            return opened.size() == 1;
        };
        AppModel &model = fixture.makeModel();
        const FeedContext context = model.barPages().feedContext(QStringLiteral("seo"));
        const QUrl address(QStringLiteral("https://accounts.example/auth"));
        QVERIFY(context.open(address));
        QVERIFY(!context.open(address));
        QCOMPARE(opened, (QList<QUrl>{address, address}));
    }

    // The music page's home line reads the model's now-playing state: the feed announces a
    // change whenever that state moves, whoever read the player.
    void musicFeedHearsTheTrackChange()
    {
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        // Each spy count below goes up only when the now-playing state really changes: a repeat of
        // the same track leaves it alone, and clearing the track counts.
        Feed *music = model.barPages().feed(QStringLiteral("music"));
        QVERIFY(music);
        QSignalSpy changes(music, &Feed::changed);
        AppleMusic::NowPlaying playing;
        playing.hasTrack = true;
        playing.isPlaying = true;
        playing.title = QStringLiteral("Blue in Green");
        model.cube().setNowPlaying(playing);
        QCOMPARE(changes.count(), 1);
        // value_or with an empty HomeLine lets a missing line fail the comparison instead of
        // reading an empty optional.
        QCOMPARE(music->homeLine().value_or(Feed::HomeLine{}).line, QStringLiteral("Blue in Green"));
        model.cube().setNowPlaying(playing); // the same track: nothing moved
        QCOMPARE(changes.count(), 1);
        model.cube().setNowPlaying(AppleMusic::NowPlaying{});
        QCOMPARE(changes.count(), 2);
        QCOMPARE(music->homeLine(), std::nullopt);
    }

    void selectsTheFirstPairedBarEveryLaunch()
    {
        AppModelFixture fixture;
        // BAR00002 is added first. Selecting it rather than BAR00001 shows that the choice follows
        // the stored order, not the serial order.
        fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Second"), QStringLiteral("127.0.0.2"), pinA, {});
        fixture.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("First"), QStringLiteral("127.0.0.1"), pinA, {});
        AppModel &model = fixture.makeModel();
        QCOMPARE(model.selectedSerial(), QStringLiteral("BAR00002"));
        QCOMPARE(model.selectedDiveVez()->name, QStringLiteral("Second"));
        // Without a stored token there is no session, so the link stays stopped.
        QCOMPARE(model.link(), DiveVezLink::State::stopped());
    }

    void selectionChangeRestartsOnlyOnChange()
    {
        AppModelFixture fixture;
        fixture.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("One"), QStringLiteral("127.0.0.1"), pinA, {});
        AppModel &model = fixture.makeModel();
        QSignalSpy selected(&model, &AppModel::selectedSerialChanged);

        // The pushed config is set before the selection is repeated, so its survival shows that
        // setting the same serial restarted nothing.
        model.barPages().setPushedConfig(QByteArray("{}"));
        AppModelTestAccess::setSelectedSerial(model, QStringLiteral("BAR00001"));
        QCOMPARE(selected.size(), 0);
        QCOMPARE(model.barPages().pushedConfig(), QByteArray("{}"));

        // Clearing the selection must wake configWake, emit selectedSerialChanged once and drop
        // the pushed config.
        QVERIFY(wakes(model.barPages().configWake(), [&] { AppModelTestAccess::setSelectedSerial(model, std::nullopt); }));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(model.barPages().pushedConfig(), std::nullopt);
        QCOMPARE(model.selectedDiveVez(), std::nullopt);
        QCOMPARE(model.link(), DiveVezLink::State::stopped());
    }

    // The link starts once at start-up: the bar sees one connection, not one dropped at
    // once for a second.
    void startUpLinksOnce()
    {
        BarScene::Scene scene;
        // The pairing records the fake bar's own fingerprint as the pin and its token, so the
        // model can open a session at start-up.
        scene.pairBar(BarScene::loopback, scene.bar.identity().fingerprint, scene.bar.token());
        AppModel &model = scene.model();
        VERIFY_LINK_UP(model);
        // This short wait gives any second, late connection time to reach the bar before the
        // counts are read.
        QTest::qWait(200);
        // Besides the link, only the read of the bar's pages that follows each connection.
        QCOMPARE(scene.bar.connectionCount(), 1 + int(scene.bar.received(Proto::actSceneDependsProfile).size()));
        QCOMPARE(scene.bar.handshakeFailures(), 0);
        QCOMPARE(model.link(), DiveVezLink::State::connected());
    }

    void choosingABar()
    {
        AppModelFixture fixture;
        fixture.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("One"), QStringLiteral("127.0.0.1"), pinA, {});
        fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Two"), QStringLiteral("127.0.0.2"), pinA, {});
        // Saves one knob module as the last scan of BAR00002, so selecting that bar should bring
        // back exactly this list.
        fixture.store->saveEndpoints(QByteArray(R"([{"serialNumber":"KNOB0001","name":"Knob","productId":"KNOB_KEY","online":true}])"),
                                     QStringLiteral("BAR00002"));
        AppModel &model = fixture.makeModel();
        model.setNav(NavItem::logs);
        // The current modules hold a cube, so a change to the knob proves the list was replaced
        // and not merged.
        AppModelTestAccess::setModules(model, {AttachedModule{"m1", "Cube", "VIVO_CUBE", true, "CUBE0001", std::nullopt}});
        model.barPages().setPushedConfig(QByteArray("{}"));
        QSignalSpy selected(&model, &AppModel::selectedSerialChanged);

        // The bar chosen already: nothing changes.
        model.selectBar(QStringLiteral("BAR00001"));
        QCOMPARE(selected.size(), 0);
        QCOMPARE(model.nav(), NavItem::logs);
        QCOMPARE(model.modules().size(), 1);

        // Another: selected, on its page, with the modules of its last scan alone.
        model.selectBar(QStringLiteral("BAR00002"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(model.selectedSerial(), QStringLiteral("BAR00002"));
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        QCOMPARE(model.modules().size(), 1);
        QCOMPARE(model.modules().first().serial, QStringLiteral("KNOB0001"));
        QCOMPARE(model.selectedModuleSerial(), QStringLiteral("KNOB0001"));
        QCOMPARE(model.barPages().pushedConfig(), std::nullopt);
        QCOMPARE(model.link(), DiveVezLink::State::stopped()); // no token for it
    }

    // One operation ending does not clear the flag under another.
    void workHoldsOverlap()
    {
        // isWorking stays true while any hold is live. isWorkingChanged fires only when that state
        // flips, so this test expects two signals.
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        QSignalSpy changed(&model, &AppModel::isWorkingChanged);
        QVERIFY(!model.isWorking());

        WorkHold first = model.holdWork();
        WorkHold second = model.holdWork();
        QVERIFY(model.isWorking());
        first.release();
        QVERIFY(model.isWorking());
        first.release(); // a second release gives nothing back twice
        QVERIFY(model.isWorking());

        // Moving a hold keeps one claim alive: the source is no longer held and the model is still
        // working.
        WorkHold moved = std::move(second);
        QVERIFY(!second.isHeld());
        QVERIFY(model.isWorking());
        // Assigning an empty hold gives up the last claim, so isWorking turns false.
        moved = WorkHold();
        QVERIFY(!model.isWorking());
        QCOMPARE(changed.size(), 2); // on once, off once

        {
            // Leaving the scope destroys the hold, which releases it.
            WorkHold scoped = model.holdWork();
            QVERIFY(model.isWorking());
        }
        QVERIFY(!model.isWorking());
    }

    void aHoldMayOutliveTheModel()
    {
        AppModelFixture fixture;
        // makeModel replaces the fixture's model, so this hold belongs to a model that is about to
        // go away.
        WorkHold hold = fixture.makeModel().holdWork();
        fixture.makeModel(); // the first model goes
        // Once its model is gone, the hold reports it is not held, and releasing it has no effect
        // on the new model.
        QVERIFY(!hold.isHeld());
        QVERIFY(!fixture.model().isWorking());
        hold.release();
        QVERIFY(!fixture.model().isWorking());
    }

    void sayKeepsTheLogOnlyWhileTheWireLogIsOn()
    {
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        QSignalSpy logChanged(&model, &AppModel::logChanged);

        // say always updates the status line, but it adds to the log only while the wire log is
        // on.
        model.say(QStringLiteral("one"));
        QCOMPARE(model.statusLine(), QStringLiteral("one"));
        QCOMPARE(logChanged.size(), 0);

        WireLog::shared().setEnabled(true);
        // With 401 reports, the log would run one over its limit, which means maxLogEntries is 400
        // here. The log lists the newest first, so "report 1" is dropped, the first entry is
        // "report 401" and the last is "report 2".
        for (int i = 1; i <= AppModel::maxLogEntries + 1; ++i)
            model.say(QStringLiteral("report %1").arg(i));
        QCOMPARE(model.log().size(), AppModel::maxLogEntries);
        QCOMPARE(model.log().first().text, QStringLiteral("report 401"));
        QCOMPARE(model.log().last().text, QStringLiteral("report 2"));
        // Each entry gets its own id, even when entries are added back to back.
        QVERIFY(model.log().first().id != model.log().at(1).id);

        WireLog::shared().setEnabled(false);
        model.say(QStringLiteral("off again"));
        // With the wire log off, the log reads empty, even though it held entries a moment ago.
        QVERIFY(model.log().isEmpty());
        QCOMPARE(model.statusLine(), QStringLiteral("off again"));
    }

    void sessionNeedsAToken()
    {
        AppModelFixture fixture;
        fixture.addPairedBar(QStringLiteral("PINONLY1"), QStringLiteral("Pin only"), QStringLiteral("127.0.0.1"), pinA, {});
        fixture.addPairedBar(QStringLiteral("BOTH0001"), QStringLiteral("Both"), QStringLiteral("127.0.0.3"), pinA, QStringLiteral("tok"));
        AppModel &model = fixture.makeModel();
        const QList<Store::PairedDiveVez> paired = model.paired();
        // PINONLY1 has a pin but no token, so the model gives it no session.
        QCOMPARE(model.session(paired.at(0)), std::nullopt);

        // Discovered at the stored address: that address, and no check is started.
        DiveVez seen;
        seen.serialNo = QStringLiteral("BOTH0001");
        seen.ip = QStringLiteral("127.0.0.3");
        seen.tcpPort = 7431;
        // BOTH0001 is discovered at the same address it was stored at, so the session must not
        // start an address check.
        AppModelTestAccess::discover(model, {seen});
        const std::optional<DiveVezSession> session = model.session(paired.at(1));
        QVERIFY(session);
        QCOMPARE(session->ip, QStringLiteral("127.0.0.3"));
        QCOMPARE(session->token, QStringLiteral("tok"));
        QCOMPARE(session->certPin, pinA);
        // The session uses the environment's control port, not the discovered tcpPort of 7431.
        QCOMPARE(session->port, fixture.environment().controlPort);
        QVERIFY(model.addressChecks().isEmpty());
    }

    void addressLookups()
    {
        AppModelFixture fixture;
        fixture.addPairedBar(QStringLiteral("PAIRED01"), QStringLiteral("Paired"), QStringLiteral("10.9.9.9"), std::nullopt, {});
        AppModel &model = fixture.makeModel();
        // A serial that is neither paired nor discovered has no address.
        QCOMPARE(model.address(QStringLiteral("NOBODY01")), std::nullopt);
        QCOMPARE(model.address(QStringLiteral("PAIRED01")), QStringLiteral("10.9.9.9"));

        DiveVez found;
        found.serialNo = QStringLiteral("FOUND001");
        found.ip = QStringLiteral("10.1.1.1");
        DiveVez moved;
        moved.serialNo = QStringLiteral("PAIRED01");
        moved.ip = QStringLiteral("10.2.2.2");
        AppModelTestAccess::discover(model, {found, moved});
        // A bar that is only discovered is reached at its discovered address.
        QCOMPARE(model.address(QStringLiteral("FOUND001")), QStringLiteral("10.1.1.1"));
        // Neither pin nor token: nothing secret goes there, the found address is used.
        QCOMPARE(model.address(QStringLiteral("PAIRED01")), QStringLiteral("10.2.2.2"));
    }

    // Reading the address starts nothing: no check, no report.
    void addressStartsNoCheck()
    {
        AppModelFixture fixture;
        fixture.addPairedBar(QStringLiteral("MOVED001"), QStringLiteral("Moved"), QStringLiteral("10.9.9.9"), pinA, QStringLiteral("tok"));
        AppModel &model = fixture.makeModel();
        DiveVez moved;
        moved.serialNo = QStringLiteral("MOVED001");
        moved.ip = QStringLiteral("127.0.0.9");
        // setDiscovered stores the list without going through the code that receives discovery
        // results. That keeps the status line quiet, so only address() and session() are tested.
        AppModelTestAccess::setDiscovered(model, {moved});
        QSignalSpy status(&model, &AppModel::statusLineChanged);
        // The bar has both a pin and a token, so its stored address wins over the discovered one.
        QCOMPARE(model.address(QStringLiteral("MOVED001")), QStringLiteral("10.9.9.9"));
        QCOMPARE(model.session(model.paired().first())->ip, QStringLiteral("10.9.9.9"));
        QVERIFY(model.addressChecks().isEmpty());
        QCOMPARE(status.size(), 0);
    }

    void aTokenWithoutAPinNeverFollowsDiscovery()
    {
        AppModelFixture fixture;
        // The bar has a token but no pin, which means discovery must never move its address.
        fixture.addPairedBar(QStringLiteral("OLDBAR01"), QStringLiteral("Old"), QStringLiteral("10.9.9.9"), std::nullopt, QStringLiteral("tok"));
        AppModel &model = fixture.makeModel();
        DiveVez moved;
        moved.serialNo = QStringLiteral("OLDBAR01");
        moved.ip = QStringLiteral("10.2.2.2");
        QSignalSpy status(&model, &AppModel::statusLineChanged);
        // Said where discovery's results arrive, once per address until the next scan;
        // asking for the address says nothing.
        AppModelTestAccess::discover(model, {moved});
        AppModelTestAccess::discover(model, {moved});
        QCOMPARE(model.address(QStringLiteral("OLDBAR01")), QStringLiteral("10.9.9.9"));
        QCOMPARE(model.address(QStringLiteral("OLDBAR01")), QStringLiteral("10.9.9.9"));
        // Two identical discoveries and two lookups produce a single status change: the advice to
        // pair again.
        QCOMPARE(status.size(), 1);
        QVERIFY(model.statusLine().contains(QStringLiteral("pair it again")));
        QCOMPARE(model.session(model.paired().first())->ip, QStringLiteral("10.9.9.9"));
    }

    void changeRulesOfPageAndCard()
    {
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        CubeArea &cube = model.cube();
        // Setting nav to the page already shown wakes nothing, while moving to logs wakes the
        // music loop. In the same way, choosing the weather add-on wakes nothing and choosing
        // music does.
        QVERIFY(!wakes(cube.musicWake(), [&] { model.setNav(NavItem::diveVezPage); }));
        QVERIFY(wakes(cube.musicWake(), [&] { model.setNav(NavItem::logs); }));
        QVERIFY(!wakes(cube.musicWake(), [&] { cube.setSelectedAddon(Theme::weather); }));
        QVERIFY(wakes(cube.musicWake(), [&] { cube.setSelectedAddon(Theme::music); }));
    }

    void userDefaultsRoundTrip()
    {
        AppModelFixture fixture;
        {
            AppModel &model = fixture.makeModel();
            QCOMPARE(model.showActivity(), false);
            QVERIFY(model.software().staleCatalogue().isEmpty());
            // showActivity and the stale catalogue are written to the fixture's defaults, and the
            // next model reads them back.
            model.setShowActivity(true);
            SoftwareAreaTestAccess::setStaleCatalogue(model.software(), {{QStringLiteral("com.example"), 42}});
        }
        AppModel &again = fixture.makeModel();
        QCOMPARE(again.showActivity(), true);
        QCOMPARE(again.software().staleCatalogue().value(QStringLiteral("com.example")), 42);

        // A non-map value stored under staleCatalogue loads as an empty catalogue instead of an
        // error.
        fixture.defaults->setValue(QStringLiteral("staleCatalogue"), QStringLiteral("not a map"));
        QVERIFY(fixture.makeModel().software().staleCatalogue().isEmpty());
    }

    void keysGoToTheSecretStore()
    {
        AppModelFixture fixture;
        // The secret is saved with spaces on both sides, and the model returns it trimmed.
        fixture.store->saveSecret(QStringLiteral(" lin-key "), QStringLiteral("linear"), false);
        AppModel &model = fixture.makeModel();
        QCOMPARE(model.barPages().secret(QStringLiteral("linear")), QStringLiteral("lin-key"));
        QCOMPARE(model.barPages().secret(QStringLiteral("aisstream")), QString());
        model.barPages().setSecret(QStringLiteral("aisstream"), QStringLiteral("ais"));
        // The value in the store is checked only after flushPendingSecrets.
        fixture.store->flushPendingSecrets();
        QCOMPARE(fixture.store->loadSecret(QStringLiteral("aisstream")), QStringLiteral("ais"));
    }

    void cubeFlags_data()
    {
        // Each row gives the cube's Wi-Fi state, if known, and whether a package was ever sent. It
        // then expects the offline and stale flags.
        QTest::addColumn<std::optional<int>>("wifiState");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("stale");
        QTest::newRow("unknown, sent") << std::optional<int>() << true << false << false;
        QTest::newRow("on line, sent") << std::optional<int>(1) << true << false << false;
        QTest::newRow("off line, never sent") << std::optional<int>(2) << false << true << false;
        // Only the row that is both offline and sent is stale. An offline cube that was never sent
        // anything is not stale.
        QTest::newRow("off line, sent") << std::optional<int>(0) << true << true << true;
    }

    void cubeFlags()
    {
        QFETCH(std::optional<int>, wifiState);
        QFETCH(bool, sent);
        AppModelFixture fixture;
        CubeArea &cube = fixture.makeModel().cube();
        CubeAreaTestAccess::setVivoWiFiState(cube, wifiState);
        if (sent)
            cube.setLastCubeSentAt(QDateTime::currentDateTimeUtc());
        QTEST(cube.cubeOffline(), "offline");
        QTEST(cube.cubePackageStale(), "stale");
    }

    void pngData()
    {
        // A 2 by 2 image needs 16 bytes, which is 4 per pixel, so 15 bytes give no PNG and 16
        // bytes decode to a 2 by 2 image.
        QCOMPARE(ImageCodec::pngData(QByteArray(15, '\x7f'), 2, 2), std::nullopt);
        const std::optional<QByteArray> png = ImageCodec::pngData(QByteArray(16, '\x7f'), 2, 2);
        QVERIFY(png);
        QImage image;
        QVERIFY(image.loadFromData(*png, "PNG"));
        QCOMPARE(image.size(), QSize(2, 2));
        // A zero size with no bytes also gives no PNG.
        QCOMPARE(ImageCodec::pngData({}, 0, 0), std::nullopt);
    }
};

QUILLMOR_TEST(AppModelStateTest)
#include "AppModelStateTest.moc"
