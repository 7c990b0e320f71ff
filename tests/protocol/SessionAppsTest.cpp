/*
 * Tests DiveVezSession's app and screensaver requests against a PairedBar fixture that answers one
 * act with a canned line. Each test checks the exact frame the session sent, then how the reply
 * becomes a value or an error. Replies hold "$ID", and the expected text is rebuilt with withId
 * and the last request id. sentFrame shows the id as "ID", so the frames can be compared as fixed
 * strings. An empty reply means the bar says nothing, and ScopedTimeScale(0.05) shortens the wait
 * before the session gives up.
 */
#include "protocol/SessionFixture.h"

#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

namespace {
using AppStatus = DiveVezSession::AppStatus;
using ScreensaverConfig = DiveVezSession::ScreensaverConfig;
// Act codes are written here directly. The config read uses Proto::actGetDiveVezConfig, which
// appears as 30740 in the frames.
constexpr qint64 kActApps = 30600;
constexpr qint64 kActWriteConfig = 30741;

// 5000 padding bytes push the reply well past 200 characters, to check that the error quotes only
// the start of it.
const QByteArray kLongReply = "{\"id\":\"$ID\",\"pad\":\"" + QByteArray(5000, 'p') + "\"}";
} // namespace

class SessionAppsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appStatus_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<AppStatus>>("status");
        QTest::addColumn<QString>("error"); // "$REPLY": the reply as sent, cut to 200 characters

        // Only the exact text "INSTALLED" counts as installed.
        QTest::newRow("installed") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{\"status\":\"INSTALLED\",\"versionCode\":31,\"versionName\":\"3.1\"}}")
                                   << std::optional<AppStatus>(AppStatus{true, 31, "3.1"}) << QString();
        // Any other status, including lowercase "installed", gives not installed with version 0
        // and an empty name.
        QTest::newRow("another status only") << QByteArray("{\"id\":\"$ID\",\"data\":{\"status\":\"NOT_INSTALLED\"}}")
                                             << std::optional<AppStatus>(AppStatus{false, 0, ""}) << QString();
        QTest::newRow("status in other case") << QByteArray("{\"id\":\"$ID\",\"data\":{\"status\":\"installed\"}}")
                                              << std::optional<AppStatus>(AppStatus{false, 0, ""}) << QString();
        // A non-integer versionCode and a non-text versionName fall back to 0 and "" without
        // making the call fail.
        QTest::newRow("odd version fields") << QByteArray("{\"id\":\"$ID\",\"data\":{\"status\":\"INSTALLED\",\"versionCode\":3.5,\"versionName\":7}}")
                                            << std::optional<AppStatus>(AppStatus{true, 0, ""}) << QString();
        // A missing data object or a status that is not text is a protocol error that quotes the
        // reply.
        QTest::newRow("no data") << QByteArray("{\"id\":\"$ID\",\"code\":200}") << std::optional<AppStatus>()
                                 << "Protocol error: 30600 status: $REPLY";
        QTest::newRow("status not a string") << QByteArray("{\"id\":\"$ID\",\"data\":{\"status\":1}}") << std::optional<AppStatus>()
                                             << "Protocol error: 30600 status: $REPLY";
        // With no reply, a placeholder naming the act is quoted in place of the reply.
        QTest::newRow("no reply") << QByteArray() << std::optional<AppStatus>()
                                  << "Protocol error: 30600 status: <no reply to act 30600>";
        QTest::newRow("long reply quoted in part") << kLongReply << std::optional<AppStatus>()
                                                   << "Protocol error: 30600 status: $REPLY";
    }
    void appStatus()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<AppStatus>, status);
        QFETCH(QString, error);
        // Shortens the wait in the no-reply row.
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(kActApps, reply);
        const auto result = TestTask::finish(paired.session.appStatus(QStringLiteral("com.example.app")));
        // type 0 asks for status, installApp sends type 1 with appType, and uninstallApp sends
        // type 2.
        QCOMPARE(paired.sentFrame(kActApps), QByteArray("{\"act\":30600,\"data\":{\"packageName\":\"com.example.app\",\"type\":0},\"id\":\"ID\"}"));
        QCOMPARE(result.value, status);
        // Cutting to 200 characters matches how the error quotes the reply. On success the error
        // column is empty, and replace() leaves it empty to match errorText().
        const QString sent = withId(QString::fromUtf8(reply), paired.lastId(kActApps)).left(200);
        QCOMPARE(result.errorText(), QString(error).replace(QStringLiteral("$REPLY"), sent));
        // Connections must be closed after every row, errors included.
        QTRY_VERIFY(paired.allClosed());
    }

    void installAppReturnsTheReplyUnjudged()
    {
        PairedBar paired;
        // A code 500 is not turned into an error. installApp hands back the reply text as
        // received, with its real id.
        paired.reply(kActApps, "{\"id\":\"$ID\",\"code\":500,\"msg\":\"no space\"}");
        const auto text = TestTask::finish(paired.session.installApp(QStringLiteral("com.example.app"), 3));
        QCOMPARE(paired.sentFrame(kActApps),
                 QByteArray("{\"act\":30600,\"data\":{\"appType\":3,\"packageName\":\"com.example.app\",\"type\":1},\"id\":\"ID\"}"));
        QCOMPARE(text.value, std::optional<QString>(withId("{\"id\":\"$ID\",\"code\":500,\"msg\":\"no space\"}", paired.lastId(kActApps))));
    }

    void uninstallApp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("removed");
        // Only a numeric 200, including 200.0, counts as removed.
        QTest::newRow("code 200") << QByteArray("{\"id\":\"$ID\",\"code\":200}") << true;
        QTest::newRow("code 200.0") << QByteArray("{\"id\":\"$ID\",\"code\":200.0}") << true;
        // A text "200" is not accepted here, unlike the sign-in check.
        QTest::newRow("code as text") << QByteArray("{\"id\":\"$ID\",\"code\":\"200\"}") << false;
        QTest::newRow("another code") << QByteArray("{\"id\":\"$ID\",\"code\":500}") << false;
        QTest::newRow("no code") << QByteArray("{\"id\":\"$ID\"}") << false;
        QTest::newRow("no reply") << QByteArray() << false;
    }
    void uninstallApp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, removed);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(kActApps, reply);
        const auto result = TestTask::finish(paired.session.uninstallApp(QStringLiteral("com.example.app")));
        QCOMPARE(paired.sentFrame(kActApps), QByteArray("{\"act\":30600,\"data\":{\"packageName\":\"com.example.app\",\"type\":2},\"id\":\"ID\"}"));
        QCOMPARE(result.value, std::optional<bool>(removed));
    }

    void readScreensaver_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<ScreensaverConfig>>("config");
        QTest::addColumn<QString>("error");
        // Every field is carried through as given.
        QTest::newRow("everything") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{\"featureEnabled\":true,\"lockTime\":\"TIME_2MIN\","
                                                  "\"packageName\":\"com.saver\",\"uri\":\"saver://x\",\"ver\":2}}")
                                    << std::optional<ScreensaverConfig>(ScreensaverConfig{true, "TIME_2MIN", "com.saver", "saver://x", 2})
                                    << QString();
        // Missing fields take defaults: disabled, "NEVER", no package, no uri and version 0.
        QTest::newRow("empty data") << QByteArray("{\"id\":\"$ID\",\"data\":{}}")
                                    << std::optional<ScreensaverConfig>(ScreensaverConfig{false, "NEVER", std::nullopt, std::nullopt, 0})
                                    << QString();
        // Fields of the wrong type fall back to the same defaults instead of failing.
        QTest::newRow("fields of other types") << QByteArray("{\"id\":\"$ID\",\"data\":{\"featureEnabled\":1,\"lockTime\":5,\"ver\":1.5}}")
                                               << std::optional<ScreensaverConfig>(ScreensaverConfig{false, "NEVER", std::nullopt, std::nullopt, 0})
                                               << QString();
        // Data that is not an object is a protocol error naming the BASE_SET type.
        QTest::newRow("data not an object") << QByteArray("{\"id\":\"$ID\",\"data\":[]}") << std::optional<ScreensaverConfig>()
                                            << "Protocol error: 30740 BASE_SET: $REPLY";
        QTest::newRow("no reply") << QByteArray() << std::optional<ScreensaverConfig>()
                                  << "Protocol error: 30740 BASE_SET: <no reply to act 30740>";
    }
    void readScreensaver()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<ScreensaverConfig>, config);
        QFETCH(QString, error);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(Proto::actGetDiveVezConfig, reply);
        const auto result = TestTask::finish(paired.session.readScreensaver());
        QCOMPARE(paired.sentFrame(Proto::actGetDiveVezConfig), QByteArray("{\"act\":30740,\"data\":{\"type\":\"BASE_SET\"},\"id\":\"ID\"}"));
        QCOMPARE(result.value, config);
        // This error quotes the reply without the 200-character cut used for app status.
        const QString sent = withId(QString::fromUtf8(reply), paired.lastId(Proto::actGetDiveVezConfig));
        QCOMPARE(result.errorText(), QString(error).replace(QStringLiteral("$REPLY"), sent));
    }

    void writeScreensaver_data()
    {
        QTest::addColumn<ScreensaverConfig>("config");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("taken");
        // Keys come out sorted and "/" is written as "\/" in the serialized value. Only code 200
        // returns true.
        QTest::newRow("all fields") << ScreensaverConfig{true, "TIME_30S", "com.saver", "saver://x", 2} << QByteArray("{\"id\":\"$ID\",\"code\":200}")
                                    << QByteArray("{\"act\":30741,\"data\":{\"type\":\"BASE_SET\",\"value\":{\"featureEnabled\":true,\"lockTime\":"
                                                  "\"TIME_30S\",\"packageName\":\"com.saver\",\"uri\":\"saver:\\/\\/x\",\"ver\":2}},\"id\":\"ID\"}")
                                    << true;
        // A missing package and uri are left out of the value, not sent as null.
        QTest::newRow("no package, no uri") << ScreensaverConfig{false, "NEVER", std::nullopt, std::nullopt, 0}
                                            << QByteArray("{\"id\":\"$ID\",\"code\":500}")
                                            << QByteArray("{\"act\":30741,\"data\":{\"type\":\"BASE_SET\",\"value\":{\"featureEnabled\":false,"
                                                          "\"lockTime\":\"NEVER\",\"ver\":0}},\"id\":\"ID\"}")
                                            << false;
        QTest::newRow("no reply") << ScreensaverConfig{false, "NEVER", std::nullopt, std::nullopt, 0} << QByteArray()
                                  << QByteArray("{\"act\":30741,\"data\":{\"type\":\"BASE_SET\",\"value\":{\"featureEnabled\":false,"
                                                "\"lockTime\":\"NEVER\",\"ver\":0}},\"id\":\"ID\"}")
                                  << false;
    }
    void writeScreensaver()
    {
        QFETCH(ScreensaverConfig, config);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, frame);
        QFETCH(bool, taken);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(kActWriteConfig, reply);
        const auto result = TestTask::finish(paired.session.writeScreensaver(config));
        QCOMPARE(paired.sentFrame(kActWriteConfig), frame);
        QCOMPARE(result.value, std::optional<bool>(taken));
    }

    void activeHost_data()
    {
        QTest::addColumn<ScreensaverConfig>("config");
        QTest::addColumn<std::optional<QString>>("host");
        // Below version 2 the uri is preferred, and version 2 uses the package.
        QTest::newRow("older form uses the uri") << ScreensaverConfig{true, "NEVER", "pkg", "uri", 1} << std::optional<QString>("uri");
        QTest::newRow("version 2 uses the package") << ScreensaverConfig{true, "NEVER", "pkg", "uri", 2} << std::optional<QString>("pkg");
        // Without a uri the older form falls back to the package.
        QTest::newRow("older form without uri") << ScreensaverConfig{true, "NEVER", "pkg", std::nullopt, 1} << std::optional<QString>("pkg");
        // A negative version is treated as the older form.
        QTest::newRow("negative version") << ScreensaverConfig{true, "NEVER", std::nullopt, "uri", -5} << std::optional<QString>("uri");
        // With neither field set there is no host, whatever the version.
        QTest::newRow("nothing") << ScreensaverConfig{true, "NEVER", std::nullopt, std::nullopt, 3} << std::optional<QString>();
    }
    void activeHost()
    {
        QFETCH(ScreensaverConfig, config);
        QFETCH(std::optional<QString>, host);
        QCOMPARE(config.activeHost(), host);
        // Pins the order of the lock times, shortest first and ending with "NEVER".
        QCOMPARE(ScreensaverConfig::lockTimes,
                 (QStringList{"TIME_30S", "TIME_1MIN", "TIME_2MIN", "TIME_3MIN", "TIME_4MIN", "TIME_5MIN", "NEVER"}));
    }
};

QUILLMOR_TEST(SessionAppsTest)
#include "SessionAppsTest.moc"
