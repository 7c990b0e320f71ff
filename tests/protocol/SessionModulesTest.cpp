#include "protocol/SessionFixture.h"

#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>

namespace {
QJsonObject endpoint(std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

// A bar whose modules answer every scan request of their gateway.
void answerScans(FakeBar &bar, const QList<QJsonObject> &can, const QList<QJsonObject> &mesh)
{
    bar.on(Proto::actModuleStartDiscovery, [can, mesh](FakeBarConnection &connection, const QJsonObject &frame) {
        const bool onCan = frame.value("data").toString() == QLatin1String("can");
        for (const QJsonObject &found : onCan ? can : mesh)
            connection.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", found}});
    });
}

QList<AttachedModule> modulesOf(const QList<QStringList> &rows)
{
    QList<AttachedModule> modules;
    for (const QStringList &row : rows) // deviceId, name, type, serial
        modules.append(AttachedModule{row.at(0), row.at(1), row.at(2), true, row.at(3), std::nullopt});
    return modules;
}
} // namespace

class SessionModulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void provisionMergesAndWritesTheGateways()
    {
        ScopedTimeScale fast(0.05); // passes of 250 ms
        PairedBar paired;
        const QJsonObject cube = endpoint({{"serialNo", "VC1"}, {"productId", 268435459}});
        const QJsonObject meshModule = endpoint({{"serialNumber", "M1"}, {"interfaceType", "mesh"}, {"uid", "u-m1"},
                                                 {"name", "Mesh one"}, {"extra", QJsonObject{{"k", 1}}}});
        const QJsonObject noSerial = endpoint({{"serialNumber", ""}, {"serialNo", "DROP"}});
        const QJsonObject caseOfMesh = endpoint({{"serialNo", "C2"}, {"interfaceType", "MESH"}, {"productId", "knob_key"}});
        // Answers without a serial or without an object, and lines of other acts, are left out.
        paired.bar.on(Proto::actModuleStartDiscovery, [cube, noSerial, caseOfMesh, meshModule](FakeBarConnection &connection,
                                                                                               const QJsonObject &frame) {
            if (frame.value("data").toString() == QLatin1String("can")) {
                for (const QJsonObject &found : {cube, noSerial, caseOfMesh})
                    connection.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", found}});
                connection.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", "not an object"}});
                connection.sendJson({{"act", Proto::actGetDevice}, {"data", endpoint({{"serialNo", "OTHER_ACT"}})}});
            } else {
                connection.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", meshModule}});
            }
        });
        paired.reply(Proto::actSetGatewayConfig, "{\"id\":\"$ID\",\"code\":200}");
        const QByteArray prior = QJsonDocument(QJsonArray{endpoint({{"serialNo", "OLD1"}, {"productId", 268435460}, {"name", "Sense"}}),
                                                          endpoint({{"uid", ""}}), endpoint({{"serialNo", "VC1"}, {"name", "old"}})})
                                     .toJson(QJsonDocument::Compact);

        const auto result = TestTask::finish(paired.session.provision(16, prior));
        QVERIFY2(result.value, qPrintable(result.errorText()));

        const QList<QJsonObject> scans = paired.bar.received(Proto::actModuleStartDiscovery);
        QCOMPARE(scans.size(), 6); // three passes
        for (int i = 0; i < scans.size(); ++i)
            QCOMPARE(scans.at(i).value("data").toString(), i % 2 == 0 ? QStringLiteral("can") : QStringLiteral("mesh"));

        const QByteArray vc1 = "{\"name\":\"VIVO_CUBE\",\"productId\":268435459,\"serialNo\":\"VC1\",\"uid\":\"VC1\"}";
        const QByteArray c2 = "{\"interfaceType\":\"MESH\",\"name\":\"KNOB_KEY\",\"productId\":\"knob_key\",\"serialNo\":\"C2\",\"uid\":\"C2\"}";
        const QByteArray m1 = "{\"extra\":{\"k\":1},\"interfaceType\":\"mesh\",\"name\":\"Mesh one\",\"serialNumber\":\"M1\",\"uid\":\"u-m1\"}";
        const QByteArray old1 = "{\"name\":\"Sense\",\"productId\":268435460,\"serialNo\":\"OLD1\",\"uid\":\"OLD1\"}";
        QCOMPARE(paired.sentFrame(Proto::actSetGatewayConfig),
                 "{\"act\":30300,\"data\":{\"canGateway\":{\"endpoints\":[" + c2 + "," + old1 + "," + vc1 + "]},\"meshGateway\":{\"endpoints\":["
                     + m1 + "]}},\"id\":\"ID\"}");
        QCOMPARE(result.value->endpointsJSON, "[" + c2 + "," + m1 + "," + old1 + "," + vc1 + "]");
        QCOMPARE(result.value->modules, modulesOf({{"C2", "KNOB_KEY", "KNOB_KEY", "C2"},
                                                   {"u-m1", "Mesh one", "UNKNOWN", "M1"},
                                                   {"OLD1", "Sense", "SENSE_CUBE", "OLD1"},
                                                   {"VC1", "VIVO_CUBE", "VIVO_CUBE", "VC1"}}));
        // VC1, C2 and M1 answered on each of three passes; OLD1 and VC1 were remembered.
        const QString setReply = withId(QStringLiteral("{\"id\":\"$ID\",\"code\":200}"), paired.lastId(Proto::actSetGatewayConfig));
        QCOMPARE(result.value->diagnostic, QStringLiteral("wrote 4 modules (9 awake now, 2 remembered) \u00B7 setReply=") + setReply);
        QTRY_VERIFY(paired.allClosed());
    }

