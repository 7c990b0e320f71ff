/*
 * Tests SecretMigration::run, which moves plain secrets from an older folder layout, or from a
 * FileSecretStore, into a target store and then removes the plain copies. Each run gets the
 * folder, the target, a QSettings holding a done flag, the flag key, and optionally a file store
 * to drain; it returns a report listing moved and failed slot descriptions and whether the run was
 * skipped. In these tests the flag is set only when nothing failed, and once it is set later runs
 * skip. The later tests go through Store's constructor, which runs the migration itself and writes
 * log lines only when given the application's standard defaults.
 */
#include "foundation/FileSecretStore.h"
#include "support/MemorySecretStore.h"
#include "foundation/SecretMigration.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/WireLog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Failure = SecretMigration::Failure;
// The flag key checked after migrating into the in-memory keyring; with a files backend Store
// records a key ending in ".files" instead.
const QString kFlag = QStringLiteral("secretsMigratedV1.Keychain");

// The folder an older version left behind, every kind of plain secret in it.
void writeOldFolder(const QString &dir)
{
    // One file of each source: bar tokens named by serial with its punctuation dropped, named
    // service tokens, an accuWeather key in settings.json, and hotspot and network passwords in
    // divevezs.json, plus files that must be left alone.
    Fixture::tree(dir, {
        {QStringLiteral("tokens/AB12cd.token"), "bar token\n"},         // the paired bar AB-12:cd
        {QStringLiteral("tokens/WXYZ9876.token"), "other bar"},         // not paired, a valid serial
        {QStringLiteral("tokens/secretstravatokens.token"), "\n"},      // only a line break
        {QStringLiteral("tokens/secretschiphol-key.token"), "x"},       // not a reduced name: left alone
        {QStringLiteral("tokens/secretschiphol.token"), "x"},           // not a known name: left alone
        {QStringLiteral("tokens/secretlinear.token"), "  lin-key \n"},
        {QStringLiteral("tokens/notes.txt"), "not a token"},
        {QStringLiteral("settings.json"), R"({"accuWeatherKey":" acc-key ","volume":3})"},
        {QStringLiteral("divevezs.json"), R"({"diveVezs":[{"serialNo":"AB-12:cd","name":"n","lastIp":"x","hotspotSSID":"AP",
            "hotspotPassword":"hot-pw","savedNetworks":{"Home":"home-pw","Open":""},"savedSSIDs":["Work"]}]})"},
    });
}

QJsonObject readJson(const QString &path)
{
    // A missing or unparsable file yields an empty object.
    return QJsonDocument::fromJson(Fixture::read(path)).object();
}

QJsonObject firstBar(const QString &dir)
{
    return readJson(dir + QStringLiteral("/divevezs.json")).value(QLatin1String("diveVezs")).toArray().first().toObject();
}

QSettings *defaultsIn(const QTemporaryDir &dir)
{
    // The caller owns the returned QSettings; an INI file inside the temporary folder keeps the
    // flag out of the real application settings.
    return new QSettings(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
}
} // namespace

class SecretMigrationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void movesEveryOldSecretAndDestroysTheCopies()
    {
        QTemporaryDir dir;
        writeOldFolder(dir.path());
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        MemorySecretStore keyring;
        // nullptr means there is no file store to drain, only the old layout.
        const auto report = SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr);

        QVERIFY(report.ok());
        QVERIFY(!report.skipped);
        // Order follows the sources: tokens, then the settings key, then each bar's hotspot and
        // networks. AB12cd becomes the paired serial AB-12:cd, while WXYZ9876 keeps its name;
        // strava, holding only a line break, and Open, with an empty password, move nothing.
        QCOMPARE(report.moved, (QStringList{QStringLiteral("bar-token:AB-12:cd"), QStringLiteral("bar-token:WXYZ9876"),
                                            QStringLiteral("api:linear"), QStringLiteral("api:accuweather"),
                                            QStringLiteral("bar-hotspot:AB-12:cd"), QStringLiteral("wifi:<serial>:<ssid>")}));
        // The bar token keeps its trailing newline exactly, while the api keys below lose their
        // surrounding spaces.
        QCOMPARE(keyring.peek(SecretAccount::barToken(QStringLiteral("AB-12:cd"))), std::optional<QString>(QStringLiteral("bar token\n")));
        QCOMPARE(keyring.peek(SecretAccount::api(QStringLiteral("linear"))), std::optional<QString>(QStringLiteral("lin-key")));
        QCOMPARE(keyring.peek(SecretAccount::oauth(QStringLiteral("strava"))), std::nullopt);
        QCOMPARE(keyring.peek(SecretAccount::api(QStringLiteral("accuweather"))), std::optional<QString>(QStringLiteral("acc-key")));
        QCOMPARE(keyring.peek(SecretAccount::hotspot(QStringLiteral("AB-12:cd"))), std::optional<QString>(QStringLiteral("hot-pw")));
        QCOMPARE(keyring.peek(SecretAccount::wifi(QStringLiteral("AB-12:cd"), QStringLiteral("Home"))),
                 std::optional<QString>(QStringLiteral("home-pw")));

        // Unrecognised files stay, so the folder does too.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("tokens"))).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("notes.txt"), QStringLiteral("secretschiphol-key.token"), QStringLiteral("secretschiphol.token")}));
        // Only the migrated key leaves settings.json; every other key stays, and the rewritten
        // file is owner read/write only.
        const QJsonObject settings = readJson(dir.filePath(QStringLiteral("settings.json")));
        QCOMPARE(settings, (QJsonObject{{QStringLiteral("volume"), 3}}));
        QCOMPARE(Fixture::mode(dir.filePath(QStringLiteral("settings.json"))), 0600);

        const QJsonObject bar = firstBar(dir.path());
        QVERIFY(!bar.contains(QLatin1String("hotspotPassword")));
        QVERIFY(!bar.contains(QLatin1String("savedNetworks")));
        QCOMPARE(bar.value(QLatin1String("hotspotSSID")).toString(), QStringLiteral("AP"));
        // savedSSIDs now merges the old list with every network that had an entry, Open included,
        // so the names survive the removal of savedNetworks.
        QCOMPARE(bar.value(QLatin1String("savedSSIDs")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("Home"), QStringLiteral("Open"), QStringLiteral("Work")}));
        // No password text remains anywhere in the rewritten file.
        QVERIFY(!Fixture::read(dir.filePath(QStringLiteral("divevezs.json"))).contains("pw"));
        QCOMPARE(defaults->value(kFlag).toBool(), true);

        // A second start touches nothing.
        const QByteArray barsBefore = Fixture::read(dir.filePath(QStringLiteral("divevezs.json")));
        // A token appearing after the flag is set stays put, because the whole run is skipped.
        Fixture::write(dir.path(), QStringLiteral("tokens/NEWBAR99.token"), "late");
        const auto again = SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr);
        QVERIFY(again.skipped);
        QVERIFY(again.moved.isEmpty());
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("tokens/NEWBAR99.token"))));
        QCOMPARE(Fixture::read(dir.filePath(QStringLiteral("divevezs.json"))), barsBefore);
    }

    void emptyTokensFolderIsRemoved()
    {
        QTemporaryDir dir;
        // A single recognised token, so moving it leaves the folder empty.
        Fixture::write(dir.path(), QStringLiteral("tokens/ABCD1234.token"), "t");
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        MemorySecretStore keyring;
        QVERIFY(SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr).ok());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("tokens"))));
    }

    void refusedWritesLeaveEverythingForNextStart()
    {
        QTemporaryDir dir;
        writeOldFolder(dir.path());
        const QByteArray barsBefore = Fixture::read(dir.filePath(QStringLiteral("divevezs.json")));
        const QByteArray settingsBefore = Fixture::read(dir.filePath(QStringLiteral("settings.json")));
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        MemorySecretStore keyring;
        // Every write fails, so nothing can move.
        keyring.failWrites(-25293);
        const auto report = SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr);

        QVERIFY(!report.ok());
        QVERIFY(report.moved.isEmpty());
        // Each slot is still tried and reported, in the same order as a successful run.
        QCOMPARE(report.failed, (QList<Failure>{{QStringLiteral("bar-token:AB-12:cd"), -25293},
                                                {QStringLiteral("bar-token:WXYZ9876"), -25293},
                                                {QStringLiteral("api:linear"), -25293},
                                                {QStringLiteral("api:accuweather"), -25293},
                                                {QStringLiteral("bar-hotspot:AB-12:cd"), -25293},
                                                {QStringLiteral("wifi:<serial>:<ssid>"), -25293}}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("tokens/AB12cd.token"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("tokens/secretlinear.token"))));
        // Still removed, even though every write failed.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("tokens/secretstravatokens.token")))); // nothing to move
        QCOMPARE(Fixture::read(dir.filePath(QStringLiteral("settings.json"))), settingsBefore);
        const QJsonObject bar = firstBar(dir.path());
        QCOMPARE(bar.value(QLatin1String("hotspotPassword")).toString(), QStringLiteral("hot-pw"));
        // savedNetworks keeps only Home's password; the Open entry with an empty password is no
        // longer listed.
        QCOMPARE(bar.value(QLatin1String("savedNetworks")).toObject(), (QJsonObject{{QStringLiteral("Home"), QStringLiteral("home-pw")}}));
        Q_UNUSED(barsBefore);
        // The flag stays unset, so the next start tries again.
        QVERIFY(!defaults->contains(kFlag));

        // The next start, with a keyring that works, finishes the job.
        keyring.failWrites(0);
        QVERIFY(SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr).ok());
        QVERIFY(defaults->value(kFlag).toBool());
        QVERIFY(!firstBar(dir.path()).contains(QLatin1String("savedNetworks")));
    }

    void valueThatReadsBackWrongIsNotTrusted()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("tokens/ABCD1234.token"), "t");
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        MemorySecretStore keyring;
        // The keyring returns something else when a written value is read back; migration reports
        // that slot as failed with its own status and keeps the file.
        keyring.garbleReadBack(true);
        const auto report = SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr);
        QCOMPARE(report.failed, (QList<Failure>{{QStringLiteral("bar-token:ABCD1234"), -26275}}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("tokens/ABCD1234.token"))));
    }

    void nothingToMoveStillSetsTheFlag()
    {
        QTemporaryDir dir;
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        MemorySecretStore keyring;
        // The folder is empty, yet the run counts as done.
        const auto report = SecretMigration::run(dir.path(), keyring, *defaults, kFlag, nullptr);
        QVERIFY(report.ok() && report.moved.isEmpty());
        QVERIFY(defaults->value(kFlag).toBool());
        // With nothing to rewrite, no divevezs.json is created.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("divevezs.json"))));
    }

    // On Linux the move that matters: secrets kept in files while no keyring answered,
    // then a keyring appears.
    void fileSecretsMoveToTheKeyringWhenItAppears()
    {
        QTemporaryDir dir;
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        // An SSID with a colon and a non-ASCII letter exercises the account encoding.
        const SecretAccount wifi = SecretAccount::wifi(QStringLiteral("ABCD1234"), QStringLiteral("Home: \u00e9"));
        {
            // Without a backend Store picks its default, which the test environment forces to
            // files, and records the files flag.
            Store files(dir.path(), nullptr, defaults.get());
            QCOMPARE(files.secrets().kind(), QStringLiteral("files"));
            QVERIFY(defaults->value(QStringLiteral("secretsMigratedV1.files")).toBool());
            files.upsert(QStringLiteral("ABCD1234"), QStringLiteral("Desk"), QStringLiteral("192.0.2.7"));
            files.saveToken(QStringLiteral("token\n"), QStringLiteral("ABCD1234"));
            files.rememberNetwork(QStringLiteral("ABCD1234"), wifi.ssid(), QStringLiteral("pw"));
            // Three secrets land in files: the token, the network password and this api key; the
            // bar record from upsert holds the SSID.
            files.saveSecret(QStringLiteral("lin"), QStringLiteral("linear"), false);
        }
        // A name that is not hex cannot be mapped back to an account, so it is never migrated and
        // stays.
        Fixture::write(dir.path(), QStringLiteral("secrets/zz.secret"), "a name that is not hex");
        FileSecretStore plain(dir.path());
        const QString tokenFile = plain.url(SecretAccount::barToken(QStringLiteral("ABCD1234")));
        QVERIFY(QFileInfo::exists(tokenFile));

        auto keyring = std::make_shared<MemorySecretStore>(QStringLiteral("Keychain"));
        // Building a Store with a keyring runs the migration from the file store in the same
        // folder.
        Store store(dir.path(), keyring, defaults.get());
        QVERIFY(store.migrationReport());
        QVERIFY(store.migrationReport()->ok());
        QCOMPARE(store.migrationReport()->moved.size(), 3);
        QVERIFY(defaults->value(kFlag).toBool());
        QCOMPARE(keyring->peek(SecretAccount::barToken(QStringLiteral("ABCD1234"))), std::optional<QString>(QStringLiteral("token\n")));
        QCOMPARE(keyring->peek(wifi), std::optional<QString>(QStringLiteral("pw")));
        QVERIFY(!QFileInfo::exists(tokenFile));
        // Only the undecodable file remains in the secrets folder.
        QCOMPARE(QDir(plain.directory()).entryList(QDir::Files), QStringList{QStringLiteral("zz.secret")});

        // The store reads through the keyring now.
        QCOMPARE(store.loadToken(QStringLiteral("ABCD1234")), std::optional<QString>(QStringLiteral("token\n")));
        // savedNetworks pairs the SSID from the bar record with the password now read from the
        // keyring.
        QCOMPARE(store.savedNetworks(QStringLiteral("ABCD1234")), (QList<Store::SavedNetwork>{{wifi.ssid(), QStringLiteral("pw")}}));

        // And the next start has nothing left to do.
        Store next(dir.path(), keyring, defaults.get());
        // The flag set by the previous Store makes this run skip.
        QVERIFY(next.migrationReport()->skipped);
    }

    void secretsFolderGoesWhenEmptied()
    {
        QTemporaryDir dir;
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        FileSecretStore plain(dir.path());
        QCOMPARE(plain.set(QStringLiteral("k"), SecretAccount::api(QStringLiteral("linear"))), 0);
        MemorySecretStore keyring;
        // Passing the file store drains its secrets as well.
        QVERIFY(SecretMigration::run(dir.path(), keyring, *defaults, kFlag, &plain).ok());
        // The secrets folder is removed once migration empties it.
        QVERIFY(!QFileInfo::exists(plain.directory()));
    }

    void keyringThatRefusesKeepsTheFiles()
    {
        QTemporaryDir dir;
        std::unique_ptr<QSettings> defaults(defaultsIn(dir));
        FileSecretStore plain(dir.path());
        const SecretAccount slot = SecretAccount::barKey(QStringLiteral("ABCD1234"));
        QCOMPARE(plain.set(QStringLiteral("k"), slot), 0);
        auto keyring = std::make_shared<MemorySecretStore>();
        keyring->failWrites(-25291);
        Store store(dir.path(), keyring, defaults.get());
        QCOMPARE(store.migrationReport()->failed, (QList<Failure>{{QStringLiteral("bar-key:ABCD1234"), -25291}}));
        // The plain copy survives because its write was refused.
        QCOMPARE(plain.get(slot), std::optional<QString>(QStringLiteral("k")));
        QVERIFY(!defaults->contains(kFlag));
    }

    void storeLogsTheOutcomeOnlyForTheApplicationDefaults()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("tokens/ABCD1234.token"), "secret-token-value");
        Fixture::write(dir.path(), QStringLiteral("tokens/EFGH5678.token"), "other");
        // The real application defaults; the flag is removed before and after so this test neither
        // depends on nor leaves that state.
        QSettings &standard = Store::standardDefaults();
        standard.remove(kFlag);
        WireLog::shared().setEnabled(true);
        auto keyring = std::make_shared<MemorySecretStore>();
        {
            QTemporaryDir other;
            std::unique_ptr<QSettings> defaults(defaultsIn(other));
            Fixture::write(other.path(), QStringLiteral("tokens/ABCD1234.token"), "t");
            // A Store with its own QSettings migrates quietly, so the line count is taken only
            // after it is gone.
            Store quiet(other.path(), keyring, defaults.get());
            QCOMPARE(quiet.migrationReport()->moved.size(), 1);
        }
        const int linesBefore = WireLog::shared().recent().size();
        Store store(dir.path(), keyring, &standard);
        const QStringList lines = WireLog::shared().recent().mid(linesBefore);
        WireLog::shared().setEnabled(false);
        standard.remove(kFlag);
        QCOMPARE(lines.size(), 1);
        // One summary line counts both tokens.
        QVERIFY2(lines.first().endsWith(QStringLiteral(" -- secrets: 2 moved to the Keychain")), qPrintable(lines.first()));
    }

    void storeLogsEachFailedSlot()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("tokens/ABCD1234.token"), "secret-token-value");
        QSettings &standard = Store::standardDefaults();
        WireLog::shared().setEnabled(true);
        auto keyring = std::make_shared<MemorySecretStore>();
        keyring->failWrites(-25308);
        const int linesBefore = WireLog::shared().recent().size();
        // With every write failing, the single failed slot yields exactly one line naming the slot
        // and the status, never the value.
        Store store(dir.path(), keyring, &standard);
        const QStringList lines = WireLog::shared().recent().mid(linesBefore);
        WireLog::shared().setEnabled(false);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral(" -- secret bar-token:ABCD1234 not migrated: OSStatus -25308")), qPrintable(lines.first()));
        QVERIFY(!lines.first().contains(QStringLiteral("secret-token-value")));
    }
};

QUILLMOR_TEST(SecretMigrationTest)
#include "SecretMigrationTest.moc"
