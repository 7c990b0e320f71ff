/*
 * Tests AppModel in three areas. The first is adopting an address discovery reports for a paired
 * bar, which happens only after a pinned connection with the stored token succeeds. The second is
 * building the selected bar's module list from a live search and from the cache. The third is the
 * status line left by moving old token files into a secret store. Each test arranges pairing,
 * cached endpoints or token files through the fixture's store, builds the model, drives it and
 * waits with settles for asynchronous work. ScopedTimeScale shortens timings where real
 * connections run.
 */
#include "core/model/BarScene.h"

#include "hub/BarPages.h"
#include "support/AppModelTestAccess.h"

#include "protocol/DiderOroError.h"
#include "protocol/FriendlyError.h"
#include "support/MemorySecretStore.h"
#include "foundation/SecretAccount.h"
#include "foundation/SecretStore.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/WireLog.h"
#include "support/WireLogCapture.h"

#include <QtTest>

#include <algorithm>

using namespace BarScene;

namespace {

// A keyring that refuses to keep one slot.
class RefusingSecretStore : public MemorySecretStore
{
public:
    // kind is passed on to MemorySecretStore; refusedAccount names the one account this store will
    // not keep.
    RefusingSecretStore(QString kind, QString refusedAccount)
        : MemorySecretStore(std::move(kind)), m_refused(std::move(refusedAccount)) {}
    qint32 set(const std::optional<QString> &value, const SecretAccount &slot) override
    {
        // Exact match on the account name. A row that uses "*" matches no account here and refuses
        // every write through failWrites instead.
        if (slot.account() == m_refused)
            return SecretStatus::authFailed;
        return MemorySecretStore::set(value, slot);
    }

private:
    QString m_refused;
};

} // namespace

