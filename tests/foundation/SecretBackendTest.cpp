/*
 * Exercises the file-backed secret store and the choice between it and a keyring. FileSecretStore
 * is built over a temporary folder. The tests write through set and read through get, then inspect
 * the files, their modes and their names directly with Fixture helpers, so the checks depend on
 * the layout secrets/<hex of account>.secret. A data-driven test feeds environment values and a
 * fake bus probe into SecretStores::choose and records whether the probe was called. The last
 * tests try a bus at a socket path that does not exist, and check the default store that the test
 * environment produces.
 */
#include "foundation/FileSecretStore.h"
#include "foundation/SecretStores.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(SecretStores::Choice)

class SecretBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The file name is the account's text as lowercase hex plus ".secret", inside a "secrets"
    // subfolder; allAccountsDecodesOnlyWellFormedNames annotates this same name as api:linear.
    void fileNameIsHexOfAccount()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        QCOMPARE(store.kind(), QStringLiteral("files"));
        QCOMPARE(store.url(SecretAccount::api(QStringLiteral("linear"))),
                 dir.path() + QStringLiteral("/secrets/6170693a6c696e656172.secret"));
    }

    void storesOwnerOnlyAndDeletes()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        // A non-ASCII SSID and a non-ASCII value check that names and content survive UTF-8
        // encoding in both directions.
        const SecretAccount slot = SecretAccount::wifi(QStringLiteral("ABCD"), QStringLiteral("Caf\u00e9 \u2615"));
        // Before any write neither the folder nor the file exists, and get reports absence rather
        // than failing.
        QCOMPARE(store.get(slot), std::nullopt);
        QCOMPARE(store.set(QStringLiteral("p\u00e4ss w\u00f6rd"), slot), 0);
        // set creates the folder owner-only and the file owner read/write, with no group or other
        // bits on either.
        QCOMPARE(Fixture::mode(store.directory()), 0700);
        QCOMPARE(Fixture::mode(store.url(slot)), 0600);
        QCOMPARE(Fixture::read(store.url(slot)), QStringLiteral("p\u00e4ss w\u00f6rd").toUtf8()); // nothing added
        QCOMPARE(store.get(slot), std::optional<QString>(QStringLiteral("p\u00e4ss w\u00f6rd")));

        // A second set overwrites the same file in place.
        QCOMPARE(store.set(QStringLiteral("second"), slot), 0);
        QCOMPARE(store.get(slot), std::optional<QString>(QStringLiteral("second")));

        // An empty QString acts as deletion, just like nullopt: the file goes and get reports
        // absent.
        QCOMPARE(store.set(QString(), slot), 0);
        QVERIFY(!QFileInfo::exists(store.url(slot)));
        QCOMPARE(store.get(slot), std::nullopt);
        QCOMPARE(store.set(std::nullopt, slot), 0); // deleting what is not there succeeds
    }

    void unreadableValuesReadAsAbsent()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        const SecretAccount slot = SecretAccount::api(QStringLiteral("linear"));
        // The bytes 0xff 0xfe cannot start valid UTF-8, so get treats the file as absent instead
        // of returning a mangled string; the length 6 covers those two bytes, the space and "bad".
        Fixture::write(dir.path(), QStringLiteral("secrets/6170693a6c696e656172.secret"), QByteArray("\xff\xfe bad", 6));
        QCOMPARE(store.get(slot), std::nullopt);
    }

    // Reading a secret brings a loose file to 0600 and its folder to 0700; a link is read
    // as before but its target keeps its mode.
    void readingHoldsSecretsToTheOwner_data()
    {
        // Columns: the starting modes, whether the slot's path is a symlink, and the modes
        // expected after one get.
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("fileModeAfter");
        QTest::addColumn<int>("folderModeAfter");
        QTest::newRow("file 0666, folder 0755") << 0666 << 0755 << false << 0600 << 0700;
        QTest::newRow("file 0640, folder 0777") << 0640 << 0777 << false << 0600 << 0700;
        QTest::newRow("already owner-only") << 0600 << 0700 << false << 0600 << 0700;
        // Only the group's and others' bits go: what the user took from the owner stays taken.
        QTest::newRow("read-only") << 0400 << 0700 << false << 0400 << 0700;
        // 0444 drops to 0400 and 0711 to 0700: group and other bits are masked off, and owner bits
        // are kept as found.
        QTest::newRow("read-only for all") << 0444 << 0711 << false << 0400 << 0700;
        // Through a symlink, neither the target outside the folder nor the folder itself is
        // tightened.
        QTest::newRow("a link to a file elsewhere") << 0644 << 0755 << true << 0644 << 0755;
    }
    void readingHoldsSecretsToTheOwner()
    {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, linked);
        QFETCH(int, fileModeAfter);
        QFETCH(int, folderModeAfter);
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        const SecretAccount slot = SecretAccount::api(QStringLiteral("linear"));
        // value is the path of the real file; in the linked case it lies outside secrets, and the
        // slot's path becomes a symlink to it.
        const QString value = linked ? Fixture::write(dir.path(), QStringLiteral("elsewhere"), "key")
                                     : Fixture::write(dir.path(), QStringLiteral("secrets/6170693a6c696e656172.secret"), "key");
        if (linked) {
            // The folder must exist before QFile::link can place the symlink inside it.
            QVERIFY(QDir().mkpath(store.directory()));
            QVERIFY(QFile::link(value, store.url(slot)));
        }
        // chmod follows symlinks, so in the linked case this sets the mode of the target.
        QCOMPARE(::chmod(QFile::encodeName(value).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(store.directory()).constData(), mode_t(folderMode)), 0);

        QCOMPARE(store.get(slot), std::optional<QString>(QStringLiteral("key")));
        QCOMPARE(Fixture::mode(value), fileModeAfter);
        QCOMPARE(Fixture::mode(store.directory()), folderModeAfter);
    }

    void failedWriteReportsIoError()
    {
        QTemporaryDir dir;
        // A plain file named "secrets" stands where the folder must be created, so set cannot
        // write and returns a nonzero status instead of succeeding.
        Fixture::write(dir.path(), QStringLiteral("secrets"), "a file where the folder should be");
        FileSecretStore store(dir.path());
        QCOMPARE(store.set(QStringLiteral("value"), SecretAccount::api(QStringLiteral("linear"))), -36);
    }

    void allAccountsDecodesOnlyWellFormedNames()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        // With no folder at all, allAccounts returns an empty list rather than failing.
        QCOMPARE(store.allAccounts(), QStringList()); // no folder yet
        // Only names with an even number of hex digits (either case), the .secret suffix and valid
        // UTF-8 once decoded are listed; each other row breaks exactly one of these rules.
        Fixture::tree(dir.path() + QStringLiteral("/secrets"), {
            {QStringLiteral("6170693a6c696e656172.secret"), "a"},          // api:linear
            {QStringLiteral("6F617574683A737472617661.secret"), "b"},      // oauth:strava, upper-case digits
            {QStringLiteral("6170693.secret"), "odd"},
            {QStringLiteral("61zz.secret"), "not hex"},
            {QStringLiteral("+1.secret"), "sign"},
            {QStringLiteral("ff.secret"), "not UTF-8"},
            {QStringLiteral("6170693a6c696e656172.token"), "other suffix"},
        });
        QStringList accounts = store.allAccounts();
        // Sorted so that the comparison does not depend on the order in which allAccounts returns
        // names.
        accounts.sort();
        QCOMPARE(accounts, (QStringList{QStringLiteral("api:linear"), QStringLiteral("oauth:strava")}));
    }

    void backendChoice_data()
    {
        // An empty string means the variable is left unset; busOffers is what the probe answers,
        // and busAsked says whether choose must call it.
        QTest::addColumn<QString>("fileSecrets");
        QTest::addColumn<QString>("keychain");
        QTest::addColumn<bool>("busOffers");
        QTest::addColumn<SecretStores::Choice>("choice");
        QTest::addColumn<bool>("busAsked");
        using C = SecretStores::Choice;
        // When either variable forces a choice the bus is never probed, and files win when both
        // are set.
        QTest::newRow("files forced") << "1" << "" << true << C::Files << false;
        QTest::newRow("keyring forced") << "" << "1" << false << C::Keyring << false;
        QTest::newRow("both: files win") << "1" << "1" << true << C::Files << false;
        // Only the exact text "1" forces a store; "true", "yes" and "1 " fall through to probing
        // the bus.
        QTest::newRow("true is not 1") << "" << "true" << false << C::Files << true;
        QTest::newRow("files set to yes, bus offers") << "yes" << "" << true << C::Keyring << true;
        QTest::newRow("1 with a space") << "1 " << "" << true << C::Keyring << true;
        QTest::newRow("nothing set, bus offers") << "" << "" << true << C::Keyring << true;
        QTest::newRow("nothing set, no bus") << "" << "" << false << C::Files << true;
    }
    void backendChoice()
    {
        QFETCH(QString, fileSecrets);
        QFETCH(QString, keychain);
        QFETCH(bool, busOffers);
        QFETCH(SecretStores::Choice, choice);
        QFETCH(bool, busAsked);
        // A default QProcessEnvironment starts empty, so choose sees only the variables inserted
        // here, whatever the real process environment holds.
        QProcessEnvironment environment;
        if (!fileSecrets.isEmpty())
            environment.insert(QStringLiteral("QUILLMOR_FILE_SECRETS"), fileSecrets);
        if (!keychain.isEmpty())
            environment.insert(QStringLiteral("QUILLMOR_KEYCHAIN"), keychain);
        bool asked = false;
        // The lambda records that it ran, so the test can check that forced choices never call the
        // probe.
        QCOMPARE(SecretStores::choose(environment, [&] { asked = true; return busOffers; }), choice);
        QCOMPARE(asked, busAsked);
    }

    void noBusOffersNothing()
    {
        // A connection to a socket path that does not exist never connects, and
        // busOffersSecretService must answer false for it.
        const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QVERIFY(!SecretStores::busOffersSecretService(none));
        // Removes the named connection so that a later connectToBus under the same name starts
        // fresh.
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    void testsKeepSecretsInFiles()
    {
        // The test environment forces files, so no test ever reaches a real keyring.
        QTemporaryDir dir;
        // makeDefault ignores any real keyring here because the test environment forces files.
        QCOMPARE(SecretStores::makeDefault(dir.path())->kind(), QStringLiteral("files"));
        QCOMPARE(SecretStores::service(), QStringLiteral("com.tavelmoor.kavriworkspacemac"));
    }
};

QUILLMOR_TEST(SecretBackendTest)
#include "SecretBackendTest.moc"
