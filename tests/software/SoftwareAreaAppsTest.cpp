/*
 * Drives SoftwareArea through a SoftwareScene, which pairs a fake bar with a loopback catalogue
 * stub, and checks the vendor catalogue refresh and the app installs, updates and removals. Each
 * test builds its own scene, seeds the catalogue paths, the bar's app list and per-package
 * statuses, then calls refreshAppStore or an install and waits with the QTRY macros or
 * TestTask::finish for the area's published state. A refresh reads the apps catalogue, then the
 * screensaver one, then asks the bar once per listed package for its status; sweptStatuses counts
 * those questions through appRequests(0). Tests bound by time run under a ScopedTimeScale so the
 * install deadlines pass in seconds.
 */
#include "software/SoftwareScene.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString vendorAlpha = QStringLiteral("com.vendor.alpha");
const QString vendorBeta = QStringLiteral("com.vendor.beta");
const QString vendorSaver = QStringLiteral("com.vendor.saver");

// The app-list entry as the bar reports it; version defaults to "1" because most tests only need
// the package to be present.
QJsonObject barAppJson(const QString &package, const QString &name, bool screensaver = false, const QString &version = QStringLiteral("1"))
{
    return {{QStringLiteral("packageName"), package}, {QStringLiteral("appName"), name},
            {QStringLiteral("versionName"), version}, {QStringLiteral("isScreensaver"), screensaver}};
}

// A twentieth: the installs' minute is 3 s, and the bar's own 10-s time-outs (connect,
// sign-in, each answer) keep half a second for a handshake on a busy machine; at a
// hundredth they ran out there.
constexpr double kScale = 0.05;

// True once the scene has seen at least `appRequests` status questions, false if QUILLMOR_TRY_MS
// passes first, so callers wrap it in QVERIFY. The count grows by one per package per sweep: three
// catalogue packages give 3 after one refresh, and one package refreshed twice gives 2.
bool sweptStatuses(SoftwareScene &scene, int appRequests)
{
    return QTest::qWaitFor([&] { return scene.appRequests(0) >= appRequests; }, QUILLMOR_TRY_MS);
}
} // namespace

