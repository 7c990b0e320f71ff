#include "CubeScene.h"

#include "core/AppModel.h"
#include "maintenance/MaintenanceArea.h"
#include "protocol/DiveVezSession.h"
#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

// (layer id, widget id) of every layer in a package's config.json.
QList<QPair<qint64, qint64>> cubeSendLayersOf(const QByteArray &tgz)
{
    QList<QPair<qint64, qint64>> layers;
    const QJsonObject config = QJsonDocument::fromJson(CubeScene::tarMember(tgz, QStringLiteral("config.json"))).object();
    for (const QJsonValue &layer : config.value(QLatin1String("layers")).toArray()) {
        const QJsonObject object = layer.toObject();
        layers.append({object.value(QLatin1String("id")).toInteger(),
                       object.value(QLatin1String("items")).toArray().first().toObject().value(QLatin1String("id")).toInteger()});
    }
    return layers;
}

QList<QPair<qint64, qint64>> cubeSendGapless(int count)
{
    QList<QPair<qint64, qint64>> layers;
    for (int n = 1; n <= count; ++n)
        layers.append({n, n + 100});
    return layers;
}

qint64 cubeSendCardValue(int card)
{
    return DiveVezSession::layerWidgetValue(card, card + 100);
}

bool cubeSendLogHolds(const AppModel &model, const QString &text)
{
    for (const AppModel::LogEntry &entry : model.log()) {
        if (entry.text == text)
            return true;
    }
    return false;
}

StepProgress::State cubeSendStep(const StepProgress &progress, const QString &id)
{
    for (const StepProgress::Step &step : progress.steps) {
        if (step.id == id)
            return step.state;
    }
    return StepProgress::State::pending;
}

} // namespace

class CubeSendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsOnePackageOfThreeCards()
    {
        CubeScene scene;
        scene.settings->setVivoPicturePath(scene.writePicture(64, 64, Qt::red));
        scene.chooseCards({"weather", "date", "picture"});
        AppModel &model = scene.model();

        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());
        QVERIFY2(model.cube().cubeProgress().succeeded(), qPrintable(model.cube().cubeProgress().failure.value_or(QString())));
        QCOMPARE(scene.uploads.requests().size(), 1);
        const QByteArray tgz = scene.package(0);
        const QString listing = CubeScene::tarListing(tgz);
        for (const char *member : {"com_res101/default.bin", "com_res102/pressed.bin", "com_res103/default.bin", "config.json"})
            QVERIFY2(listing.contains(QLatin1String(member)), qPrintable(listing));
        QCOMPARE(cubeSendLayersOf(tgz), cubeSendGapless(3));
        QCOMPARE(scene.cardWrites(), QList<qint64>{CubeArea::firstCardValue});

        const CubeArea &cube = model.cube();
        QCOMPARE(cube.vivoLayerNames(), (QStringList{"Weather", "Date", "Picture"}));
        QCOMPARE(cube.vivoLayerImages().keys(), (QList<int>{1, 2, 3}));
        QCOMPARE(cube.vivoLayerImages().value(3).size(), QSize(240, 240));
        QCOMPARE(cube.lastPublishedVivoLayers(), 3);
        QCOMPARE(scene.settings->vivoLayerCount(), 3);
        QCOMPARE(cube.vivoLayerShowing(), OptionalInt(1));
        QCOMPARE(cube.currentThemeLabel(), QStringLiteral("Weather"));
        QCOMPARE(cube.cubeProgress().steps.first().title, QStringLiteral("Drawing 3 cards"));
    }

    void summaryLine_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("timed, two cards, 5 s") << QStringList{"weather", "date"} << int(AppSettings::SwitchMode::timed) << 5
                                               << "Cube: Weather, Date — switching every 10 s." << true;
        QTest::newRow("timed, one card") << QStringList{"date"} << int(AppSettings::SwitchMode::timed) << 30 << "Date is on the cube."
                                         << false;
        QTest::newRow("button, three cards") << QStringList{"weather", "date", "claude"} << int(AppSettings::SwitchMode::button) << 30
                                             << "3 cards on the cube; switch them with the RozEzu or the bar's button." << false;
    }
    void summaryLine()
    {
        QFETCH(QStringList, cards);
        QFETCH(int, mode);
        QFETCH(int, seconds);
        QFETCH(QString, summary);
        QFETCH(bool, rotates);

        CubeScene scene;
        scene.chooseCards(cards, AppSettings::SwitchMode(mode), seconds);
        scene.settings->setVivoRotationOn(!rotates);
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QCOMPARE(model.cube().themeRunning(), rotates);
        QCOMPARE(scene.settings->vivoRotationOn(), rotates);
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), summary, 15000);
        QCOMPARE(model.cube().themeRunning(), rotates);
        model.cube().stopThemeRotation();
        QVERIFY(!model.cube().themeRunning());
        QVERIFY(!scene.settings->vivoRotationOn());
    }

    // The rotation's refreshes skip a package whose pictures did not change; a user's send
    // always uploads.
    void unchangedPicturesAreNotSentAgain()
    {
        FakeClock clock;
        CubeScene scene;
        scene.settings->setVivoPicturePath(scene.writePicture(32, 32, Qt::blue));
        scene.chooseCards({"date", "picture"});
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());
        QCOMPARE(scene.uploads.requests().size(), 1);
        const OptionalTime sentAt = model.cube().lastCubeSentAt();
        const DiveVezSession session = *model.session(*model.selectedDiveVez());
        const QString serial = QString::fromLatin1(CubeScene::cubeSerial);

        WireLogCapture wire;
        clock.advance(60);
        const auto unchanged = TestTask::finish(
            model.cube().uploadPackage(scene.settings->cubePackageCards(), scene.settings.get(), session, serial, false));
        QCOMPARE(unchanged.value, std::optional<bool>(true));
        QCOMPARE(scene.uploads.requests().size(), 1);
        QVERIFY(wire.lines("--").contains(QStringLiteral("cube: pictures unchanged — not uploaded again")));
        QCOMPARE(model.cube().lastCubeSentAt(), sentAt);
        QCOMPARE(scene.bar.received(Proto::actReadProp).size(), 2); // the first send's Wi-Fi checks only

        const auto forced = TestTask::finish(
            model.cube().uploadPackage(scene.settings->cubePackageCards(), scene.settings.get(), session, serial, true));
        QCOMPARE(forced.value, std::optional<bool>(true));
        QCOMPARE(scene.uploads.requests().size(), 2);
    }

    void cardsThatCannotBeDrawnLeaveNoGap()
    {
        CubeScene scene;
        scene.settings->setVivoPicturePath(QString());
        scene.chooseCards({"weather", "picture", "date"});
        AppModel &model = scene.model();
        WireLogCapture wire; // the activity log keeps what is said
        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());
        QVERIFY(cubeSendLogHolds(model, QStringLiteral("Picture: could not be drawn — skipped.")));
        QCOMPARE(scene.uploads.requests().size(), 1);
        QCOMPARE(cubeSendLayersOf(scene.package(0)), cubeSendGapless(2));
        QCOMPARE(model.cube().vivoLayerNames(), (QStringList{"Weather", "Date"}));
        QCOMPARE(model.cube().vivoLayerImages().keys(), (QList<int>{1, 2}));
        QCOMPARE(model.cube().lastPublishedVivoLayers(), 2);
    }

    void refusedChecksFailAtOnce_data()
    {
        QTest::addColumn<bool>("cube");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no cube") << false << QStringList{"date"} << "Pair a DiveVez with a DezeRude first.";
        QTest::newRow("no cards") << true << QStringList{"cpu"} << "Add at least one card.";
    }
    void refusedChecksFailAtOnce()
    {
        QFETCH(bool, cube);
        QFETCH(QStringList, cards);
        QFETCH(QString, failure);
        CubeScene scene;
        scene.chooseCards(cards, AppSettings::SwitchMode::timed);
        AppModel &model = scene.model(); // the cube's arrival may already send
        scene.settings->setVivoRotationOn(true);
        if (!cube)
            AppModelTestAccess::setModules(model, {});
        model.cube().sendToCube();
        QCOMPARE(model.cube().cubeProgress().failure, std::optional<QString>(failure));
        QVERIFY(!model.cube().themeRunning());
        QVERIFY(scene.settings->vivoRotationOn()); // left as it was
        QTest::qWait(50);
        QVERIFY(scene.uploads.requests().isEmpty());
    }

    // What a send does when the cube or the bar lets it down after the checks.
    void sendFailures_data()
    {
        QTest::addColumn<QString>("fault");   // "wifi 3", "upload" or "switch"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("failure"); // the progress's; empty: whatever the upload says
        QTest::addColumn<QString>("said");    // the status line; empty: not looked at
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("rotationOn"); // as saved
        QTest::addColumn<bool>("sentAgain");
        const int timed = int(AppSettings::SwitchMode::timed);
        QTest::newRow("still connecting at the apply step")
            << "wifi 3" << timed
            << "The bar accepted the package, but the cube's Wi-Fi is still connecting, so it cannot download it. The cube keeps "
               "showing its previous cards. Set the cube's Wi-Fi (Maintenance) and send again."
            << "The cube is not on Wi-Fi — it still shows its previous cards." << false << false << false;
        QTest::newRow("first upload fails, timed: sent again a minute later")
            << "upload" << timed << "" << "" << true << true << true;
        QTest::newRow("first upload fails, by button: not again")
            << "upload" << int(AppSettings::SwitchMode::button) << "" << "" << false << false << false;
        QTest::newRow("switch to card 1 refused: the summary, rotation on")
            << "switch" << timed << "The bar did not confirm the card switch. Try “Fix black screen” under Maintenance."
            << "Cube: Weather, Date — switching every 10 s." << true << true << false;
    }
    void sendFailures()
    {
        QFETCH(QString, fault);
        QFETCH(int, mode);
        QFETCH(QString, failure);
        QFETCH(QString, said);
        QFETCH(bool, running);
        QFETCH(bool, rotationOn);
        QFETCH(bool, sentAgain);
        CubeScene scene;
        scene.chooseCards({"weather", "date"}, AppSettings::SwitchMode(mode), 10);
        if (fault == u"wifi 3") {
            // On Wi-Fi for the upload; still connecting when the send looks after it.
            QObject::connect(&scene.uploads, &FakeBarUploads::requestReceived, &scene.uploads, [&scene] { scene.setWiFiState(3); });
        } else if (fault == u"upload") {
            scene.uploads.setReply(200, R"({"state":500,"msg":"disk full"})");
        } else {
            scene.bar.on(Proto::actWriteProp, [](FakeBarConnection &connection, const QJsonObject &frame) {
                connection.reply(frame, {{QStringLiteral("code"), 500}});
            });
        }
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        cube.sendToCube();
        QVERIFY(scene.sendSettles());
        QVERIFY(cube.cubeProgress().failure);
        if (!failure.isEmpty())
            QCOMPARE(cube.cubeProgress().failure, std::optional<QString>(failure));
        if (!said.isEmpty())
            QTRY_COMPARE(model.statusLine(), said);
        const qsizetype uploads = scene.uploads.requests().size();
        if (sentAgain)
            QTRY_VERIFY(scene.uploads.requests().size() > uploads); // a fresh send after the wait
        else
            QTest::qWait(300); // five times the shortened minute
        QCOMPARE(scene.uploads.requests().size() > uploads, sentAgain);
        QCOMPARE(cube.themeRunning(), running);
        QCOMPARE(AppSettings(SettingsSecrets{[] { return std::optional<QString>(); },
                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                             scene.folder.path())
                     .vivoRotationOn(),
                 rotationOn);
        if (fault == u"switch")
            QCOMPARE(cube.vivoLayerShowing(), OptionalInt()); // nothing confirmed, nothing published
        if (fault == u"wifi 3")
            QVERIFY(scene.cardWrites().isEmpty());
        cube.stopThemeRotation();
    }

    // Timed switching steps through the cards after card 1: 2, 3, 1, …
    void rotationStepsThroughTheCards()
    {
        CubeScene scene;
        scene.chooseCards({"weather", "date", "claude"}, AppSettings::SwitchMode::timed, 10);
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QTRY_VERIFY_WITH_TIMEOUT(scene.cardWrites().size() >= 5, 15000);
        model.cube().stopThemeRotation();
        QCOMPARE(scene.cardWrites().mid(0, 5),
                 (QList<qint64>{cubeSendCardValue(1), cubeSendCardValue(2), cubeSendCardValue(3), cubeSendCardValue(1), cubeSendCardValue(2)}));
        QVERIFY(!model.cube().themeRunning());
        QCOMPARE(model.statusLine(), QStringLiteral("Timed switching is off; the cube stays on its current card."));
        const qsizetype after = scene.cardWrites().size();
        QTest::qWait(100);
        QVERIFY(scene.cardWrites().size() <= after + 1); // a switch under way may still land
    }

    void unseenCube_data()
    {
        QTest::addColumn<int>("screen"); // -1 unknown, 0 off, 1 on
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("presenceWake");
        QTest::addColumn<int>("sleepMinutes");
        QTest::addColumn<int>("presenceAgo"); // seconds; -1: never seen
        QTest::addColumn<bool>("unseen");
        QTest::newRow("nothing known") << -1 << false << false << 10 << -1 << false;
        QTest::newRow("bar screen off") << 0 << false << false << 10 << -1 << true;
        QTest::newRow("bar screen on") << 1 << false << true << 10 << 30 << false;
        QTest::newRow("locked") << 1 << true << false << 10 << -1 << true;
        QTest::newRow("presence off, long gone") << -1 << false << false << 1 << 3600 << false;
        QTest::newRow("presence never seen") << -1 << false << true << 1 << -1 << false;
        QTest::newRow("0 minutes: 59 s") << -1 << false << true << 0 << 59 << false;
        QTest::newRow("0 minutes: 61 s") << -1 << false << true << 0 << 61 << true;
        QTest::newRow("10 minutes: 601 s") << -1 << false << true << 10 << 601 << true;
        QTest::newRow("huge minutes") << -1 << false << true << std::numeric_limits<int>::max() << 601 << false;
    }
    void unseenCube()
    {
        QFETCH(int, screen);
        QFETCH(bool, locked);
        QFETCH(bool, presenceWake);
        QFETCH(int, sleepMinutes);
        QFETCH(int, presenceAgo);
        QFETCH(bool, unseen);
        FakeClock clock;
        CubeScene scene;
        AppModel &model = scene.model();
        model.maintenance().setBarScreenOn(screen < 0 ? OptionalBool() : OptionalBool(screen == 1));
        if (presenceAgo >= 0)
            model.maintenance().setLastPresenceAt(clock.now().addSecs(-presenceAgo));
        Q_EMIT scene.powerEvents->lockChanged(locked);
        scene.settings->setPresenceWake(presenceWake);
        scene.settings->setPresenceSleepMinutes(sleepMinutes);
        QCOMPARE(model.cube().cubeUnseen(*scene.settings), unseen);
    }

    // While nobody can see the cube the rotation neither switches nor refreshes.
    void rotationPausesWhileUnseen()
    {
        CubeScene scene;
        scene.chooseCards({"weather", "date"}, AppSettings::SwitchMode::timed, 10);
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QTRY_VERIFY_WITH_TIMEOUT(scene.cardWrites().size() >= 2, 15000);
        Q_EMIT scene.powerEvents->sleepChanged(true);
        QTest::qWait(100); // a switch under way lands
        const qsizetype paused = scene.cardWrites().size();
        QTest::qWait(200);
        QCOMPARE(scene.cardWrites().size(), paused);
        QVERIFY(model.cube().themeRunning());
        Q_EMIT scene.powerEvents->sleepChanged(false);
        QTRY_VERIFY_WITH_TIMEOUT(scene.cardWrites().size() > paused, 5000);
        model.cube().stopThemeRotation();
    }

    // Three cards every 15 s: the package is redrawn after 300 s, not after 45.
    void rotationRefreshesAfterItsAge()
    {
        CubeScene scene(0.01);
        scene.chooseCards({"weather", "date", "claude"}, AppSettings::SwitchMode::timed, 15);
        AppModel &model = scene.model();
        WireLogCapture wire;
        QElapsedTimer sent;
        sent.start();
        model.cube().sendToCube();
        QTRY_VERIFY_WITH_TIMEOUT(wire.lines("--").contains(QStringLiteral("cube: pictures unchanged — not uploaded again")), 20000);
        const qsizetype switchesBefore = scene.cardWrites().size() - 1; // card 1 of the send aside
        model.cube().stopThemeRotation();
        // 300 s at 1/100 is 3 s; a slow machine makes fewer switches in that time, never more.
        QVERIFY2(sent.elapsed() >= 2900, qPrintable(QString::number(sent.elapsed())));
        QVERIFY2(switchesBefore > 3 && switchesBefore <= 20, qPrintable(QString::number(switchesBefore)));
        QCOMPARE(scene.uploads.requests().size(), 1);
    }

    void stopDuringTheApplyWait()
    {
        CubeScene scene(0.05);
        scene.chooseCards({"weather", "date"}, AppSettings::SwitchMode::timed, 10);
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QTRY_COMPARE_WITH_TIMEOUT(cubeSendStep(model.cube().cubeProgress(), QStringLiteral("apply")), StepProgress::State::running, 15000);
        model.cube().stopThemeRotation();
        QTest::qWait(700); // past the apply wait
        QVERIFY(scene.cardWrites().isEmpty());
        QVERIFY(!model.cube().themeRunning());
        QCOMPARE(model.statusLine(), QStringLiteral("Timed switching is off; the cube stays on its current card."));
    }

    // A new send takes the rotation over: the old task's end does not clear its flag.
    void aNewSendKeepsItsRotationFlag()
    {
        CubeScene scene(0.05);
        scene.chooseCards({"weather", "date"}, AppSettings::SwitchMode::timed, 10);
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QTRY_COMPARE_WITH_TIMEOUT(cubeSendStep(model.cube().cubeProgress(), QStringLiteral("apply")), StepProgress::State::running, 15000);
        model.cube().sendToCube();
        QTest::qWait(100); // the first task sees its cancellation
        QVERIFY(model.cube().themeRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!scene.cardWrites().isEmpty(), 15000);
        QVERIFY(model.cube().themeRunning());
        model.cube().stopThemeRotation();
    }

    void steppingWraps_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("showing"); // 0: nothing confirmed yet
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("shown");
        QTest::newRow("back from 1 of 4") << 4 << 1 << -1 << 4;
        QTest::newRow("on from 4 of 4") << 4 << 4 << +1 << 1;
        QTest::newRow("no names") << 0 << 0 << +1 << 1;
        QTest::newRow("nothing confirmed, index 0") << 3 << 0 << +1 << 2;
    }
    void steppingWraps()
    {
        QFETCH(int, names);
        QFETCH(int, showing);
        QFETCH(int, delta);
        QFETCH(int, shown);
        CubeScene scene;
        AppModel &model = scene.model();
        QStringList list;
        for (int n = 1; n <= names; ++n)
            list << QStringLiteral("Card %1").arg(n);
        model.cube().setVivoLayerNames(list);
        if (showing > 0)
            model.cube().setVivoLayerShowing(showing);
        model.cube().stepCube(delta);
        QTRY_COMPARE_WITH_TIMEOUT(scene.cardWrites(), QList<qint64>{cubeSendCardValue(shown)}, 10000);
        QTRY_COMPARE(model.cube().vivoLayerShowing(), OptionalInt(shown));
    }
};

QUILLMOR_TEST(CubeSendTest)
#include "CubeSendTest.moc"
