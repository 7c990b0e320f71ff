/*
 * Checks where SettingsSecrets::fromStore keeps the API key when it runs over a real Store. Each
 * test saves and loads through SettingsSecrets, then looks straight at the keyring and at a
 * FileSecretStore over the same folder to see which one holds the key. The keyring is either an
 * in-memory store that can be told to refuse writes, or the FileSecretStore itself.
 */
#include "foundation/FileSecretStore.h"
#include "support/MemorySecretStore.h"
#include "foundation/SecretStore.h"
#include "core/SettingsSecrets.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

using Kept = SettingsSecrets::Kept;

namespace {
// The account under which both the keyring and the secret files keep the key.
const SecretAccount kSlot = SecretAccount::api(QStringLiteral("accuweather"));
}

// The AccuWeather key as the settings keep it through the real store.
class SettingsSecretsStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyringTakesTheKey()
    {
        QTemporaryDir dir;
        auto keyring = std::make_shared<MemorySecretStore>();
        Store store(dir.path(), keyring);
        SettingsSecrets secrets = SettingsSecrets::fromStore(store);
        QCOMPARE(secrets.saveAccuWeatherKey(QStringLiteral("abc")), Kept::inStore);
        // peek reads the keyring directly, bypassing SettingsSecrets.
        QCOMPARE(keyring->peek(kSlot), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(secrets.loadAccuWeatherKey(), std::optional<QString>(QStringLiteral("abc")));
        // A key the keyring accepted leaves nothing in the secret files.
        QVERIFY(!FileSecretStore(dir.path()).get(kSlot).has_value());
    }

    // A key the keyring refuses goes to the secret files, is found there at the next start,
    // and leaves them once the keyring takes it again.
    void refusedKeyWaitsInTheSecretFiles()
    {
        QTemporaryDir dir;
        {
            auto keyring = std::make_shared<MemorySecretStore>();
            // Every write to this keyring is refused with the given status.
            keyring->failWrites(-25293);
            Store store(dir.path(), keyring);
            QCOMPARE(SettingsSecrets::fromStore(store).saveAccuWeatherKey(QStringLiteral("abc")), Kept::inFiles);
            QCOMPARE(FileSecretStore(dir.path()).get(kSlot), std::optional<QString>(QStringLiteral("abc")));
            // The fallback file is readable and writable by its owner only.
            QCOMPARE(Fixture::mode(FileSecretStore(dir.path()).url(kSlot)), 0600);
        }
        // A fresh, empty keyring over the same folder stands for the next start, so the load below
        // can succeed only from the files.
        auto keyring = std::make_shared<MemorySecretStore>();
        Store store(dir.path(), keyring);
        SettingsSecrets secrets = SettingsSecrets::fromStore(store);
        QCOMPARE(secrets.loadAccuWeatherKey(), std::optional<QString>(QStringLiteral("abc")));
        // Saving again while the keyring accepts moves the key there and removes the file copy.
        QCOMPARE(secrets.saveAccuWeatherKey(QStringLiteral("abc")), Kept::inStore);
        QVERIFY(!FileSecretStore(dir.path()).get(kSlot).has_value());
    }

    void secretFilesBackendHasNoFallback()
    {
        QTemporaryDir dir;
        // When the keyring itself is the secret files, a save counts as inStore. Saving nullopt
        // removes the key, so nothing is left to find.
        Store store(dir.path(), std::make_shared<FileSecretStore>(dir.path()));
        SettingsSecrets secrets = SettingsSecrets::fromStore(store);
        QCOMPARE(secrets.saveAccuWeatherKey(QStringLiteral("abc")), Kept::inStore);
        QCOMPARE(secrets.loadAccuWeatherKey(), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(secrets.saveAccuWeatherKey(std::nullopt), Kept::inStore);
        QVERIFY(!FileSecretStore(dir.path()).get(kSlot).has_value());
    }
};

QUILLMOR_TEST(SettingsSecretsStoreTest)
#include "SettingsSecretsStoreTest.moc"
