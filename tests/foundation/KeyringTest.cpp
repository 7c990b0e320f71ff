#include "foundation/FileSecretStore.h"
#include "foundation/KeychainSecretStore.h"
#include "foundation/SecretStores.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {
// Set by KeyringSessionTest for the program it runs inside a bus of its own.
const char *const kOwnBusVariable = "QUILLMOR_KEYRING_BUS";
constexpr int kChildTimeoutMs = 180'000;

// A session bus that knows no services but the ones started on it.
const QByteArray kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=@DIR@</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// The items Secret Service holds under the attributes QtKeychain gives them.
int itemsFor(const QString &service, const QString &account)
{
    QDBusMessage search = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    const auto paths = [](const QVariant &v) { return qdbus_cast<QList<QDBusObjectPath>>(v).size(); };
    return int(paths(reply.arguments().at(0)) + paths(reply.arguments().at(1)));
}
} // namespace

// Runs KeyringTest in a program of its own, inside a private session bus, so the real
// keyring daemon never meets the user's session and this process never depends on a bus.
class KeyringSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void realKeyringInItsOwnSession()
    {
        if (qEnvironmentVariableIsSet(kOwnBusVariable))
            QSKIP("already inside the private bus");
        const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (runSession.isEmpty() || daemon.isEmpty())
            QSKIP("no D-Bus daemon can start here (dbus-run-session or dbus-daemon missing)");

        QTemporaryDir dir;
        QByteArray config = kBusConfig;
        config.replace("@DIR@", QFile::encodeName(dir.path()));
        const QString configPath = Fixture::write(dir.path(), QStringLiteral("bus.conf"), config);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kOwnBusVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUILLMOR_TEST_CLASS"), QStringLiteral("KeyringTest"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(runSession, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--"), QCoreApplication::applicationFilePath()});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        if (!child.waitForFinished(kChildTimeoutMs)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the keyring tests did not finish in time");
        }
        const QString output = QString::fromUtf8(child.readAll());
        const qsizetype skipped = output.indexOf(QStringLiteral("SKIP   : KeyringTest::initTestCase()"));
        if (skipped >= 0 && child.exitCode() == 0)
            QSKIP(qPrintable(output.mid(skipped, output.indexOf(QLatin1Char('\n'), skipped) - skipped)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : KeyringTest::cleanupTestCase()")), qPrintable(output));
    }
};