// A bar's new address, the module list of the selected bar and the secret migration's report.
class AppModelBarModulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turns the shared wire log off after every test so its state does not carry into the next.
    void cleanup() { WireLog::shared().setEnabled(false); }

    // ---- Confirming a new address

    void confirmingANewAddress_data()
    {
        // Rows. "accepted": the bar answers at loopback with the pinned certificate and the stored
        // token. "another certificate": the pin is a different bar's fingerprint. "token refused":
        // the stored token is "revoked". "no answer": the claimed address is 127.0.0.3.
        QTest::addColumn<QString>("claimed");
        QTest::addColumn<bool>("pinnedOther");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reason"); // empty: adopted
        QTest::newRow("accepted") << loopback << false << QString() << QString();
        QTest::newRow("another certificate") << loopback << true << QString() << "its certificate is not the pinned one";
        QTest::newRow("token refused") << loopback << false << "revoked" << "it did not accept the stored token";
        QTest::newRow("no answer") << "127.0.0.3" << false << QString() << "it did not answer a pinned connection";
    }

    void confirmingANewAddress()
    {
        QFETCH(QString, claimed);
        QFETCH(bool, pinnedOther);
        QFETCH(QString, token);
        QFETCH(QString, reason);
        ScopedTimeScale fast(0.1);
        Scene scene;
        // The pin is either the bar's own fingerprint or another bar's, which makes the
        // certificate check fail.
        const QString pin = pinnedOther ? TestCertificates::barB().fingerprint : scene.bar.identity().fingerprint;
        const QString oldIp = QStringLiteral("127.0.0.2"); // nobody listens there
        // An empty token column means the bar's real token is stored.
        scene.pairBar(oldIp, pin, token.isEmpty() ? scene.bar.token() : token);
        WireLogCapture capture;
        AppModel &model = scene.model();
        AppModelTestAccess::discover(model, {DiveVez(serialA, QStringLiteral("2.1"), claimed, QStringLiteral("Kitchen"), 7431)});

        QCOMPARE(model.address(serialA), oldIp); // kept until the check succeeds
        const QString key = serialA + u'@' + claimed;
        QVERIFY(model.addressChecks().contains(key));

        if (reason.isEmpty()) {
            // On success lastIp becomes the claimed address, the pin stays the same, and the check
            // entry is removed.
            QVERIFY(settles([&] { return model.paired().first().lastIp == claimed; }));
            QCOMPARE(model.paired().first().certSHA256, pin);
            QVERIFY(!model.addressChecks().contains(key));
            QCOMPARE(model.statusLine(), QStringLiteral("DiveVez moved to 127.0.0.1 (was 127.0.0.2; confirmed by its pinned "
                                                        "certificate and the stored token)."));
            QCOMPARE(model.address(serialA), claimed);
            VERIFY_LINK_UP(model); // restarted on the new address
            return;
        }

        const QString report = QStringLiteral("A discovery reply names Kitchen at ") + claimed + QStringLiteral(", but ") + reason
            + QStringLiteral(" — still using 127.0.0.2.");
        QVERIFY(settles([&] { return model.statusLine() == report; }));
        QCOMPARE(model.paired().first().lastIp, oldIp);
        // The wire log records the refusal with the same reason and the address that is kept.
        QVERIFY(capture.lines(QStringLiteral("--")).contains(QStringLiteral("address ") + claimed + QStringLiteral(" claimed for ")
                                                             + serialA + QStringLiteral(" by discovery not adopted: ") + reason
                                                             + QStringLiteral(" — keeping 127.0.0.2")));

        // Tried once per address until the next scan.
        const int connections = scene.bar.connectionCount();
        // Replaces the status line, so a repeated check would show up as the report returning.
        model.say(QStringLiteral("later"));
        AppModelTestAccess::discover(model, {DiveVez(serialA, QStringLiteral("2.1"), claimed, QStringLiteral("Kitchen"), 7431)});
        QCOMPARE(model.address(serialA), oldIp);
        // After the wait, the status is still "later" and the bar saw no new connection, so the
        // same claim was not checked again.
        QTest::qWait(300);
        QCOMPARE(model.statusLine(), QStringLiteral("later"));
        QCOMPARE(scene.bar.connectionCount(), connections);

        // After a finished scan the same reply starts the check again, and the report comes back.
        model.scan();
        QVERIFY(settles([&] { return !model.isScanning(); }));
        AppModelTestAccess::discover(model, {DiveVez(serialA, QStringLiteral("2.1"), claimed, QStringLiteral("Kitchen"), 7431)});
        QVERIFY(settles([&] { return model.statusLine() == report; }));
    }

    // With no stored token the check never starts: no entry is recorded, and after 100 ms the bar
    // has had no connection.
    void confirmingNeedsAStoredToken()
    {
        Scene scene;
        scene.pairBar(QStringLiteral("127.0.0.2"), scene.bar.identity().fingerprint, QString());
        AppModel &model = scene.model();
        model.confirmAddress(loopback, model.paired().first());
        QVERIFY(model.addressChecks().isEmpty());
        QTest::qWait(100);
        QCOMPARE(scene.bar.connectionCount(), 0);
    }

    // The check starts where discovery's results arrive: a scan that finds the bar at its
    // new address moves it there.
    void aScanConfirmsANewAddress()
    {
        ScopedTimeScale fast(0.05);
        Scene scene;
        scene.pairBar(QStringLiteral("127.0.0.2"), scene.bar.identity().fingerprint, scene.bar.token());
        scene.discovery.setReplies({discoveryReply(serialA, QStringLiteral("Kitchen"))});
        AppModel &model = scene.model();
        // Nothing has connected before the scan.
        QCOMPARE(scene.bar.connectionCount(), 0);

        model.scan();
        // The scripted reply puts the bar at loopback, and the scan's results lead to the same
        // check and move as a direct discovery.
        QVERIFY(settles([&] { return model.paired().first().lastIp == loopback; }));
        QCOMPARE(model.statusLine(), QStringLiteral("DiveVez moved to 127.0.0.1 (was 127.0.0.2; confirmed by its pinned "
                                                    "certificate and the stored token)."));
        VERIFY_LINK_UP(model);
    }

    // ---- Modules

    void moduleSearchStartsFromWhatIsKnown()
    {
        // Three sources: the bar serves only the knob, the cached endpoints hold the cube, and the
        // remembered modules hold the cube and the sense cube.
        ScopedTimeScale fast(0.1);
        Scene scene;
        scene.pairBar(loopback, scene.bar.identity().fingerprint, scene.bar.token());
        const QJsonObject cube = endpoint("CUBE0001", "Cube", "VIVO_CUBE");
        const QJsonObject knob = endpoint("KNOB0001", "Knob", "KNOB_KEY");
        const QJsonObject sleeping = endpoint("SENS0001", "Sense", "SENSE_CUBE");
        serveModules(scene.bar, {knob});
        scene.fixture.store->saveEndpoints(arrayBytes({cube}), serialA);
        scene.fixture.store->rememberModules({cube, sleeping}, serialA);
        WireLogCapture capture;
        AppModel &model = scene.model(); // restores the cached cube
        QCOMPARE(model.selectedModuleSerial(), QStringLiteral("CUBE0001"));
        // At start-up only the cached endpoints count, which is one module.
        QCOMPARE(model.statusLine(), QStringLiteral("1 module from the last scan. Use Find modules to rescan."));

        model.refreshModules();
        QCOMPARE(model.statusLine(), QStringLiteral("Looking for modules on Kitchen… (tap the bar's screen so they are awake)"));
        QVERIFY(settles([&] { return !model.isWorking(); }));

        // The cached cube and the remembered sense cube went to the bar with the awake knob.
        QStringList serials;
        for (const AttachedModule &module : model.modules())
            serials.append(module.serial);
        // The merged list holds the knob from the bar, the cube from the cache and the sense cube
        // from the remembered list.
        QCOMPARE(serials, (QStringList{"CUBE0001", "KNOB0001", "SENS0001"}));
        QCOMPARE(model.selectedModuleSerial(), QStringLiteral("CUBE0001")); // still listed: kept
        QCOMPARE(model.statusLine(), QStringLiteral("Found 3 modules: Cube, Knob, Sense."));
        // The endpoint cache is rewritten to match the shown list exactly.
        QCOMPARE(DiveVezSession::modulesFromEndpoints(*scene.fixture.store->loadEndpoints(serialA)), model.modules());
        // The remembered modules now hold all three serials, in the same order as the list.
        QCOMPARE(scene.fixture.store->knownModules(serialA).keys(), serials);
        const QStringList events = capture.lines(QStringLiteral("--"));
        // The wire log reports three modules written to the bar.
        QVERIFY(std::any_of(events.begin(), events.end(), [](const QString &line) {
            return line.startsWith(QStringLiteral("provision: wrote 3 modules ("));
        }));
    }

    void moduleSearchGuardsAndFailures()
    {
        ScopedTimeScale fast(0.1);
        {
            // With no bar selected, the search does nothing and the status stays "Ready.".
            Scene scene; // no bar selected: nothing at all
            AppModel &model = scene.model();
            model.refreshModules();
            QCOMPARE(model.isWorking(), false);
            QCOMPARE(model.statusLine(), QStringLiteral("Ready."));
        }
        {
            Scene scene;
            // A paired bar with an empty token stops the search before any work, with a request to
            // pair again.
            scene.pairBar(loopback, scene.bar.identity().fingerprint, QString());
            AppModel &model = scene.model();
            model.refreshModules();
            QCOMPARE(model.isWorking(), false);
            QCOMPARE(model.statusLine(), QStringLiteral("No stored token for this DiveVez — pair it again."));
        }
        {
            Scene scene;
            // A refused token ends the search with the auth-rejected text, and the earlier module
            // list and cache are left untouched.
            scene.pairBar(loopback, scene.bar.identity().fingerprint, QStringLiteral("revoked"));
            scene.fixture.store->saveEndpoints(arrayBytes({endpoint("KNOB0001", "Knob", "KNOB_KEY")}), serialA);
            AppModel &model = scene.model();
            const QList<AttachedModule> before = model.modules();
            model.refreshModules();
            QVERIFY(settles([&] { return !model.isWorking(); }));
            QCOMPARE(model.statusLine(), QStringLiteral("Could not find modules: ") + FriendlyError::text(DiderOroError::authRejected()));
            QCOMPARE(model.modules(), before);
            QCOMPARE(*scene.fixture.store->loadEndpoints(serialA), arrayBytes({endpoint("KNOB0001", "Knob", "KNOB_KEY")}));
        }
    }

    void moduleSearchForABarNoLongerSelectedIsOnlyCached()
    {
        ScopedTimeScale fast(0.1);
        Scene scene;
        scene.pairBar(loopback, scene.bar.identity().fingerprint, scene.bar.token());
        scene.fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Hall"), QStringLiteral("127.0.0.3"),
                                   scene.bar.identity().fingerprint, QStringLiteral("token-b"));
        serveModules(scene.bar, {endpoint("KNOB0001", "Knob", "KNOB_KEY")});
        AppModel &model = scene.model();

        // The search result still belongs to serialA even after the selection changes.
        model.refreshModules();
        // The user chooses the other bar while the search runs.
        model.selectBar(QStringLiteral("BAR00002"));
        QVERIFY(settles([&] { return !model.isWorking(); }));
        // The newly selected bar shows no modules and no selected module, while serialA's cache
        // got the knob from the search.
        QVERIFY(model.modules().isEmpty());
        QCOMPARE(model.selectedModuleSerial(), std::nullopt);
        QCOMPARE(DiveVezSession::modulesFromEndpoints(*scene.fixture.store->loadEndpoints(serialA)).size(), 1);
    }

    // Modules are named M1, M2 and so on in the order of types. "still listed": M2 stays selected.
    // "gone: the first cube": GONE is missing, and M2 is the first VIVO_CUBE. "gone, no cube":
    // nothing is selected and there is no VIVO_CUBE, so M1 is chosen. The status counts the cached
    // modules.
    void cachedModulesChooseTheShownModule_data()
    {
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<QString>("report");
        const std::optional<QString> none;
        QTest::newRow("still listed: kept") << std::optional<QString>("M2") << QStringList{"KNOB_KEY", "SENSE_CUBE"}
                                            << std::optional<QString>("M2") << "2 modules from the last scan. Use Find modules to rescan.";
        QTest::newRow("gone: the first cube") << std::optional<QString>("GONE") << QStringList{"KNOB_KEY", "VIVO_CUBE", "VIVO_CUBE"}
                                              << std::optional<QString>("M2") << "3 modules from the last scan. Use Find modules to rescan.";
        QTest::newRow("gone, no cube: the first") << none << QStringList{"KNOB_KEY", "SENSE_CUBE"} << std::optional<QString>("M1")
                                                  << "2 modules from the last scan. Use Find modules to rescan.";
    }

    void cachedModulesChooseTheShownModule()
    {
        QFETCH(std::optional<QString>, before);
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, after);
        QFETCH(QString, report);
        Scene scene;
        scene.pairBar(QStringLiteral("127.0.0.2"), scene.bar.identity().fingerprint, QStringLiteral("token-a"));
        AppModel &model = scene.model();
        QList<QJsonObject> endpoints;
        // Serial "M<n>" and name "Module <n>" with n counting from 1, so types.at(1) becomes M2.
        for (qsizetype i = 0; i < types.size(); ++i)
            endpoints.append(endpoint(QStringLiteral("M%1").arg(i + 1), QStringLiteral("Module %1").arg(i + 1), types.at(i)));
        scene.fixture.store->saveEndpoints(arrayBytes(endpoints), serialA);
        model.setSelectedModuleSerial(before);

        model.loadCachedModules();
        QCOMPARE(model.modules().size(), types.size());
        QCOMPARE(model.selectedModuleSerial(), after);
        QCOMPARE(model.statusLine(), report);
    }

    // An empty array, bytes that are not JSON, and an object instead of an array all list no
    // modules.
    void cachedModulesThatListNothingChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("cached");
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("not json");
        QTest::newRow("an object") << QByteArray("{\"serialNumber\":\"M1\"}");
    }

    void cachedModulesThatListNothingChangeNothing()
    {
        QFETCH(QByteArray, cached);
        Scene scene;
        scene.pairBar(QStringLiteral("127.0.0.2"), scene.bar.identity().fingerprint, QStringLiteral("token-a"));
        AppModel &model = scene.model();
        const QList<AttachedModule> shown{AttachedModule{"m1", "Knob", "KNOB_KEY", true, "KNOB0001", std::nullopt}};
        AppModelTestAccess::setModules(model, shown);
        scene.fixture.store->saveEndpoints(cached, serialA);

        model.loadCachedModules();
        // The shown list and the status line stay as they were.
        QCOMPARE(model.modules(), shown);
        QCOMPARE(model.statusLine(), QStringLiteral("Ready."));
    }

    // ---- Secret migration

    void migrationReport_data()
    {
        // Token files sit at tokens/<serial>.token in the app folder. The report names the
        // backend's kind, uses the singular for one secret, and when any secret fails it reports
        // only the failures. With no files the status stays "Ready.".
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("tokenFiles");
        QTest::addColumn<QString>("refused"); // the account the backend will not keep
        QTest::addColumn<QString>("report");
        QTest::newRow("one moved") << "Keychain" << QStringList{"AAAA1111"} << QString()
                                   << "Moved 1 secret to the Keychain and deleted the old files. Older backups may still hold "
                                      "those files.";
        QTest::newRow("two moved, files") << "files" << QStringList{"AAAA1111", "BBBB2222"} << QString()
                                          << "Moved 2 secrets to the files and deleted the old files. Older backups may still hold "
                                             "those files.";
        QTest::newRow("one failed wins over one moved")
            << "Keychain" << QStringList{"AAAA1111", "BBBB2222"} << "bar-token:BBBB2222"
            << "1 secret could not be moved to the Keychain; the old copies are kept and it is tried again at the next launch.";
        QTest::newRow("two failed") << "Keychain" << QStringList{"AAAA1111", "BBBB2222"} << "*"
                                    << "2 secrets could not be moved to the Keychain; the old copies are kept and it is tried "
                                       "again at the next launch.";
        QTest::newRow("nothing to move") << "Keychain" << QStringList{} << QString() << "Ready.";
    }

    void migrationReport()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, tokenFiles);
        QFETCH(QString, refused);
        QFETCH(QString, report);
        AppModelFixture fixture;
        const QString folder = fixture.folder.path() + QStringLiteral("/app");
        for (const QString &serial : tokenFiles)
            Fixture::write(folder, QStringLiteral("tokens/") + serial + QStringLiteral(".token"), "old token of " + serial.toUtf8());
        auto backend = std::make_shared<RefusingSecretStore>(kind, refused);
        // "*" stands for refusing every account: the whole backend fails its writes.
        if (refused == QLatin1String("*"))
            backend->failWrites(SecretStatus::authFailed);
        // The Store is built after the files exist and over the chosen backend, and its migration
        // report is ready before any model is made.
        fixture.store = std::make_unique<Store>(folder, backend, fixture.defaults.get());

        // The model sets its status line from the store's migration report when it is created.
        AppModel &model = fixture.makeModel();
        QCOMPARE(model.statusLine(), report);
    }

    void migrationDoneBeforeSaysNothing()
    {
        AppModelFixture fixture;
        const QString folder = fixture.folder.path() + QStringLiteral("/app");
        Fixture::write(folder, QStringLiteral("tokens/AAAA1111.token"), "old");
        fixture.store = std::make_unique<Store>(folder, fixture.secrets, fixture.defaults.get());
        // The second Store over the same folder marks its report as skipped, and a skipped report
        // leaves the status at "Ready.".
        fixture.store = std::make_unique<Store>(folder, fixture.secrets, fixture.defaults.get()); // the next launch
        QVERIFY(fixture.store->migrationReport()->skipped);
        QCOMPARE(fixture.makeModel().statusLine(), QStringLiteral("Ready."));
    }

    void secretsTypedLastAreWrittenAtQuit()
    {
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        model.barPages().setSecret(QStringLiteral("linear"), QStringLiteral("typed just now"));
        const SecretAccount slot = Store::account(QStringLiteral("linear"));
        // A freshly typed secret is not written yet.
        QCOMPARE(fixture.secrets->peek(slot), std::nullopt); // waiting for more typing

        // invokeMethod emits the aboutToQuit signal as a quit would, which writes the pending
        // secret at once.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QCOMPARE(fixture.secrets->peek(slot), QStringLiteral("typed just now"));
    }
};

QUILLMOR_TEST(AppModelBarModulesTest)

#include "AppModelBarModulesTest.moc"
