/*
 * Checks how Store keeps secrets in a separate backend, here an in-memory one that records every
 * write and every delete (a nullopt value). Each test builds a Setup, which opens a Store in a
 * temporary folder and pairs one bar, so that calls scoped to a bar have a record to act on. The
 * tests cover how secret names map to backend slots, trimming on load, the random per-bar key and
 * its cache, hotspot and Wi-Fi credentials kept out of the JSON file, and what remove deletes.
 * SecureRandom can be swapped within a test, and cleanup restores it after every test function.
 */
#include "support/TestMetaTypes.h"
#include "support/MemorySecretStore.h"
#include "foundation/SecureRandom.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {
using Write = MemorySecretStore::Write;
// The one paired serial; backend slot names such as bar-token:ABCD1234 in the expected writes are
// built from it.
const QString kSerial = QStringLiteral("ABCD1234");

struct Setup {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> backend = std::make_shared<MemorySecretStore>();
    // Declared after dir and backend because members are initialised in declaration order, and the
    // Store needs both the folder path and the backend when it is built.
    std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), backend);

    Setup() { store->upsert(kSerial, QStringLiteral("Desk"), QStringLiteral("192.0.2.7")); }

    QJsonObject storedBar() const
    {
        const QByteArray bytes = Fixture::read(store->fileURL());
        // Parses the file on disk rather than asking the Store, so tests see exactly what was
        // written; the first record is the bar paired by the constructor.
        return QJsonDocument::fromJson(bytes).object().value(QLatin1String("diveVezs")).toArray().first().toObject();
    }
};

// A random source that yields nothing for any length, handed to SecureRandom::setForTesting.
std::optional<QByteArray> failingRandom(qsizetype) { return std::nullopt; }
} // namespace

class StoreSecretsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function, so a replaced random source never leaks into the next test.
    void cleanup() { SecureRandom::setForTesting(nullptr); }

    void namesMapToSlots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SecretAccount>("slot");
        // Each row pairs a secret name with the backend slot the Store must use: one maps to an
        // oauth slot, one is renamed, and the rest keep the name unchanged as an api slot.
        QTest::newRow("strava tokens sign in") << QStringLiteral("strava-tokens") << SecretAccount::oauth(QStringLiteral("strava"));
        QTest::newRow("schiphol key") << QStringLiteral("schiphol-key") << SecretAccount::api(QStringLiteral("schiphol-secret"));
        QTest::newRow("schiphol id is itself") << QStringLiteral("schiphol-id") << SecretAccount::api(QStringLiteral("schiphol-id"));
        QTest::newRow("tado tokens are an api slot") << QStringLiteral("tado-tokens") << SecretAccount::api(QStringLiteral("tado-tokens"));
        QTest::newRow("router pin") << QStringLiteral("asus-cert-router.lan:8444") << SecretAccount::api(QStringLiteral("asus-cert-router.lan:8444"));
    }
    void namesMapToSlots()
    {
        QFETCH(QString, name);
        QFETCH(SecretAccount, slot);
        QCOMPARE(Store::account(name), slot);
        Setup f;
        // Saved with padding and a trailing newline; the checks below expect the raw value in the
        // backend and the trimmed value on load.
        f.store->saveSecret(QStringLiteral("  value\n"), name, false);
        QCOMPARE(f.backend->peek(slot), std::optional<QString>(QStringLiteral("  value\n"))); // stored untrimmed
        QCOMPARE(f.store->loadSecret(name), std::optional<QString>(QStringLiteral("value")));
    }

    void loadSecretTrimsToEmptyNotAbsent()
    {
        Setup f;
        f.backend->put(SecretAccount::api(QStringLiteral("linear")), QStringLiteral(" \n\t"));
        // A whitespace-only value trims to an empty string that is still present; only a slot that
        // was never written gives nullopt.
        QCOMPARE(f.store->loadSecret(QStringLiteral("linear")), std::optional<QString>(QString()));
        QCOMPARE(f.store->loadSecret(QStringLiteral("jira-token")), std::nullopt);
    }

    void tokenIsNeitherTrimmedNorDebounced()
    {
        Setup f;
        f.store->saveToken(QStringLiteral(" tok\n"), kSerial);
        // Exactly one write, carrying the untrimmed value under this serial's bar-token slot, is
        // expected as soon as the call returns.
        QCOMPARE(f.backend->writes(), QList<Write>{(Write{QStringLiteral("bar-token:ABCD1234"), QStringLiteral(" tok\n")})});
        QCOMPARE(f.store->loadToken(kSerial), std::optional<QString>(QStringLiteral(" tok\n")));
        f.store->deleteToken(kSerial);
        QCOMPARE(f.backend->peek(SecretAccount::barToken(kSerial)), std::nullopt);
        QCOMPARE(f.store->loadToken(kSerial), std::nullopt);
    }

    void barKeyIsMadeOnceAndReplacedWhenMalformed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << QString() << false;
        // A 64-character value is kept even though it is not lowercase hex, so only the length
        // decides whether a stored key is accepted in these rows.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('Z')) << true;
        QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << false;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
    }
    void barKeyIsMadeOnceAndReplacedWhenMalformed()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        Setup f;
        const SecretAccount slot = SecretAccount::barKey(kSerial);
        // The none row leaves the slot empty, so barKey has to make a key.
        if (!stored.isEmpty())
            f.backend->put(slot, stored);
        const QString key = f.store->barKey(kSerial);
        if (kept) {
            QCOMPARE(key, stored);
            QVERIFY(f.backend->writes().isEmpty());
            return;
        }
        // A newly made key must be exactly 64 lowercase hex characters; the anchored pattern
        // rejects any extra text.
        static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
        QVERIFY2(hex.match(key).hasMatch(), qPrintable(key));
        QCOMPARE(f.backend->peek(slot), std::optional<QString>(key));
        QCOMPARE(f.store->barKey(kSerial), key);
        // The second barKey call returns the same key without writing again, so one write in
        // total.
        QCOMPARE(f.backend->writes().size(), 1);
        // A second Setup, with its own folder and backend, must produce a different key for the
        // same serial, which shows the key is not derived from the serial.
        QVERIFY(Setup().store->barKey(kSerial) != key); // random, not derived
    }

    void barKeyWithoutRandomnessIsEmpty()
    {
        Setup f;
        SecureRandom::setForTesting(&failingRandom);
        // Without random bytes the key is empty and nothing reaches the backend.
        QCOMPARE(f.store->barKey(kSerial), QString());
        QVERIFY(f.backend->writes().isEmpty());
    }

    void barKeySurvivesAFailedStore()
    {
        Setup f;
        // Makes every backend write fail with this status; barKey must still hand back a full
        // 64-character key.
        f.backend->failWrites(-25293);
        const QString key = f.store->barKey(kSerial);
        QCOMPARE(key.size(), 64);
        // The key stays in the Store's cache for the rest of the run even though the backend never
        // stored it.
        QCOMPARE(f.store->barKey(kSerial), key); // the cache keeps it for this run
    }

    void hotspotNeedsPairedBarAndPassword()
    {
        Setup f;
        // A serial that was never paired is ignored: nothing is written and no record is added.
        f.store->setHotspot(QStringLiteral("UNPAIRED"), QStringLiteral("AP"), QStringLiteral("pw"));
        QVERIFY(f.backend->writes().isEmpty());
        QCOMPARE(f.store->pairedDiveVezs().size(), 1);

        QCOMPARE(f.store->hotspot(kSerial), std::nullopt); // no name yet
        // A name with an empty password is still recorded in the file, but hotspot needs both
        // values, so it stays nullopt.
        f.store->setHotspot(kSerial, QStringLiteral("Bar-AP"), QString()); // a name, no password
        QCOMPARE(f.storedBar().value(QLatin1String("hotspotSSID")).toString(), QStringLiteral("Bar-AP"));
        QCOMPARE(f.store->hotspot(kSerial), std::nullopt);
        f.store->setHotspot(kSerial, QStringLiteral("Bar-AP"), QStringLiteral("s3cret"));
        QCOMPARE(f.store->hotspot(kSerial), std::optional(Store::Hotspot{QStringLiteral("Bar-AP"), QStringLiteral("s3cret")}));
        // The password lives only in the backend, never in the JSON record.
        QVERIFY(!f.storedBar().contains(QLatin1String("hotspotPassword")));
    }

    void setHotspotClearsThePlainPassword()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("divevezs.json"),
                         R"({"diveVezs":[{"serialNo":"ABCD1234","name":"n","lastIp":"x","hotspotPassword":"plain"}]})");
        auto backend = std::make_shared<MemorySecretStore>();
        Store store(dir.path(), backend);
        // Setting the hotspot rewrites the file with the plaintext password removed.
        store.setHotspot(kSerial, QStringLiteral("AP"), QStringLiteral("pw"));
        QVERIFY(!Fixture::read(store.fileURL()).contains("plain"));
    }

    void networksAreRememberedSorted()
    {
        Setup f;
        f.store->rememberNetwork(kSerial, QStringLiteral("Zeta"), QStringLiteral("z"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Alpha"), QStringLiteral("a"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Home"), QStringLiteral("h1"));
        const QStringList sorted{QStringLiteral("Alpha"), QStringLiteral("Home"), QStringLiteral("Zeta")};
        // Names are kept sorted in the record whatever order they were added in.
        QCOMPARE(f.storedBar().value(QLatin1String("savedSSIDs")).toVariant().toStringList(), sorted);
        // Remembering a known name again leaves the list unchanged but replaces that network's
        // password in the backend.
        f.store->rememberNetwork(kSerial, QStringLiteral("Home"), QStringLiteral("h2"));
        QCOMPARE(f.storedBar().value(QLatin1String("savedSSIDs")).toVariant().toStringList(), sorted);
        QCOMPARE(f.backend->peek(SecretAccount::wifi(kSerial, QStringLiteral("Home"))), std::optional<QString>(QStringLiteral("h2")));

        f.store->rememberNetwork(kSerial, QString(), QStringLiteral("x"));
        f.store->rememberNetwork(QStringLiteral("UNPAIRED"), QStringLiteral("Net"), QStringLiteral("x"));
        // Four writes, one per valid call above; an empty network name and an unpaired serial
        // write nothing.
        QCOMPARE(f.backend->writes().size(), 4);
    }

    void savedNetworksLeaveOutThoseWithoutPassword()
    {
        Setup f;
        f.store->rememberNetwork(kSerial, QStringLiteral("Work"), QStringLiteral("w"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Cafe"), QString()); // remembered, no password
        // Cafe has no password, so savedNetworks leaves it out; an unpaired serial gives an empty
        // list.
        QCOMPARE(f.store->savedNetworks(kSerial), (QList<Store::SavedNetwork>{{QStringLiteral("Work"), QStringLiteral("w")}}));
        QVERIFY(f.store->savedNetworks(QStringLiteral("UNPAIRED")).isEmpty());
    }

    void forgetNetworkDeletesEvenForUnpairedBars()
    {
        Setup f;
        f.store->rememberNetwork(kSerial, QStringLiteral("Home"), QStringLiteral("h"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Work"), QStringLiteral("w"));
        f.store->forgetNetwork(kSerial, QStringLiteral("Home"));
        QCOMPARE(f.storedBar().value(QLatin1String("savedSSIDs")).toVariant().toStringList(), QStringList{QStringLiteral("Work")});
        QCOMPARE(f.backend->peek(SecretAccount::wifi(kSerial, QStringLiteral("Home"))), std::nullopt);
        f.store->forgetNetwork(QStringLiteral("GONE"), QStringLiteral("Net"));
        // Unlike rememberNetwork, forgetting reaches the backend even for a serial that is not
        // paired, as a delete of its wifi slot.
        QCOMPARE(f.backend->writes().last(), (Write{QStringLiteral("wifi:GONE:Net"), std::nullopt}));
    }

    void removeForgetsBarSecretsAndCaches()
    {
        Setup f;
        f.store->upsert(QStringLiteral("KEEP"), QStringLiteral("Other"), QStringLiteral("x"));
        f.store->saveToken(QStringLiteral("t"), kSerial);
        f.store->barKey(kSerial);
        f.store->setHotspot(kSerial, QStringLiteral("AP"), QStringLiteral("h"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Home"), QStringLiteral("1"));
        f.store->rememberNetwork(kSerial, QStringLiteral("Work"), QStringLiteral("2"));
        f.store->saveEndpoints("{}", kSerial);
        f.store->rememberModules({QJsonObject{{QStringLiteral("serialNo"), QStringLiteral("C1")}}}, kSerial);
        // Counts the writes so far, so only the deletions made by remove are compared.
        const int before = f.backend->writes().size();

        f.store->remove(kSerial);
        const QList<Write> deletions = f.backend->writes().mid(before);
        // Expected in this order: token, key and hotspot, then one delete per remembered network
        // in the sorted list order.
        QCOMPARE(deletions, (QList<Write>{{QStringLiteral("bar-token:ABCD1234"), std::nullopt},
                                          {QStringLiteral("bar-key:ABCD1234"), std::nullopt},
                                          {QStringLiteral("bar-hotspot:ABCD1234"), std::nullopt},
                                          {QStringLiteral("wifi:ABCD1234:Home"), std::nullopt},
                                          {QStringLiteral("wifi:ABCD1234:Work"), std::nullopt}}));
        QVERIFY(!QFileInfo::exists(f.store->endpointsPath(kSerial)));
        QVERIFY(!QFileInfo::exists(f.store->knownModulesPath(kSerial)));
        // Only the KEEP bar is still paired afterwards.
        QCOMPARE(f.store->pairedDiveVezs().size(), 1);
        QCOMPARE(f.store->loadToken(kSerial), std::nullopt);
    }

    void removeOfUnknownSerialStillCleansUp()
    {
        Setup f;
        // Deletes the file so the test can show that remove writes it again.
        QFile::remove(f.store->fileURL());
        f.store->remove(QStringLiteral("GONE"));
        QVERIFY(QFileInfo::exists(f.store->fileURL())); // rewritten all the same
        // For an unknown serial only the three fixed per-bar slots are deleted; with no record
        // there are no network names to delete.
        QCOMPARE(f.backend->writes(), (QList<Write>{{QStringLiteral("bar-token:GONE"), std::nullopt},
                                                   {QStringLiteral("bar-key:GONE"), std::nullopt},
                                                   {QStringLiteral("bar-hotspot:GONE"), std::nullopt}}));
    }
};

QUILLMOR_TEST(StoreSecretsTest)
#include "StoreSecretsTest.moc"
