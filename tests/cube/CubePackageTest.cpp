#include "CubeScene.h"

#include "core/AppModel.h"
#include "protocol/DiveVezSession.h"
#include "protocol/FriendlyError.h"
#include "protocol/Proto.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTest>

namespace {

StepProgress::Step cubePackageStep(const StepProgress &progress, const QString &id)
{
    for (const StepProgress::Step &step : progress.steps) {
        if (step.id == id)
            return step;
    }
    return {};
}

// The launcher's reply that it is out of upload slots, and the one that the cube is offline.
constexpr auto cubePackageNoSlots = R"({"state":-1})";
constexpr auto cubePackageModuleOffline = R"({"state":500,"msg":"module offline"})";

} // namespace

class CubePackageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wifiStateBeforeTheUpload_data()
    {
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<QString>("storedName"); // the cube's network as it answers property 7; empty: none stored
        QTest::addColumn<int>("connectedAfterReads"); // 0: never
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<int>("wifiWrites");
        QTest::addColumn<QString>("failure");
        QTest::newRow("connected") << QJsonValue(1) << QString() << 0 << true << 0 << QString();
        QTest::newRow("never read") << QJsonValue() << QString() << 0 << true << 0 << QString();
        QTest::newRow("not connected") << QJsonValue(2) << QString() << 0 << false << 0
                                       << "The cube's Wi-Fi is not connected, so it cannot download cards. Set its Wi-Fi under "
                                          "Maintenance, wait for “connected”, then send again.";
        QTest::newRow("joining, stored network, joins") << QJsonValue(3) << "Home" << 2 << true << 1 << QString();
        QTest::newRow("joining, empty name") << QJsonValue(3) << "" << 0 << false << 0
                                             << "The cube's Wi-Fi is still connecting, so it cannot download cards. Set its Wi-Fi "
                                                "under Maintenance, wait for “connected”, then send again.";
        QTest::newRow("joining ten times") << QJsonValue(3) << "Home" << 0 << false << 1
                                           << "The cube's Wi-Fi is still connecting, so it cannot download cards. Set its Wi-Fi "
                                              "under Maintenance, wait for “connected”, then send again.";
        QTest::newRow("state past 32 bits") << QJsonValue(qint64(1) << 40 | 1) << QString() << 0 << false << 0
                                            << "The cube's Wi-Fi is unknown state 2147483647, so it cannot download cards. Set its "
                                               "Wi-Fi under Maintenance, wait for “connected”, then send again.";
    }
    void wifiStateBeforeTheUpload()
    {
        QFETCH(QJsonValue, state);
        QFETCH(QString, storedName);
        QFETCH(int, connectedAfterReads);
        QFETCH(bool, uploaded);
        QFETCH(int, wifiWrites);
        QFETCH(QString, failure);

        CubeScene scene;
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        if (state.isUndefined())
            scene.bar.on(Proto::actReadProp, [](FakeBarConnection &connection, const QJsonObject &frame) {
                connection.reply(frame, {{QStringLiteral("code"), 404}});
            });
        else
            scene.setWiFiState(state);
        if (!storedName.isNull())
            scene.bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::wifiConfig,
                                       DiveVezSession::encodeWiFi({storedName, QStringLiteral("secret")}));
        int stateReads = 0;
        if (connectedAfterReads > 0) {
            // Reads of the state answer 3 until the cube has joined.
            scene.bar.on(Proto::actReadProp, [&](FakeBarConnection &connection, const QJsonObject &frame) {
                const QJsonObject data = frame.value(QLatin1String("data")).toObject();
                const qint64 property = data.value(QLatin1String("propertyId")).toInteger();
                QJsonValue value = *scene.bar.propertyValue(cube, Proto::deviceMain, property);
                if (property == Proto::Property::wifi)
                    value = ++stateReads > connectedAfterReads ? 1 : 3;
                connection.reply(frame, {{QStringLiteral("data"), QJsonObject{{QStringLiteral("result"), value}}}});
            });
        }
        scene.chooseCards({"date"});
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());

        QCOMPARE(scene.uploads.requests().size(), uploaded ? 1 : 0);
        QCOMPARE(scene.wifiWrites(), wifiWrites);
        if (connectedAfterReads > 0)
            QCOMPARE(stateReads, connectedAfterReads + 2); // the joining reads, then the apply step's
        const StepProgress::Step upload = cubePackageStep(model.cube().cubeProgress(), QStringLiteral("upload"));
        if (failure.isEmpty()) {
            QCOMPARE(upload.state, StepProgress::State::done);
        } else {
            QCOMPARE(upload.state, StepProgress::State::failed);
            QCOMPARE(model.cube().cubeProgress().failure, std::optional<QString>(failure));
        }
    }

    void joiningCubeIsNudgedOnceAndReadTenTimes()
    {
        CubeScene scene;
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        scene.setWiFiState(3);
        scene.bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::wifiConfig, DiveVezSession::encodeWiFi({"Home", "pw"}));
        AppModel &model = scene.model();
        const auto result = TestTask::finish(model.cube().ensureCubeOnWiFi(*model.session(*model.selectedDiveVez()), cube));
        QCOMPARE(result.value, std::optional<bool>(false));
        QCOMPARE(scene.wifiWrites(), 1);
        int stateReads = 0;
        for (const QJsonObject &frame : scene.bar.received(Proto::actReadProp))
            stateReads += frame.value(QLatin1String("data")).toObject().value(QLatin1String("propertyId")).toInteger() == Proto::Property::wifi;
        QCOMPARE(stateReads, 1 + CubeArea::joinPolls);
        QCOMPARE(model.statusLine(),
                 QStringLiteral("The cube is still joining “Home” — sending its Wi-Fi settings again to complete the join…"));
    }

    // The two refusals a launcher restart cures reach the maintenance repair once; at most
    // one more upload follows; the failure always names the first refusal.
    void recoveryFromRefusedUploads_data()
    {
        QTest::addColumn<QByteArray>("firstReply");
        QTest::addColumn<bool>("repairWorks");
        QTest::addColumn<QByteArray>("secondReply");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<int>("recoveries");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no slots, restart works, second taken") << QByteArray(cubePackageNoSlots) << true << QByteArray(CubeScene::acceptedReply)
                                                               << 1 << 0 << 2 << true;
        QTest::newRow("no slots, restart works, second refused otherwise")
            << QByteArray(cubePackageNoSlots) << true << QByteArray(R"({"state":500,"msg":"disk full"})") << 1 << 0 << 2 << false;
        QTest::newRow("no slots, restart fails") << QByteArray(cubePackageNoSlots) << false << QByteArray() << 1 << 0 << 1 << false;
        QTest::newRow("module offline, recovery works") << QByteArray(cubePackageModuleOffline) << true << QByteArray(CubeScene::acceptedReply)
                                                        << 0 << 1 << 2 << true;
        QTest::newRow("module offline, recovery fails") << QByteArray(cubePackageModuleOffline) << false << QByteArray() << 0 << 1 << 1 << false;
        QTest::newRow("another refusal") << QByteArray(R"({"state":500,"msg":"disk full"})") << true << QByteArray() << 0 << 0 << 1 << false;
    }
    void recoveryFromRefusedUploads()
    {
        QFETCH(QByteArray, firstReply);
        QFETCH(bool, repairWorks);
        QFETCH(QByteArray, secondReply);
        QFETCH(int, restarts);
        QFETCH(int, recoveries);
        QFETCH(int, uploads);
        QFETCH(bool, accepted);

        CubeScene scene;
        scene.repairsSucceed = repairWorks;
        QList<FakeBarUploads::Reply> replies{{200, firstReply}};
        if (!secondReply.isEmpty())
            replies.append({200, secondReply});
        scene.uploads.queueReplies(replies);
        scene.uploads.setReply(200, R"({"state":500,"msg":"unexpected third upload"})");
        scene.chooseCards({"date"});
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());

        QCOMPARE(scene.launcherRestarts, restarts);
        QCOMPARE(scene.moduleRecoveries, recoveries);
        QCOMPARE(scene.uploads.requests().size(), uploads);
        QCOMPARE(model.cube().cubeProgress().succeeded(), accepted);
        if (!accepted) {
            // The first refusal's sentence, also when a second upload failed otherwise.
            const QString first = FriendlyError::text(DiderOroError::uploadRejected(
                firstReply == cubePackageNoSlots ? DiveVezSession::launcherExhaustedText
                : firstReply == cubePackageModuleOffline ? DiveVezSession::moduleOfflineText
                                                         : QString::fromUtf8(firstReply)));
            QCOMPARE(model.cube().cubeProgress().failure, std::optional<QString>(first));
            QCOMPARE(model.statusLine(), QStringLiteral("Sending to the cube did not complete: ") + first);
            QVERIFY(model.cube().lastCubeSentAt() == std::nullopt);
        } else {
            QCOMPARE(model.cube().lastPublishedVivoLayers(), 1);
        }
    }

    void sizeNoteOfTheUploadStep()
    {
        // Whole kilobytes, rounded down, at least 1.
        CubeScene scene;
        scene.chooseCards({"date"});
        AppModel &model = scene.model();
        model.cube().sendToCube();
        QVERIFY(scene.sendSettles());
        const qsizetype bytes = scene.package(0).size();
        QVERIFY(bytes > 1024);
        QCOMPARE(cubePackageStep(model.cube().cubeProgress(), QStringLiteral("upload")).note,
                 QString::number(bytes / 1024) + QStringLiteral(" KB"));
    }
};

QUILLMOR_TEST(CubePackageTest)
#include "CubePackageTest.moc"