// The catalogue refresh and the vendor app installs, updates and removals against a fake
// bar and a catalogue stub, with every wait scaled down.
class SoftwareAreaAppsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshFills()
    {
        const ScopedTimeScale fast(kScale);
        SoftwareScene scene;
        // Two apps and one screensaver, three distinct packages in all, hence the three status
        // questions awaited below.
        scene.catalogue(SoftwareScene::appsPath, {SoftwareScene::entry(vendorAlpha, 5), SoftwareScene::entry(vendorBeta, 7)});
        scene.catalogue(SoftwareScene::screensaversPath, {SoftwareScene::entry(vendorSaver, 3)});
        scene.appList = {barAppJson(vendorAlpha, QStringLiteral("Alpha"))};
        // Alpha is on the bar at version code 4 while the catalogue offers 5, which makes it the
        // one market update expected further down; Beta is listed but not installed, so it yields
        // a status but no update.
        scene.setStatus(vendorAlpha, true, 4);
        scene.area().refreshAppStore();
        QVERIFY(sweptStatuses(scene, 3));
        QTRY_COMPARE(scene.area().appStatus().size(), 3);
        QCOMPARE(scene.area().storeApps().size(), 2);
        QCOMPARE(scene.area().storeScreensavers().size(), 1);
        QCOMPARE(scene.area().barApps().size(), 1);
        QTRY_VERIFY(scene.area().screensaver().has_value());
        QCOMPARE(scene.area().appStatus().value(vendorAlpha).versionCode, 4);
        QCOMPARE(scene.area().marketUpdate(vendorAlpha)->versionCode, 5);
        // The update list pairs the package with the bar's display name, "Alpha", taken from
        // appList rather than from the catalogue entry.
        QCOMPARE(scene.area().appMarketUpdates(), (SoftwareArea::UpdateList{{vendorAlpha, QStringLiteral("Alpha")}}));
        QCOMPARE(scene.area().appStoreError(), std::nullopt);
    }

    // No address for the catalogue: a sentence that says so and what to do, not a
    // marketplace that "did not answer"; nothing is asked of anyone. The apps on the bar are
    // still listed beside it, so it does not claim there is nothing to list.
    void catalogueWithoutAddressSaysWhy()
    {
        SoftwareScene scene;
        // Replacing the hosts with a default VendorHosts leaves no catalogue address, and the zero
        // request count at the end shows the stub was never contacted.
        scene.fixture.overrides.software.hosts = VendorHosts();
        scene.area().refreshAppStore();
        QTRY_VERIFY(scene.area().appStoreError().has_value());
        QVERIFY2(scene.area().appStoreError()->startsWith(QStringLiteral("No address is set for the vendor's catalogue")),
                 qPrintable(*scene.area().appStoreError()));
        QVERIFY(scene.area().appStoreError()->contains(QStringLiteral("vendorCatalogueBase")));
        QVERIFY(scene.area().appStoreError()->contains(QStringLiteral("only the apps already on the bar are listed")));
        QCOMPARE(scene.catalogueStub.requests(SoftwareScene::appsPath), 0);
    }

    void failingMarketplaceStopsTheRefresh()
    {
        SoftwareScene scene;
        // A 502 with an HTML body stands for a marketplace that answers with something other than
        // the JSON list.
        scene.catalogueStub.route(SoftwareScene::appsPath, {502, "text/html", "<html>bad gateway</html>", false, {}});
        scene.area().refreshAppStore();
        QTRY_VERIFY(scene.area().appStoreError().has_value());
        QVERIFY(scene.area().appStoreError()->startsWith(QStringLiteral("The marketplace did not answer: ")));
        // The short wait gives any later step of the refresh a chance to happen, so the three zero
        // counts below show the refresh really stopped after the apps catalogue failed.
        QTest::qWait(50);
        QCOMPARE(scene.catalogueStub.requests(SoftwareScene::screensaversPath), 0);
        QCOMPARE(scene.bar.received(30740).size(), 0);
        QCOMPARE(scene.appRequests(0), 0);
    }

    // Calls during a refresh fold into it and one pass after it.
    void overlappingRefreshesFold()
    {
        SoftwareScene scene;
        scene.catalogue(SoftwareScene::appsPath, {SoftwareScene::entry(vendorAlpha, 5)});
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{\"data\":[{\"application\":\"com.vendor.alpha\",\"versionCode\":5}]}");
        // A held answer parks the first catalogue request, so the four calls below all land while
        // that refresh is still waiting.
        held.hold = true;
        scene.catalogueStub.route(SoftwareScene::appsPath, held);
        SoftwareArea &area = scene.area();
        for (int i = 0; i < 4; ++i)
            area.refreshAppStore();
        QTRY_COMPARE(scene.catalogueStub.requests(SoftwareScene::appsPath), 1);
        // The route is replaced without the hold before the parked request is released, so the
        // follow-up pass is answered at once instead of parking again.
        held.hold = false;
        scene.catalogueStub.route(SoftwareScene::appsPath, held);
        scene.catalogueStub.release(SoftwareScene::appsPath);
        QVERIFY(sweptStatuses(scene, 2));
        // Extra time for a third pass to show up; the counts of 2 prove the three extra calls
        // folded into a single follow-up pass.
        QTest::qWait(200);
        QCOMPARE(scene.catalogueStub.requests(SoftwareScene::appsPath), 2);
        QCOMPARE(scene.appRequests(0), 2);
    }

    // A connection that fails ends the status sweep; a package the bar does not answer
    // for is only skipped.
    void sweepEndsAtAConnectionFailure()
    {
        SoftwareScene scene;
        scene.catalogue(SoftwareScene::appsPath,
                        {SoftwareScene::entry(vendorAlpha, 1), SoftwareScene::entry(vendorBeta, 1), SoftwareScene::entry(vendorSaver, 1)});
        scene.bar.on(30600, [&scene](FakeBarConnection &connection, const QJsonObject &frame) {
            // The first status question is answered; from then on the bar takes no connections.
            connection.reply(frame, {{QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), QStringLiteral("INSTALLED")}}}});
            // After this, handshakes fail, so the second package's question is a connection
            // failure, not a missing answer.
            scene.bar.setHandshake(FakeBar::Handshake::tls11Only);
        });
        scene.area().refreshAppStore();
        QTRY_COMPARE(scene.area().appStatus().size(), 1);
        QTRY_COMPARE(scene.bar.handshakeFailures(), 1);
        // Waiting longer without a second handshake failure or a second status question shows the
        // sweep did not go on to Beta or Saver.
        QTest::qWait(300);
        QCOMPARE(scene.appRequests(0), 1);
        QCOMPARE(scene.bar.handshakeFailures(), 1);
    }

    void installTypesAndOutcomes_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<qint64>("before"); // -1: not on the bar
        QTest::addColumn<qint64>("after");  // what the install leaves; -1: nothing
        QTest::addColumn<int>("appType");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("error");
        // A package found only in the screensaver catalogue is expected to go out with appType
        // 101; Beta, listed in both catalogues, with 100.
        QTest::newRow("screensaver-only package") << vendorSaver << qint64(-1) << qint64(3) << 101 << true << QString();
        QTest::newRow("listed in both") << vendorBeta << qint64(-1) << qint64(7) << 100 << true << QString();
        // Catalogue says 58, the bar had 57 and still reports 57 after the install, so the install
        // counts as failed and the entry is remembered as stale.
        QTest::newRow("stale entry") << vendorAlpha << qint64(57) << qint64(57) << 100 << false
                                     << QStringLiteral("Alpha: the marketplace lists v58, but the file it serves is still v57, so the bar installed that again. There is nothing newer to get until the vendor fixes the entry.");
        // No onInstall is set, so the status never changes and the install gives up after the
        // scaled minute; the 20-s finish timeout leaves ample room for that.
        QTest::newRow("never arrives") << vendorAlpha << qint64(-1) << qint64(-1) << 100 << false
                                       << QStringLiteral("Alpha did not report as installed within a minute. The bar installs one app at a time and needs internet access for the download.");
    }

    void installTypesAndOutcomes()
    {
        QFETCH(QString, package);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(int, appType);
        QFETCH(bool, result);
        QFETCH(QString, error);
        const ScopedTimeScale fast(kScale);
        SoftwareScene scene;
        scene.catalogue(SoftwareScene::appsPath, {SoftwareScene::entry(vendorAlpha, 58), SoftwareScene::entry(vendorBeta, 7)});
        scene.catalogue(SoftwareScene::screensaversPath, {SoftwareScene::entry(vendorSaver, 3), SoftwareScene::entry(vendorBeta, 7)});
        if (before >= 0)
            scene.setStatus(package, true, before);
        if (after >= 0)
            scene.onInstall(package, after, QStringLiteral("v%1").arg(after));
        scene.area().refreshAppStore();
        // Beta appears in both catalogues, so two screensaver entries and two app entries still
        // make only three statuses: Alpha, Beta and Saver.
        QTRY_COMPARE(scene.area().storeScreensavers().size(), 2);
        QTRY_COMPARE(scene.area().appStatus().size(), 3);

        const auto done = TestTask::finish(scene.area().performInstall(package, QStringLiteral("Alpha")), 20000);
        QCOMPARE(*done.value, result);
        QCOMPARE(scene.area().appBusy(), std::nullopt);
        // Install requests are the frames under 30600 whose data carries type 1; exactly one is
        // expected, so a failed install is not retried.
        const QList<QJsonObject> installs = [&] {
            QList<QJsonObject> list;
            for (const QJsonObject &frame : scene.bar.received(30600)) {
                if (frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("type")).toInt() == 1)
                    list.append(frame.value(QStringLiteral("data")).toObject());
            }
            return list;
        }();
        QCOMPARE(installs.size(), 1);
        QCOMPARE(installs.first().value(QStringLiteral("appType")).toInt(), appType);
        QCOMPARE(scene.area().appStoreError().value_or(QString()), error);
        if (QTest::currentDataTag() == QByteArrayView("stale entry")) {
            // The stale catalogue code is kept and the market update for Alpha is dropped, so the
            // same v58 is not offered again.
            QCOMPARE(scene.area().staleCatalogue().value(vendorAlpha), 58);
            QCOMPARE(scene.area().marketUpdate(vendorAlpha), std::nullopt);
            // Still known after a relaunch.
            SoftwareArea &again = scene.fixture.makeModel().software();
            QCOMPARE(again.staleCatalogue().value(vendorAlpha), 58);
        }
    }

    void updateAllCounts_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("said");
        // With three packages Beta is the second, and only it lacks an onInstall reply, so 2 of 3
        // succeed; with one entry the singular "app" is expected.
        QTest::newRow("three, the second fails") << 3 << QStringLiteral("Bar: 2 of 3 apps updated.");
        QTest::newRow("one that fails") << 1 << QStringLiteral("Bar: 0 of 1 app updated.");
    }

    void updateAllCounts()
    {
        QFETCH(int, entries);
        QFETCH(QString, said);
        const ScopedTimeScale fast(kScale);
        SoftwareScene scene;
        const QList<QString> packages = entries == 3 ? QList<QString>{vendorAlpha, vendorBeta, vendorSaver} : QList<QString>{vendorBeta};
        QList<QJsonObject> listed;
        for (const QString &package : packages) {
            listed.append(SoftwareScene::entry(package, 9));
            // Every package sits at 8 under a catalogue entry of 9, so each one is an update
            // candidate.
            scene.setStatus(package, true, 8);
            if (package != vendorBeta)
                scene.onInstall(package, 9, QStringLiteral("v9"));
        }
        scene.catalogue(SoftwareScene::appsPath, listed);
        scene.area().refreshAppStore();
        QTRY_COMPARE(scene.area().appStatus().size(), entries);
        SoftwareArea::UpdateList list;
        // The package doubles as the display name, which is why the expected status line only
        // needs the counts.
        for (const QString &package : packages)
            list.append({package, package});
        scene.area().updateAll(list);
        QTRY_COMPARE_WITH_TIMEOUT(scene.model().statusLine(), said, 20000);
    }

    // One operation at a time: while a firmware app is switched, installs and removals
    // are refused without a word to the bar.
    void refusedWhileBusy()
    {
        SoftwareScene scene;
        // The adb connect never returns, so the firmware switch below stays in progress and holds
        // the area's single busy slot.
        scene.adb.hang(QStringLiteral("connect *"));
        SoftwareArea &area = scene.area();
        area.setAppTurnedOn(QStringLiteral("com.example.app"), QStringLiteral("App"), false);
        QCOMPARE(area.appBusy(), QStringLiteral("com.example.app"));
        area.installApp(vendorAlpha, QStringLiteral("Alpha"));
        area.updateAll({{vendorAlpha, QStringLiteral("Alpha")}});
        area.uninstallApp(vendorAlpha, QStringLiteral("Alpha"));
        area.setAppTurnedOn(QStringLiteral("com.example.other"), QStringLiteral("Other"), false);
        QTest::qWait(100);
        // Nothing reached the bar and the busy slot still names the first package, so each refused
        // call left the running operation untouched.
        QCOMPARE(scene.bar.received(30600).size(), 0);
        QCOMPARE(area.appBusy(), QStringLiteral("com.example.app"));
    }

    void removalRefused()
    {
        SoftwareScene scene;
        // The scene's bar turns the removal down; the app must then remain in barApps and the busy
        // slot must clear.
        scene.refuseRemoval = true;
        scene.appList = {barAppJson(vendorAlpha, QStringLiteral("Alpha"))};
        scene.area().uninstallApp(vendorAlpha, QStringLiteral("Alpha"));
        QTRY_COMPARE(scene.area().appBusy(), std::nullopt);
        QCOMPARE(scene.area().appStoreError(), QStringLiteral("The bar refused to remove Alpha."));
        QCOMPARE(scene.model().statusLine(), QStringLiteral("Bar: could not remove Alpha."));
        QCOMPARE(scene.area().barApps().size(), 1);
    }

    void quillmorUpdates()
    {
        SoftwareScene scene;
        // Against a current version of 2.6, 2.5.1 and the non-numeric "beta" count as outdated
        // while 2.6 and 2.6.1 do not.
        scene.appList = {barAppJson(QStringLiteral("nl.tavelmoor.quillmor.weather"), QStringLiteral("W"), false, QStringLiteral("2.5.1")),
                         barAppJson(QStringLiteral("nl.tavelmoor.quillmor.monitor"), QStringLiteral("M"), false, QStringLiteral("2.6")),
                         barAppJson(QStringLiteral("nl.tavelmoor.quillmor.music"), QStringLiteral("Mu"), false, QStringLiteral("2.6.1")),
                         barAppJson(QStringLiteral("nl.tavelmoor.quillmor.claude"), QStringLiteral("C"), false, QStringLiteral("beta"))};
        scene.area().refreshAppStore();
        QTRY_COMPARE(scene.area().barApps().size(), 4);
        // Pages are reported by their short name after the package prefix, claude before weather,
        // which is not the order of the bar's list.
        QCOMPARE(scene.area().quillmorUpdates(), (QStringList{QStringLiteral("claude"), QStringLiteral("weather")}));
    }
};

QUILLMOR_TEST(SoftwareAreaAppsTest)
#include "SoftwareAreaAppsTest.moc"