    void scanPasses_data()
    {
        QTest::addColumn<double>("scanSeconds");
        QTest::addColumn<int>("passes");
        QTest::newRow("16 s") << 16.0 << 3;
        QTest::newRow("14 s") << 14.0 << 2;
        QTest::newRow("10 s") << 10.0 << 2;
        QTest::newRow("9.9 s") << 9.9 << 1;
        QTest::newRow("4 s") << 4.0 << 1;
        QTest::newRow("none") << 0.0 << 1;
        QTest::newRow("negative") << -3.0 << 1;
        QTest::newRow("not a number") << std::nan("") << 1;
    }
    void scanPasses()
    {
        QFETCH(double, scanSeconds);
        QFETCH(int, passes);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        answerScans(paired.bar, {endpoint({{"serialNo", "VC1"}})}, {});
        paired.reply(Proto::actSetGatewayConfig, "{\"id\":\"$ID\",\"code\":200}");
        const auto result = TestTask::finish(paired.session.provision(scanSeconds, std::nullopt));
        QVERIFY(result.value);
        QCOMPARE(paired.bar.received(Proto::actModuleStartDiscovery).size(), 2 * passes);
    }

    void provisionWithNothingFoundWritesNothing()
    {
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        const auto result = TestTask::finish(paired.session.provision(4, QByteArray("{\"not\":\"an array\"}")));
        QVERIFY(result.value);
        QCOMPARE(result.value->endpointsJSON, QByteArray("[]"));
        QCOMPARE(result.value->modules, QList<AttachedModule>());
        QCOMPARE(result.value->diagnostic, QStringLiteral("no modules found (are they awake? tap the DiveVez screen)"));
        QCOMPARE(paired.bar.received(Proto::actSetGatewayConfig).size(), 0);
    }

    void provisionReportsASilentBar()
    {
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        const QByteArray remembered = QJsonDocument(QJsonArray{endpoint({{"serialNo", "OLD1"}})}).toJson(QJsonDocument::Compact);
        const auto result = TestTask::finish(paired.session.provision(4, remembered));
        QVERIFY(result.value);
        QCOMPARE(result.value->diagnostic, QStringLiteral("wrote 1 modules (0 awake now, 1 remembered) \u00B7 setReply=<no reply>"));
    }

    void provisionFailsOnARevokedToken()
    {
        PairedBar paired;
        paired.bar.setToken(QStringLiteral("another"));
        const auto result = TestTask::finish(paired.session.provision(16, std::nullopt));
        QCOMPARE(result.error, DiderOroError::authRejected());
        QCOMPARE(paired.bar.received(Proto::actModuleStartDiscovery).size(), 0);
    }

    void listModulesFromTheGatewayConfiguration()
    {
        PairedBar paired;
        paired.reply(Proto::actGetDiveVezConfig,
                     "{\"id\":\"$ID\",\"code\":200,\"data\":{\"canGateway\":{\"endpoints\":[{\"serialNo\":\"A\",\"productId\":268435456,\"online\":false}]},"
                     "\"meshGateway\":{\"endpoints\":[{\"uid\":\"B\"}]},\"endpoints\":[{\"serialNumber\":\"C\",\"name\":\"Third\"}, 7]}}");
        const auto modules = TestTask::finish(paired.session.listModules());
        QVERIFY2(modules.value, qPrintable(modules.errorText()));
        QCOMPARE(paired.sentFrame(Proto::actGetDiveVezConfig), QByteArray("{\"act\":30740,\"data\":{\"type\":\"GATEWAY_CONFIG\"},\"id\":\"ID\"}"));
        QList<AttachedModule> expected = modulesOf({{"A", "", "EXT_SCREEN", "A"}, {"B", "", "UNKNOWN", "B"}, {"C", "Third", "UNKNOWN", "C"}});
        expected[0].online = false;
        QCOMPARE(*modules.value, expected);
        QCOMPARE(paired.bar.received(Proto::actModuleStartDiscovery).size(), 0);
    }

