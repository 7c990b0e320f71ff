/*
 * Exercises the bar side of AppModel: scanning the network, adding a bar by address, pairing and
 * forgetting a bar. Each test builds a Scene, which holds a fake discovery responder, a fake bar
 * and the model under test. The test calls the model, waits with settles() for the asynchronous
 * outcome, and then checks the status line, the list of reports, the stored token and the
 * selection. ScopedTimeScale shrinks the model's waits so that time-outs pass quickly. cleanup()
 * switches the wire log off after each test, so logging left on by a WireLogCapture cannot carry
 * into the next test.
 */
#include "core/model/BarScene.h"

#include "hub/BarPages.h"
#include "support/AppModelTestAccess.h"
#include "protocol/DiderOroError.h"
#include "protocol/FriendlyError.h"
#include "foundation/SecretAccount.h"
#include "foundation/SecretStore.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/WireLog.h"
#include "support/WireLogCapture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace BarScene;

class AppModelBarsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup() after every test function, including each data row. Turning the
    // shared wire log off here keeps later tests from logging unless they capture on purpose.
    void cleanup() { WireLog::shared().setEnabled(false); }

    // ---- Looking for bars

    void scanReplacesTheListAndReports_data()
    {
        // Each row lists the raw discovery replies the responder gives, the serials the model
        // should end up listing, and the status line it should report.
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("report");
        // The replies arrive with BAR00002 first, but the expected list puts serialA first. This
        // row therefore also fixes the order in which the model keeps discovered bars.
        QTest::newRow("two bars") << QList<QByteArray>{discoveryReply("BAR00002", "Hall"), discoveryReply(serialA, "Attic")}
                                  << QStringList{serialA, "BAR00002"} << "Found 2 DiveVezs.";
        QTest::newRow("one bar") << QList<QByteArray>{discoveryReply(serialA, "Attic")} << QStringList{serialA} << "Found 1 DiveVez.";
        // An empty reply list must give the advice text instead of a count of zero.
        QTest::newRow("none") << QList<QByteArray>{} << QStringList{}
                              << "No DiveVezs found. Make sure the bar and this computer are on the same Wi-Fi, then look again.";
    }

    void scanReplacesTheListAndReports()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, serials);
        QFETCH(QString, report);
        // A scale of 0.05 runs every model wait at 5% of its length, so the scan window ends
        // quickly.
        ScopedTimeScale fast(0.05);
        Scene scene;
        scene.discovery.setReplies(replies);
        AppModel &model = scene.model();
        // Seeds a manual entry and a pending address check before scanning. The checks below show
        // that a scan drops both.
        AppModelTestAccess::setDiscovered(model, {DiveVez(QStringLiteral("manual-10.0.0.9"), {}, QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.9"), 7431)});
        AppModelTestAccess::setAddressChecks(model, {QStringLiteral("BAR00001@10.0.0.9")});

        model.scan();
        QVERIFY(model.isScanning());
        QVERIFY(model.scanStartedAt());
        // Starting a scan clears the pending address checks at once.
        QVERIFY(model.addressChecks().isEmpty());
        QCOMPARE(model.statusLine(), QStringLiteral("Looking for DiveVezs on your network…"));

        // A second request while one runs changes nothing and reports nothing.
        const auto startedAt = model.scanStartedAt();
        // The spy counts statusLineChanged so the test can show that a second scan() call is
        // silent.
        QSignalSpy status(&model, &AppModel::statusLineChanged);
        model.scan();
        QCOMPARE(status.size(), 0);
        QCOMPARE(model.scanStartedAt(), startedAt);

        // settles() polls the predicate until it holds or gives up. Once the scan ends, its start
        // time is cleared as well.
        QVERIFY(settles([&] { return !model.isScanning(); }));
        QCOMPARE(model.scanStartedAt(), std::nullopt);
        QStringList found;
        for (const DiveVez &bar : model.discovered())
            found.append(bar.serialNo);
        QCOMPARE(found, serials); // the manual entry is gone with the rest
        QCOMPARE(model.statusLine(), report);
    }

    // ---- Adding a bar by address

    void addByAddressThatAnswers()
    {
        // This test needs the discovery window to end quickly, so the same 0.05 scale applies.
        ScopedTimeScale fast(0.05);
        Scene scene;
        scene.discovery.setReplies({discoveryReply(serialA, "Attic")});
        AppModel &model = scene.model();
        model.setShowingAddIP(true);

        // The address is trimmed of blanks and tabs: the status line shows only 127.0.0.1. A
        // usable address also closes the add-by-address dialog.
        model.addDiveVez(QStringLiteral(" \t127.0.0.1 "));
        QCOMPARE(model.showingAddIP(), false);
        QCOMPARE(model.statusLine(), QStringLiteral("Probing 127.0.0.1…"));
        QVERIFY(settles([&] { return !model.discovered().isEmpty(); }));
        QCOMPARE(model.discovered().first().serialNo, serialA);
        QCOMPARE(model.statusLine(), QStringLiteral("Found Attic at 127.0.0.1. Press Pair."));
        // Forgetting another bar leaves it listed.
        model.unpair(Store::PairedDiveVez{QStringLiteral("BAR00009"), QStringLiteral("Cellar"), QStringLiteral("127.0.0.9")});
        QCOMPARE(model.discovered().size(), 1);

        // The same bar again is not listed twice.
        model.addDiveVez(QStringLiteral("127.0.0.1"));
        // Waiting until the status leaves the probing text ensures that the second probe has
        // finished before the list size is counted.
        QVERIFY(settles([&] { return model.statusLine() != QStringLiteral("Probing 127.0.0.1…"); }));
        QCOMPARE(model.discovered().size(), 1);
    }

    // A bar that is already paired gets no Pair button, so the report offers none.
    void addByAddressOfAPairedBarSaysSo()
    {
        // No time scale is set here. The discovery reply is enough to settle quickly.
        Scene scene;
        WireLogCapture capture;
        scene.discovery.setReplies({discoveryReply(serialA, "Attic")});
        // The bar is paired beforehand without a pinned fingerprint, so the probe should recognise
        // it by its serial alone.
        scene.pairBar(QStringLiteral("127.0.0.1"), std::nullopt, QStringLiteral("token"), QStringLiteral("Attic"));
        AppModel &model = scene.model();
        model.addDiveVez(QStringLiteral("127.0.0.1"));
        const QString found = QStringLiteral("Found Attic at 127.0.0.1. It is already paired with this computer.");
        // reports() gives every status line the model has reported. The test looks for the paired
        // wording and makes sure the Pair wording never appeared, even for a moment.
        QVERIFY(settles([&] { return reports(model).contains(found); }));
        QVERIFY(!reports(model).contains(QStringLiteral("Found Attic at 127.0.0.1. Press Pair.")));
    }

    void addByAddressWithoutAnswerTwiceKeepsOneEntry()
    {
        ScopedTimeScale fast(0.05);
        Scene scene; // the responder has no replies: nobody answers
        WireLogCapture capture;
        AppModel &model = scene.model();
        const QString noAnswer = QStringLiteral("No answer from 127.0.0.1 — added it anyway. Press Pair to try.");

        // Each attempt must add exactly one more no-answer report. The count matching the attempt
        // number shows that the second attempt reported again instead of being swallowed.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            model.addDiveVez(QStringLiteral("127.0.0.1"));
            QVERIFY(settles([&] { return reports(model).count(noAnswer) == attempt; }));
        }
        QCOMPARE(model.discovered().size(), 1);
        const DiveVez manual = model.discovered().first();
        // With no reply, the entry is built from the address alone: the serial is "manual-" plus
        // the address, the name is empty, the loopback address fills both address fields, and the
        // port is 7431.
        QCOMPARE(manual, DiveVez(QStringLiteral("manual-127.0.0.1"), QString(), loopback, loopback, 7431));
        // At least one probe was sent per attempt, so the second attempt really probed again.
        QVERIFY(scene.discovery.received().size() >= 2);

        // Forgetting it takes it off the list too: no search found it there.
        model.unpair(Store::PairedDiveVez{manual.serialNo, manual.name, manual.ip});
        QVERIFY(model.discovered().isEmpty());
    }

    void addByAddressOfBlanksDoesNothing()
    {
        Scene scene;
        AppModel &model = scene.model();
        model.setShowingAddIP(true);
        // An address made only of blanks is ignored: the dialog stays open and the status stays
        // Ready.
        model.addDiveVez(QStringLiteral("  \t "));
        QCOMPARE(model.showingAddIP(), true);
        QCOMPARE(model.statusLine(), QStringLiteral("Ready."));
        // The 100 ms wait gives any stray probe time to show up before the test checks that none
        // was sent.
        QTest::qWait(100);
        QVERIFY(model.discovered().isEmpty());
        QVERIFY(scene.discovery.received().isEmpty());
    }

    // ---- Pairing

    void pairingStoresSelectsAndLooksForModules()
    {
        // Navigation is set to logs and a pushed configuration is set beforehand, so the test can
        // see that a successful pairing changes both.
        ScopedTimeScale fast(0.1);
        Scene scene;
        serveModules(scene.bar, {endpoint("CUBE0001", "Cube", "VIVO_CUBE")});
        WireLogCapture capture;
        AppModel &model = scene.model();
        model.setNav(NavItem::logs);
        model.barPages().setPushedConfig(QByteArray("{}"));

        model.pair(foundBar(QStringLiteral("Kitchen")));
        QVERIFY(model.isWorking());
        QVERIFY(model.pairingStartedAt());
        // The prompt quotes the bar's name in curly quotes and states the 30-second approval
        // window.
        QCOMPARE(model.pairingPrompt(), QStringLiteral("Tap Approve on “Kitchen” within 30 seconds…"));
        QCOMPARE(model.statusLine(), QStringLiteral("Pairing with Kitchen — tap Approve on the DiveVez."));

        // Pairing goes to the control port, not to the port the discovery reply named.
        QVERIFY(settles([&] { return !scene.bar.received(Proto::actPair).isEmpty(); }));
        // The pair request must carry the client name checked here in its JSON body.
        QVERIFY(QJsonDocument(scene.bar.received(Proto::actPair).first()).toJson().contains("Quillmor for Linux"));
        // Approving with the bar's own token makes the model receive the token it is expected to
        // store.
        scene.bar.approvePairing(scene.bar.token());

        QVERIFY(settles([&] { return !model.paired().isEmpty(); }));
        // The token reached the secret store, not only the model's memory.
        QCOMPARE(scene.storedToken(), scene.bar.token());
        const Store::PairedDiveVez paired = model.paired().first();
        QCOMPARE(paired.serialNo, serialA);
        QCOMPARE(paired.name, QStringLiteral("Kitchen"));
        QCOMPARE(paired.lastIp, loopback);
        // The certificate fingerprint seen during pairing is pinned in the paired record.
        QCOMPARE(paired.certSHA256, scene.bar.identity().fingerprint);
        QCOMPARE(model.selectedSerial(), serialA);
        QCOMPARE(model.barPages().pushedConfig(), std::nullopt); // the selection rule ran
        QCOMPARE(model.pairingPrompt(), std::nullopt);
        QCOMPARE(model.pairingStartedAt(), std::nullopt);
        QCOMPARE(model.nav(), NavItem::diveVezPage);

        // The module search follows at once.
        QVERIFY(model.isWorking());
        QVERIFY(settles([&] { return !model.isWorking(); }));
        QCOMPARE(model.modules().size(), 1);
        QCOMPARE(model.selectedModuleSerial(), QStringLiteral("CUBE0001"));
        // This is the complete sequence of reports: the pairing start, the pin, the module search
        // with its wake-up hint, and the singular "module" result.
        QCOMPARE(reports(model), (QStringList{
                                            "Pairing with Kitchen — tap Approve on the DiveVez.",
                                            "Paired with Kitchen. Certificate pinned.",
                                            "Looking for modules on Kitchen… (tap the bar's screen so they are awake)",
                                            "Found 1 module: Cube.",
                                        }));
        VERIFY_LINK_UP(model);
    }

    void pairingUsesTheLabelAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // A missing name falls back to the serial as the label.
        QTest::newRow("no name: the serial") << QString() << serialA;
        // Markup and %-placeholders in the name must show literally. The label is not run through
        // formatting or HTML.
        QTest::newRow("markup and placeholders stay text") << "<b>%1 & %2</b>" << "<b>%1 & %2</b>";
    }

    void pairingUsesTheLabelAsText()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        ScopedTimeScale fast(0.1);
        Scene scene;
        serveModules(scene.bar, {});
        AppModel &model = scene.model();

        model.pair(foundBar(name));
        // The expected text is built by concatenation rather than arg(), so the placeholders in
        // the label stay literal on this side too.
        QCOMPARE(model.pairingPrompt(), QStringLiteral("Tap Approve on “") + label + QStringLiteral("” within 30 seconds…"));
        QCOMPARE(model.statusLine(), QStringLiteral("Pairing with ") + label + QStringLiteral(" — tap Approve on the DiveVez."));
        QVERIFY(settles([&] { return !scene.bar.received(Proto::actPair).isEmpty(); }));
        scene.bar.approvePairing(scene.bar.token());
        QVERIFY(settles([&] { return !model.paired().isEmpty() && !model.isWorking(); }));
        QCOMPARE(model.paired().first().name, label);
        // The bar serves no modules, so the pairing ends with the no-modules advice.
        QCOMPARE(model.statusLine(), QStringLiteral("No modules found. Tap the bar's screen to wake them, then Find modules again."));
    }

    void pairingThatFailsKeepsNothing_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("report");
        QTest::newRow("refused on the bar")
            << "reject" << FriendlyError::text(DiderOroError::pairingRejected(403, QStringLiteral("denied")));
        // In the "wait" row the test does nothing, and the scaled approval window runs out.
        QTest::newRow("nobody tapped Approve") << "wait" << FriendlyError::text(DiderOroError::pairingTimedOut());
    }

    void pairingThatFailsKeepsNothing()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, report);
        ScopedTimeScale fast(0.1); // the 30-second approval window lasts 3 s
        Scene scene;
        AppModel &model = scene.model();

        model.pair(foundBar(QStringLiteral("Kitchen")));
        QVERIFY(settles([&] { return !scene.bar.received(Proto::actPair).isEmpty(); }));
        // Only the reject row answers the request; the other row lets the time-out decide.
        if (outcome == QLatin1String("reject"))
            scene.bar.rejectPairing(403, QStringLiteral("denied"));
        QVERIFY(settles([&] { return !model.isWorking(); }));
        QCOMPARE(model.statusLine(), QStringLiteral("Pairing did not complete: ") + report);
        QCOMPARE(model.pairingPrompt(), std::nullopt);
        QCOMPARE(model.pairingStartedAt(), std::nullopt);
        QVERIFY(model.paired().isEmpty());
        QCOMPARE(model.selectedSerial(), std::nullopt);
        QCOMPARE(scene.storedToken(), std::nullopt);
        // A failed pairing must also close every connection it opened to the bar.
        QVERIFY(settles([&] { return scene.bar.openConnectionCount() == 0; }));
    }

    void pairingAndModuleSearchExcludeEachOther()
    {
        ScopedTimeScale fast(0.1);
        Scene scene;
        // The bar is fully paired beforehand, so a module search would be possible if nothing
        // blocked it.
        scene.pairBar(loopback, scene.bar.identity().fingerprint, scene.bar.token());
        serveModules(scene.bar, {});
        AppModel &model = scene.model();

        // A pairing waiting for approval keeps a module search out, and a second pairing.
        model.pair(foundBar(QStringLiteral("Other"), QStringLiteral("BAR00002")));
        model.refreshModules();
        model.pair(foundBar(QStringLiteral("Third"), QStringLiteral("BAR00003")));
        QCOMPARE(model.statusLine(), QStringLiteral("Pairing with Other — tap Approve on the DiveVez."));
        // Nobody approves, so this waits for the scaled approval window to expire.
        QVERIFY(settles([&] { return !model.isWorking(); })); // nobody approves
        QCOMPARE(scene.bar.received(Proto::actPair).size(), 1);
        QVERIFY(scene.bar.received(Proto::actModuleStartDiscovery).isEmpty());

        // A module search keeps a pairing out.
        model.refreshModules();
        // The module search has started. The pair() call that follows must not show a prompt or
        // send a second pair request.
        QVERIFY(model.isWorking());
        model.pair(foundBar(QStringLiteral("Other"), QStringLiteral("BAR00002")));
        QCOMPARE(model.pairingPrompt(), std::nullopt);
        QVERIFY(settles([&] { return !model.isWorking(); }));
        QCOMPARE(scene.bar.received(Proto::actPair).size(), 1);
        QCOMPARE(model.statusLine(), QStringLiteral("No modules found. Tap the bar's screen to wake them, then Find modules again."));
    }

    void pairingWhoseTokenIsNotStoredSaysSo()
    {
        ScopedTimeScale fast(0.1);
        Scene scene;
        serveModules(scene.bar, {endpoint("CUBE0001", "Cube", "VIVO_CUBE")});
        // Every write to the secret store now fails with an authentication error, so the approved
        // token cannot be saved.
        scene.fixture.secrets->failWrites(SecretStatus::authFailed);
        AppModel &model = scene.model();

        model.pair(foundBar(QStringLiteral("Kitchen")));
        QVERIFY(settles([&] { return !scene.bar.received(Proto::actPair).isEmpty(); }));
        scene.bar.approvePairing(scene.bar.token());
        QVERIFY(settles([&] { return !model.isWorking(); }));

        // The status line quotes the store's status code and asks for a new pairing.
        QCOMPARE(model.statusLine(),
                 QStringLiteral("Paired with Kitchen, but the token could not be stored (Keychain status -25293) — pair again."));
        QCOMPARE(scene.storedToken(), std::nullopt);
        // The bar is usable until Quillmor quits: recorded, selected and linked.
        QCOMPARE(model.selectedSerial(), serialA);
        QCOMPARE(model.paired().first().certSHA256, scene.bar.identity().fingerprint);
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        // The 200 ms wait shows that no module search follows, unlike after a pairing whose token
        // was stored.
        QTest::qWait(200);
        QVERIFY(scene.bar.received(Proto::actModuleStartDiscovery).isEmpty()); // the warning stays in view
        VERIFY_LINK_UP(model);
    }

    void pairingTheSelectedBarAgain_data()
    {
        QTest::addColumn<bool>("newToken");
        QTest::addColumn<bool>("newCertificate");
        QTest::addColumn<bool>("restarts");
        // The link restarts only if the new pairing brings a different token or a different
        // certificate. Re-pairing with both unchanged keeps the running link.
        QTest::newRow("same token and certificate") << false << false << false;
        QTest::newRow("new token") << true << false << true;
        QTest::newRow("new certificate") << false << true << true;
    }

    void pairingTheSelectedBarAgain()
    {
        QFETCH(bool, newToken);
        QFETCH(bool, newCertificate);
        QFETCH(bool, restarts);
        ScopedTimeScale fast(0.1);
        Scene scene;
        scene.pairBar(loopback, scene.bar.identity().fingerprint, scene.bar.token());
        serveModules(scene.bar, {});
        AppModel &model = scene.model();
        VERIFY_LINK_UP(model);
        // The spy starts after the link is up, so it counts only the changes that the re-pairing
        // causes.
        QSignalSpy linkChanges(&model, &AppModel::linkChanged);

        if (newToken)
            scene.bar.setToken(QStringLiteral("token-after-reset"));
        if (newCertificate)
            scene.bar.setIdentity(TestCertificates::barB());
        model.pair(foundBar(QStringLiteral("Kitchen")));
        QVERIFY(settles([&] { return !scene.bar.received(Proto::actPair).isEmpty(); }));
        scene.bar.approvePairing(scene.bar.token());
        // The no-modules status marks the end of the module search that follows the pairing.
        QVERIFY(settles([&] { return model.statusLine().startsWith(QStringLiteral("No modules found")); }));

        QCOMPARE(scene.storedToken(), scene.bar.token());
        QCOMPARE(model.paired().first().certSHA256, scene.bar.identity().fingerprint);
        QVERIFY(linkUp(model));
        // A restart shows up as at least one linkChanged signal. With no restart there must be
        // none.
        QCOMPARE(!linkChanges.isEmpty(), restarts);
        if (restarts) {
            // The link came back with what the new pairing gave.
            const QJsonObject lastAuth = scene.bar.received(Proto::actAuth).last();
            QCOMPARE(lastAuth.value("data").toString(), scene.bar.token());
        }
    }

    // ---- Forgetting a bar

    void unpairForgetsTheBar_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<std::optional<QString>>("selectedAfter");
        QTest::addColumn<int>("modulesAfter");
        // Removing the selected bar clears the selection and its modules. Removing the other bar
        // keeps serialA selected along with its one module.
        QTest::newRow("the selected bar") << serialA << std::optional<QString>() << 0;
        QTest::newRow("another bar") << "BAR00002" << std::optional<QString>(serialA) << 1;
    }

    void unpairForgetsTheBar()
    {
        QFETCH(QString, removed);
        QFETCH(std::optional<QString>, selectedAfter);
        QFETCH(int, modulesAfter);
        Scene scene;
        // Two bars are paired, and by the row data serialA ends up selected. Each bar has its own
        // token, so the test can check that only the removed bar's token is deleted.
        scene.pairBar(QStringLiteral("127.0.0.2"), scene.bar.identity().fingerprint, QStringLiteral("token-a"));
        scene.fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Hall"), QStringLiteral("127.0.0.3"),
                                   scene.bar.identity().fingerprint, QStringLiteral("token-b"));
        AppModel &model = scene.model();
        // One module is seeded, so the test can see whether it survives the unpair.
        AppModelTestAccess::setModules(model, {AttachedModule{"m1", "Knob", "KNOB_KEY", true, "KNOB0001", std::nullopt}});
        // The selected bar is first in the paired list, and BAR00002 is second.
        const Store::PairedDiveVez bar = removed == serialA ? model.paired().at(0) : model.paired().at(1);

        model.unpair(bar);
        QCOMPARE(model.selectedSerial(), selectedAfter);
        QCOMPARE(model.modules().size(), modulesAfter);
        QCOMPARE(model.paired().size(), 1);
        QVERIFY(model.paired().first().serialNo != removed);
        // Forgetting a bar also deletes its token from the secret store.
        QCOMPARE(scene.fixture.store->secret(SecretAccount::barToken(removed)), std::nullopt);
        QCOMPARE(model.statusLine(), QStringLiteral("Removed ") + bar.name + u'.');
    }
};

QUILLMOR_TEST(AppModelBarsTest)

#include "AppModelBarsTest.moc"
