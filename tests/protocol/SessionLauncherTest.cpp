#include "protocol/SessionFixture.h"

#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>

namespace {
using AppInfo = DiveVezSession::AppInfo;
using PageInfo = DiveVezSession::PageInfo;

AppInfo app(const QString &package, const QString &name)
{
    AppInfo info;
    info.packageName = package;
    info.appName = name;
    return info;
}

QJsonObject page(const QJsonValue &id, const QJsonValue &widget = QJsonArray())
{
    QJsonObject object{{"name", "Home"}, {"extra", QJsonObject{{"keep", true}}}};
    if (!id.isUndefined())
        object.insert("id", id);
    if (!widget.isUndefined())
        object.insert("widget", widget);
    return object;
}
} // namespace

class SessionLauncherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listApps()
    {
        PairedBar paired;
        paired.reply(Proto::actGetDiveVezConfig,
                     "{\"id\":\"$ID\",\"code\":200,\"data\":["
                     "{\"packageName\":\"a.one\",\"appName\":\"One\",\"versionName\":\"1.0\",\"systemApp\":1,\"allowProfile\":true,"
                     "\"isScreensaver\":false,\"screensaver\":true,\"port\":8080,\"config\":{\"port\":9000,\"sessionToken\":\"inner\"},"
                     "\"sessionToken\":\"outer\",\"iconUrl\":\"HTTPS://Icons.example/One.png\"},"
                     "{\"name\":\"no package\"},"
                     "{\"application\":\"b.two\",\"systemApp\":\"1\",\"port\":0,\"icon\":\"/relative.png\",\"sessionToken\":\"outer\"},"
                     "{\"packageName\":\"c.three\",\"config\":\"not an object\",\"port\":-4,\"iconUrl\":\"ftp://x\",\"appName\":5}"
                     "]}");
        const auto apps = TestTask::finish(paired.session.listApps());
        QVERIFY2(apps.value, qPrintable(apps.errorText()));
        QCOMPARE(paired.sentFrame(Proto::actGetDiveVezConfig), QByteArray("{\"act\":30740,\"data\":{\"type\":\"APP_LIST\",\"value\":\"ALL\"},\"id\":\"ID\"}"));

        AppInfo one = app("a.one", "One");
        one.versionName = "1.0";
        one.systemApp = true;
        one.allowProfile = true;
        one.isScreensaver = true;
        one.port = 9000;
        one.sessionToken = "inner";
        one.iconUrl = "HTTPS://Icons.example/One.png";
        AppInfo two = app("b.two", "b.two");
        two.sessionToken = "outer";
        const AppInfo three = app("c.three", "c.three");
        QCOMPARE(*apps.value, (QList<AppInfo>{one, two, three}));
        QTRY_VERIFY(paired.allClosed());
    }

    void listPages()
    {
        PairedBar paired;
        paired.reply(Proto::actSceneDependsProfile,
                     "{\"id\":\"$ID\",\"code\":200,\"data\":[{\"value\":\"p1\",\"label\":\"First\",\"id\":\"ignored\",\"name\":\"ignored\"},"
                     "{\"id\":\"p2\"},{\"label\":\"no id\"},{\"id\":\"p3\",\"name\":\"Third\"},{\"value\":4,\"id\":\"p4\",\"label\":5}]}");
        const auto pages = TestTask::finish(paired.session.listPages());
        QVERIFY2(pages.value, qPrintable(pages.errorText()));
        QCOMPARE(paired.sentFrame(Proto::actSceneDependsProfile), QByteArray("{\"act\":30710,\"data\":{},\"id\":\"ID\"}"));
        QCOMPARE(*pages.value, (QList<PageInfo>{{"p1", "First"}, {"p2", "p2"}, {"p3", "Third"}, {"p4", "p4"}}));
    }

    void listReplies_data()
    {
        QTest::addColumn<bool>("apps");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error"); // "$REPLY": the whole reply as sent
        QTest::newRow("apps: no data") << true << QByteArray("{\"id\":\"$ID\",\"code\":200}") << 0 << QString();
        QTest::newRow("apps: data not a list") << true << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{}}") << 0 << QString();
        QTest::newRow("apps: a list holding more than objects")
            << true << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":[{\"packageName\":\"a\"},1]}") << 0 << QString();
        QTest::newRow("apps: refused") << true << QByteArray("{\"id\":\"$ID\",\"code\":500,\"data\":[]}") << 0
                                       << "Protocol error: 30740 APP_LIST failed: $REPLY";
        QTest::newRow("apps: code as text") << true << QByteArray("{\"id\":\"$ID\",\"code\":\"200\",\"data\":[]}") << 0
                                            << "Protocol error: 30740 APP_LIST failed: $REPLY";
        QTest::newRow("apps: no reply") << true << QByteArray() << 0 << "Protocol error: no reply to GET_DIVEVEZ_CONFIG APP_LIST (30740)";
        QTest::newRow("pages: no data") << false << QByteArray("{\"id\":\"$ID\",\"code\":200.0}") << 0 << QString();
        QTest::newRow("pages: refused") << false << QByteArray("{\"id\":\"$ID\"}") << 0 << "Protocol error: 30710 failed: $REPLY";
        QTest::newRow("pages: no reply") << false << QByteArray() << 0 << "Protocol error: no reply to SCENE_DEPENDS_PROFILE (30710)";
    }
    void listReplies()
    {
        QFETCH(bool, apps);
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        QFETCH(QString, error);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        const qint64 act = apps ? Proto::actGetDiveVezConfig : Proto::actSceneDependsProfile;
        paired.reply(act, reply);
        int listed = -1;
        QString failure;
        if (apps) {
            const auto result = TestTask::finish(paired.session.listApps());
            listed = result.value ? int(result.value->size()) : -1;
            failure = result.errorText();
        } else {
            const auto result = TestTask::finish(paired.session.listPages());
            listed = result.value ? int(result.value->size()) : -1;
            failure = result.errorText();
        }
        QCOMPARE(failure, QString(error).replace(QStringLiteral("$REPLY"), withId(QString::fromUtf8(reply), paired.lastId(act))));
        QCOMPARE(listed, error.isEmpty() ? count : -1);
        QTRY_VERIFY(paired.allClosed());
    }

    void savePagesRefusesBeforeConnecting_data()
    {
        QTest::addColumn<QList<QJsonObject>>("pages");
        QTest::addColumn<QString>("error");
        QTest::newRow("no pages") << QList<QJsonObject>()
                                  << "Protocol error: refusing to save an empty page list (it would wipe the DiveVez home screen)";
        QTest::newRow("empty id") << QList<QJsonObject>{page("home"), page("")} << "Protocol error: every page needs a non-empty id";
        QTest::newRow("id null as text") << QList<QJsonObject>{page("null")} << "Protocol error: every page needs a non-empty id";
        QTest::newRow("id a number") << QList<QJsonObject>{page(3)} << "Protocol error: every page needs a non-empty id";
        QTest::newRow("no id") << QList<QJsonObject>{page(QJsonValue::Undefined)} << "Protocol error: every page needs a non-empty id";
        QTest::newRow("widget an object") << QList<QJsonObject>{page("home", QJsonObject())}
                                          << "Protocol error: page home needs a widget array (may be empty)";
        QTest::newRow("no widget") << QList<QJsonObject>{page("home"), page("away", QJsonValue::Undefined)}
                                   << "Protocol error: page away needs a widget array (may be empty)";
        QTest::newRow("first failure decides") << QList<QJsonObject>{page("a", QJsonValue::Undefined), page("")}
                                               << "Protocol error: page a needs a widget array (may be empty)";
    }
    void savePagesRefusesBeforeConnecting()
    {
        QFETCH(QList<QJsonObject>, pages);
        QFETCH(QString, error);
        PairedBar paired;
        QCOMPARE(TestTask::finish(paired.session.savePages(pages)).errorText(), error);
        QCOMPARE(paired.bar.connectionCount(), 0);
    }

    void changes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error"); // empty: the reply text comes back; "$REPLY": the reply as sent
        QTest::addColumn<QByteArray>("frame");
        const QByteArray saveFrame = "{\"act\":1108,\"data\":[{\"extra\":{\"keep\":true},\"id\":\"home\",\"name\":\"Home\",\"widget\":[]}],\"id\":\"ID\"}";
        const QByteArray switchFrame = "{\"act\":1103,\"data\":\"home\",\"id\":\"ID\"}";
        const QByteArray weatherFrame = "{\"act\":1010,\"data\":{\"config\":{\"apiKey\":\"k3y\",\"metric\":true},\"packageName\":"
                                        "\"com.dideroro.weather\"},\"id\":\"ID\"}";
        const QByteArray longRefusal = "{\"id\":\"$ID\",\"code\":500,\"msg\":\"" + QByteArray(400, 'r') + "\"}";

        QTest::newRow("save taken") << "save" << QByteArray("{\"id\":\"$ID\",\"code\":200}") << QString() << saveFrame;
        QTest::newRow("save refused") << "save" << QByteArray("{\"id\":\"$ID\",\"code\":409}") << "Protocol error: 1108 rejected: $REPLY" << saveFrame;
        QTest::newRow("save without code") << "save" << QByteArray("{\"id\":\"$ID\"}") << "Protocol error: 1108 rejected: $REPLY" << saveFrame;
        QTest::newRow("save with code as text") << "save" << QByteArray("{\"id\":\"$ID\",\"code\":\"200\"}")
                                                << "Protocol error: 1108 rejected: $REPLY" << saveFrame;
        QTest::newRow("save refusal cut to 200") << "save" << longRefusal << "Protocol error: 1108 rejected: $REPLY200" << saveFrame;
        QTest::newRow("save unanswered") << "save" << QByteArray() << "Protocol error: no reply to BATCH_SAVE_PROFILE (1108)" << saveFrame;
        QTest::newRow("switch taken") << "switch" << QByteArray("{\"id\":\"$ID\",\"code\":200}") << QString() << switchFrame;
        QTest::newRow("switch refused") << "switch" << QByteArray("{\"id\":\"$ID\",\"code\":404}") << "Protocol error: 1103 rejected: $REPLY"
                                        << switchFrame;
        QTest::newRow("switch unanswered") << "switch" << QByteArray() << "Protocol error: no reply to TRIGGER_PROFILE_CHANGE (1103)" << switchFrame;
        QTest::newRow("weather key taken") << "weather" << QByteArray("{\"id\":\"$ID\",\"code\":200}") << QString() << weatherFrame;
        QTest::newRow("weather refusal cut to 160") << "weather" << longRefusal << "Protocol error: weather config rejected: $REPLY160"
                                                    << weatherFrame;
        QTest::newRow("weather unanswered") << "weather" << QByteArray() << "Protocol error: no reply to INTEGRATED_CONFIG_SET (1010)"
                                            << weatherFrame;
    }
    void changes()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(QByteArray, frame);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        const qint64 act = operation == "save" ? Proto::actBatchSaveProfile
            : operation == "switch"            ? Proto::actTriggerProfileChange
                                               : Proto::actIntegratedConfigSet;
        paired.reply(act, reply);
        TestTask::Outcome<QString> result;
        if (operation == "save")
            result = TestTask::finish(paired.session.savePages({page("home")}));
        else if (operation == "switch")
            result = TestTask::finish(paired.session.switchPage("home"));
        else
            result = TestTask::finish(paired.session.setWeatherAPIKey(" \n k3y\t\r\n", true));

        QCOMPARE(paired.sentFrame(act), frame);
        const QString sent = withId(QString::fromUtf8(reply), paired.lastId(act));
        QString expected = error;
        expected.replace(QStringLiteral("$REPLY200"), sent.left(200)).replace(QStringLiteral("$REPLY160"), sent.left(160));
        expected.replace(QStringLiteral("$REPLY"), sent);
        QCOMPARE(result.errorText(), expected);
        QCOMPARE(result.value, error.isEmpty() ? std::optional<QString>(sent) : std::nullopt);
        QTRY_VERIFY(paired.allClosed());
    }

    void blankWeatherKeyIsRefusedBeforeConnecting()
    {
        PairedBar paired;
        QCOMPARE(TestTask::finish(paired.session.setWeatherAPIKey(" \n\t ", false)).errorText(),
                 QStringLiteral("Protocol error: empty AccuWeather API key"));
        QCOMPARE(paired.bar.connectionCount(), 0);
    }
};

QUILLMOR_TEST(SessionLauncherTest)
#include "SessionLauncherTest.moc"