    void listModulesFallsBackToAScan()
    {
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(Proto::actGetDiveVezConfig, "{\"id\":\"$ID\",\"code\":200,\"data\":{}}");
        answerScans(paired.bar, {endpoint({{"serialNo", "VC1"}, {"name", "first"}}), endpoint({{"serialNo", "VC1"}, {"name", "later"}})},
                    {endpoint({{"uid", ""}})});
        const auto modules = TestTask::finish(paired.session.listModules());
        QVERIFY(modules.value);
        QCOMPARE(*modules.value, modulesOf({{"VC1", "later", "UNKNOWN", "VC1"}}));
        QCOMPARE(paired.bar.received(Proto::actGetDevice).size(), 0);
    }

    void listModulesFallsBackToTheDeviceList_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<AttachedModule>>("modules");
        QList<AttachedModule> listed = modulesOf({{"d1", "Cube", "vivo_cube", "S1"}, {"d2", "", "UNKNOWN", "d2"}});
        listed[1].online = false;
        QTest::newRow("device list") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":[{\"serialNo\":\"S1\",\"id\":\"d1\",\"name\":\"Cube\","
                                                   "\"deviceType\":\"vivo_cube\"},{\"id\":\"d2\",\"online\":false,\"deviceType\":3}]}")
                                     << listed;
        QTest::newRow("not a list of objects") << QByteArray("{\"id\":\"$ID\",\"data\":[{\"id\":\"d1\"},2]}") << QList<AttachedModule>();
        QTest::newRow("no reply") << QByteArray() << QList<AttachedModule>();
    }
    void listModulesFallsBackToTheDeviceList()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<AttachedModule>, modules);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(Proto::actGetDevice, reply);
        const auto result = TestTask::finish(paired.session.listModules());
        QVERIFY(result.value);
        QCOMPARE(*result.value, modules);
        QCOMPARE(paired.sentFrame(Proto::actGetDevice), QByteArray("{\"act\":1300,\"data\":{},\"id\":\"ID\"}"));
        QCOMPARE(paired.bar.received(Proto::actModuleStartDiscovery).size(), 2);
    }

    void productType_data()
    {
        QTest::addColumn<QJsonValue>("productId");
        QTest::addColumn<QString>("type");
        QTest::newRow("text") << QJsonValue("vivo_cube") << "VIVO_CUBE";
        QTest::newRow("empty text") << QJsonValue("") << "UNKNOWN";
        QTest::newRow("screen") << QJsonValue(268435456) << "EXT_SCREEN";
        QTest::newRow("dot key") << QJsonValue(268435457) << "DOT_KEY";
        QTest::newRow("knob key") << QJsonValue(268435458) << "KNOB_KEY";
        QTest::newRow("cube") << QJsonValue(268435459) << "VIVO_CUBE";
        QTest::newRow("sense cube") << QJsonValue(268435460) << "SENSE_CUBE";
        QTest::newRow("pc boot") << QJsonValue(268435461) << "PC_BOOT";
        QTest::newRow("gateway") << QJsonValue(-1) << "GATEWAY";
        QTest::newRow("another number") << QJsonValue(7) << "UNKNOWN";
        QTest::newRow("fraction") << QJsonValue(268435459.5) << "UNKNOWN";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "UNKNOWN";
        QTest::newRow("boolean") << QJsonValue(true) << "UNKNOWN";
    }
    void productType()
    {
        QFETCH(QJsonValue, productId);
        QFETCH(QString, type);
        QCOMPARE(DiveVezSession::productType(productId), type);
    }

    void modulesFromEndpoints_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<QList<AttachedModule>>("modules");
        QTest::newRow("array of endpoints") << QByteArray("[{\"serialNo\":\"VC1\",\"productId\":268435459,\"name\":\"VIVO_CUBE\",\"uid\":\"VC1\"}]")
                                            << modulesOf({{"VC1", "VIVO_CUBE", "VIVO_CUBE", "VC1"}});
        QTest::newRow("an object") << QByteArray("{\"serialNo\":\"VC1\"}") << QList<AttachedModule>();
        QTest::newRow("not JSON") << QByteArray("[{") << QList<AttachedModule>();
        QTest::newRow("empty cache") << QByteArray("[]") << QList<AttachedModule>();
    }
    void modulesFromEndpoints()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QList<AttachedModule>, modules);
        QCOMPARE(DiveVezSession::modulesFromEndpoints(cache), modules);
    }
};

QUILLMOR_TEST(SessionModulesTest)
#include "SessionModulesTest.moc"