// Against a real gnome-keyring-daemon on a private bus; see KeyringSessionTest.
class KeyringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip in initTestCase would end every later test class of this program, so the
    // normal run skips function by function.
    void init()
    {
        if (!qEnvironmentVariableIsSet(kOwnBusVariable))
            QSKIP("runs inside its own session bus, started by KeyringSessionTest");
    }

    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(kOwnBusVariable))
            return;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty())
            QSKIP("gnome-keyring-daemon is not installed");
        QVERIFY(!SecretStores::sessionBusOffersSecretService()); // the private bus starts empty
        qDBusRegisterMetaType<QMap<QString, QString>>();

        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        if (!m_daemon.waitForStarted())
            QSKIP("gnome-keyring-daemon cannot start");
        m_daemon.write("keyring test password");
        m_daemon.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(SecretStores::sessionBusOffersSecretService() || m_daemon.state() == QProcess::NotRunning, 20000);
        if (m_daemon.state() == QProcess::NotRunning)
            QSKIP("gnome-keyring-daemon stopped at once");
    }

    void cleanupTestCase()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void storesUpdatesAndDeletes()
    {
        KeychainSecretStore keyring(SecretStores::service());
        QCOMPARE(keyring.kind(), QStringLiteral("Keychain"));
        const SecretAccount slot = SecretAccount::wifi(QStringLiteral("ABCD1234"), QStringLiteral("Caf\u00e9: 2"));
        QCOMPARE(keyring.read(slot).status, -25300);
        QCOMPARE(keyring.set(QStringLiteral("v\u00e4lue \u2713"), slot), 0);
        QCOMPARE(keyring.get(slot), std::optional<QString>(QStringLiteral("v\u00e4lue \u2713")));
        QCOMPARE(itemsFor(SecretStores::service(), slot.account()), 1);

        QCOMPARE(keyring.set(QStringLiteral("second"), slot), 0);
        QCOMPARE(keyring.get(slot), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(itemsFor(SecretStores::service(), slot.account()), 1); // updated in place

        QCOMPARE(keyring.set(QString(), slot), 0);
        QCOMPARE(keyring.get(slot), std::nullopt);
        QCOMPARE(itemsFor(SecretStores::service(), slot.account()), 0);
        QCOMPARE(keyring.set(std::nullopt, slot), 0); // deleting what is not there succeeds
    }

    void mainThreadRunsNoEventLoopWhileWaiting()
    {
        KeychainSecretStore keyring(SecretStores::service());
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        QCOMPARE(keyring.set(QStringLiteral("x"), SecretAccount::api(QStringLiteral("loop-check"))), 0);
        QCOMPARE(keyring.get(SecretAccount::api(QStringLiteral("loop-check"))), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(!fired);
        QTRY_VERIFY(fired);
    }

    void otherThreadsShareTheKeyringThread()
    {
        KeychainSecretStore keyring(SecretStores::service());
        std::optional<QString> seen;
        std::thread worker([&] {
            keyring.set(QStringLiteral("from a worker"), SecretAccount::api(QStringLiteral("threads")));
            seen = keyring.get(SecretAccount::api(QStringLiteral("threads")));
        });
        worker.join();
        QCOMPARE(seen, std::optional<QString>(QStringLiteral("from a worker")));
    }

    void storeMovesFileSecretsIntoTheKeyring()
    {
        QTemporaryDir dir;
        QSettings defaults(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        FileSecretStore files(dir.path());
        QCOMPARE(files.set(QStringLiteral("token\n"), SecretAccount::barToken(QStringLiteral("KEYR1234"))), 0);
        QCOMPARE(files.set(QStringLiteral("home"), SecretAccount::wifi(QStringLiteral("KEYR1234"), QStringLiteral("Home"))), 0);
        Fixture::write(dir.path(), QStringLiteral("tokens/secretlinear.token"), " lin \n");

        Store store(dir.path(), std::make_shared<KeychainSecretStore>(SecretStores::service()), &defaults);
        QVERIFY(store.migrationReport() && store.migrationReport()->ok());
        QCOMPARE(store.migrationReport()->moved.size(), 3);
        QVERIFY(defaults.value(QStringLiteral("secretsMigratedV1.Keychain")).toBool());
        QVERIFY(!QFileInfo::exists(files.directory()));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("tokens"))));
        QCOMPARE(store.loadToken(QStringLiteral("KEYR1234")), std::optional<QString>(QStringLiteral("token\n")));

        KeychainSecretStore fresh(SecretStores::service());
        QCOMPARE(fresh.get(SecretAccount::api(QStringLiteral("linear"))), std::optional<QString>(QStringLiteral("lin")));
        QCOMPARE(fresh.get(SecretAccount::wifi(QStringLiteral("KEYR1234"), QStringLiteral("Home"))), std::optional<QString>(QStringLiteral("home")));
    }

    void storeWritesThroughItsQueue()
    {
        QTemporaryDir dir;
        {
            Store store(dir.path(), std::make_shared<KeychainSecretStore>(SecretStores::service()));
            store.saveSecret(QStringLiteral("typed"), QStringLiteral("pagespeed-key"), true);
            QCOMPARE(store.loadSecret(QStringLiteral("pagespeed-key")), std::optional<QString>(QStringLiteral("typed")));
            store.flushPendingSecrets();
            QCOMPARE(store.setSecret(QStringLiteral("now"), SecretAccount::barToken(QStringLiteral("QUEUE123")), false), 0);
        }
        KeychainSecretStore fresh(SecretStores::service());
        QCOMPARE(fresh.get(SecretAccount::api(QStringLiteral("pagespeed-key"))), std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(fresh.get(SecretAccount::barToken(QStringLiteral("QUEUE123"))), std::optional<QString>(QStringLiteral("now")));
    }

private:
    QProcess m_daemon;
};

QUILLMOR_TEST(KeyringSessionTest)
QUILLMOR_TEST(KeyringTest)
#include "KeyringTest.moc"
