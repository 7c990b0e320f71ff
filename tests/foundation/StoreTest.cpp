/*
 * Tests the JSON file of paired bars kept by Store and its per-bar cache files on disk. Each test
 * opens a fresh Store over a temporary folder with an in-memory secret backend. The tests cover
 * creating the folder and an owner-only file on the first write, the compact format and round
 * trip, and which stored forms decode and which make the whole file unreadable. They also cover
 * copying an unreadable file aside once, upsert merging, concurrent writers, cache file names, the
 * endpoint and known-module caches, and which process migrates. Helpers read files back or list
 * the copies set aside, so results are checked on disk and not only through the Store.
 */
#include "support/MemorySecretStore.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WarningCapture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {
// A 64-character certificate pin, stored for one bar and compared when read back.
const QString kPin = QStringLiteral("AB01CD23EF45AB01CD23EF45AB01CD23EF45AB01CD23EF45AB01CD23EF45AB01");

std::unique_ptr<Store> openStore(const QString &dir)
{
    // Each call builds a new Store with its own empty backend, so reopening a folder sees only
    // what is on disk.
    return std::make_unique<Store>(dir, std::make_shared<MemorySecretStore>());
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(Fixture::read(path)).object();
}

QStringList serials(const Store &store)
{
    QStringList list;
    for (const Store::PairedDiveVez &bar : store.pairedDiveVezs())
        list.append(bar.serialNo);
    return list;
}

QStringList asideCopies(const QString &dir)
{
    // Lists files named divevezs.json.unreadable- with any suffix, hidden ones included, to count
    // the copies set aside.
    return QDir(dir).entryList({QStringLiteral("divevezs.json.unreadable-*")}, QDir::Files | QDir::Hidden);
}
} // namespace

class StoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesFolderButNoFile()
    {
        QTemporaryDir root;
        // A nested path that does not exist yet; opening the Store must create it.
        const QString dir = root.path() + QStringLiteral("/data/KavriWorkspaceMac");
        auto store = openStore(dir);
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(store->pairedDiveVezs().isEmpty());
        // Opening writes no file; the first upsert creates it.
        QVERIFY(!QFileInfo::exists(store->fileURL()));
        store->upsert(QStringLiteral("ABCD1234"), QStringLiteral("Desk bar"), QStringLiteral("192.0.2.7"));
        // The new file must be readable and writable by its owner only.
        QCOMPARE(Fixture::mode(store->fileURL()), 0600);
    }

    void writesCompactFileAndReadsItBack()
    {
        QTemporaryDir dir;
        {
            auto store = openStore(dir.path());
            // The quoted name checks that escaping survives the round trip; only the first bar is
            // given a pin.
            store->upsert(QStringLiteral("ABCD1234"), QStringLiteral("Desk \"bar\""), QStringLiteral("192.0.2.7"), kPin);
            store->upsert(QStringLiteral("ZZ99"), QStringLiteral("Shelf"), QStringLiteral("192.0.2.8"));
        }
        const QByteArray bytes = Fixture::read(dir.path() + QStringLiteral("/divevezs.json"));
        // No newlines and no space after a colon, so the file must be written compact.
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(!bytes.contains("\": "));
        const QJsonArray bars = QJsonDocument::fromJson(bytes).object().value(QLatin1String("diveVezs")).toArray();
        QCOMPARE(bars.size(), 2);
        // Absent fields are left out, not written as null.
        QCOMPARE(bars.at(1).toObject().keys(), (QStringList{QStringLiteral("lastIp"), QStringLiteral("name"), QStringLiteral("serialNo")}));

        auto again = openStore(dir.path());
        // Bars come back in the order they were first added.
        QCOMPARE(serials(*again), (QStringList{QStringLiteral("ABCD1234"), QStringLiteral("ZZ99")}));
        QCOMPARE(again->pairedDiveVezs().first().name, QStringLiteral("Desk \"bar\""));
        QCOMPARE(again->certPin(QStringLiteral("ABCD1234")), std::optional<QString>(kPin));
        QCOMPARE(again->certPin(QStringLiteral("ZZ99")), std::nullopt);
        // A known serial without a pin and an unknown serial both give nullopt.
        QCOMPARE(again->certPin(QStringLiteral("NOPE")), std::nullopt);
    }

    void decodesStoredForms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("serials");
        const QStringList none;
        const QStringList one{QStringLiteral("ABCD")};
        QTest::newRow("compact") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"1.2.3.4"}]})") << one;
        // Indentation and key order make no difference, and every optional field is accepted.
        QTest::newRow("sorted and indented, with every field") << QByteArray(R"({
    "diveVezs": [
        {
            "certSHA256": "AA",
            "hotspotPassword": "plain",
            "hotspotSSID": "Bar-AP",
            "lastIp": "1.2.3.4",
            "name": "n",
            "savedNetworks": {"Home": "pw"},
            "savedSSIDs": ["Home", "Work"],
            "serialNo": "ABCD"
        }
    ]
})") << one;
        QTest::newRow("other keys ignored") << QByteArray(R"({"v":2,"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","colour":7}]})") << one;
        // An explicit null in an optional field reads as absent.
        QTest::newRow("null optional") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","certSHA256":null}]})") << one;
        QTest::newRow("no bars") << QByteArray(R"({"diveVezs":[]})") << none;
        // One bad record empties the whole list, not just that record.
        QTest::newRow("one record without lastIp loses all") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x"},{"serialNo":"EFGH","name":"m"}]})") << none;
        QTest::newRow("number as serial") << QByteArray(R"({"diveVezs":[{"serialNo":1234,"name":"n","lastIp":"x"}]})") << none;
        // A wrong type in any field, optional or not, has the same all-or-nothing effect.
        QTest::newRow("pin of wrong type") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","certSHA256":5}]})") << none;
        QTest::newRow("network password not a string") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","savedNetworks":{"a":1}}]})") << none;
        QTest::newRow("ssid list of numbers") << QByteArray(R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","savedSSIDs":[1]}]})") << none;
        QTest::newRow("no diveVezs") << QByteArray(R"({"bars":[]})") << none;
        QTest::newRow("array at top") << QByteArray(R"([{"serialNo":"ABCD","name":"n","lastIp":"x"}])") << none;
        // File-level failures such as cut-off JSON, non-JSON bytes or an empty file also give an
        // empty list.
        QTest::newRow("truncated") << QByteArray("{\"diveVezs\":[{\"serialNo\":\"ABCD\",\"na") << none;
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9) << none;
        QTest::newRow("empty file") << QByteArray() << none;
    }
    void decodesStoredForms()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, serials);
        QTemporaryDir dir;
        const QString path = Fixture::write(dir.path(), QStringLiteral("divevezs.json"), file);
        auto store = openStore(dir.path());
        QCOMPARE(::serials(*store), serials);
        // The bytes on disk must be unchanged after opening, whatever they held.
        QCOMPARE(Fixture::read(path), file); // reading never rewrites
    }

    void everyFieldSurvivesARewrite()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("divevezs.json"),
                       R"({"diveVezs":[{"serialNo":"ABCD","name":"n","lastIp":"x","certSHA256":"AA","hotspotSSID":"AP",
                          "hotspotPassword":"plain","savedNetworks":{"Home":"pw"},"savedSSIDs":["Work"]}]})");
        auto store = openStore(dir.path());
        const Store::PairedDiveVez before = store->pairedDiveVezs().first();
        QCOMPARE(before.savedNetworks, std::optional(QMap<QString, QString>{{QStringLiteral("Home"), QStringLiteral("pw")}}));
        // The fixture sets every field, plaintext hotspotPassword included, so the comparison
        // shows that a rewrite caused by another bar's upsert keeps them all.
        store->upsert(QStringLiteral("EFGH"), QStringLiteral("m"), QStringLiteral("y"));
        auto again = openStore(dir.path());
        QCOMPARE(again->pairedDiveVezs().first(), before);
    }

    void undecodableFileIsCopiedAsideOnce()
    {
        QTemporaryDir dir;
        // A fixed clock time, so the name of the copy set aside is known in advance.
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
        // The second record lacks name and lastIp, so the whole file fails to decode.
        const QByteArray broken = R"({"diveVezs":[{"serialNo":"ABCD","name":"Desk","lastIp":"x"},{"serialNo":"EFGH"}]})";
        const QString path = Fixture::write(dir.path(), QStringLiteral("divevezs.json"), broken);
        // Started before the Store opens, so the warning checked at the end is captured.
        WarningCapture warnings;
        auto store = openStore(dir.path());
        QVERIFY(store->pairedDiveVezs().isEmpty());
        // Copied aside as soon as it is read, and told where; the file itself stays as it is
        // until the next write.
        const QString aside = dir.path() + QStringLiteral("/divevezs.json.unreadable-20260314-092653");
        // The suffix is the clock time in yyyyMMdd-hhmmss form.
        QCOMPARE(asideCopies(dir.path()), QStringList{QStringLiteral("divevezs.json.unreadable-20260314-092653")});
        QCOMPARE(store->unreadableAtCreation(), std::optional(Store::SetAside{path, aside}));
        QCOMPARE(Fixture::read(aside), broken);
        QCOMPARE(Fixture::mode(aside), 0600);
        QCOMPARE(Fixture::read(path), broken);

        clock.advance(2);
        // The first write replaces the broken file with just the new bar; the broken records are
        // not merged back in.
        store->upsert(QStringLiteral("NEW1"), QStringLiteral("New"), QStringLiteral("y"));
        // Still one copy: a write 2 seconds later does not set the file aside again.
        QCOMPARE(asideCopies(dir.path()).size(), 1);
        QCOMPARE(serials(*openStore(dir.path())), QStringList{QStringLiteral("NEW1")});

        clock.advance(5);
        store->upsert(QStringLiteral("NEW2"), QStringLiteral("New"), QStringLiteral("y"));
        QCOMPARE(asideCopies(dir.path()).size(), 1);
        // Five more seconds on, there is still one copy, and the file now holds both new bars.
        QCOMPARE(readObject(path).value(QLatin1String("diveVezs")).toArray().size(), 2);
        // The warning names both the file and its copy, and it appears exactly once.
        QCOMPARE(warnings.lines().filter(QStringLiteral(" could not be read; a copy of it was kept as ")),
                 QStringList{path + QStringLiteral(" could not be read; a copy of it was kept as ") + aside});
    }

    void upsertKeepsPinUnlessGiven()
    {
        QTemporaryDir dir;
        auto store = openStore(dir.path());
        store->upsert(QStringLiteral("ABCD"), QStringLiteral("Old"), QStringLiteral("192.0.2.1"), kPin);
        // Upserting without a pin replaces the name and address but keeps the stored pin; a pin
        // that is given replaces it.
        store->upsert(QStringLiteral("ABCD"), QStringLiteral("New"), QStringLiteral("192.0.2.2"));
        QCOMPARE(store->pairedDiveVezs().size(), 1);
        QCOMPARE(store->pairedDiveVezs().first().name, QStringLiteral("New"));
        QCOMPARE(store->pairedDiveVezs().first().lastIp, QStringLiteral("192.0.2.2"));
        QCOMPARE(store->certPin(QStringLiteral("ABCD")), std::optional<QString>(kPin));
        store->upsert(QStringLiteral("ABCD"), QStringLiteral("New"), QStringLiteral("192.0.2.2"), QStringLiteral("FF"));
        QCOMPARE(store->certPin(QStringLiteral("ABCD")), std::optional<QString>(QStringLiteral("FF")));
    }

    void concurrentChangesAreAllKept()
    {
        QTemporaryDir dir;
        auto store = openStore(dir.path());
        // Two threads each upsert 25 distinct serials into one Store; all 50 must be present in
        // memory and on disk, so no write may lose another's change.
        auto addMany = [&](const QString &prefix) {
            for (int i = 0; i < 25; ++i)
                store->upsert(prefix + QString::number(i), QStringLiteral("n"), QStringLiteral("x"));
        };
        std::thread a(addMany, QStringLiteral("A"));
        std::thread b(addMany, QStringLiteral("B"));
        a.join();
        b.join();
        QCOMPARE(store->pairedDiveVezs().size(), 50);
        QCOMPARE(openStore(dir.path())->pairedDiveVezs().size(), 50);
    }

    void cacheFileNamesKeepOnlyLettersAndNumbers_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("stem");
        QTest::newRow("hyphen and colon") << QStringLiteral("AB-12:cd") << QStringLiteral("AB12cd");
        // Only letters and digits survive, so dots and slashes are dropped and the name cannot
        // leave the endpoints folder.
        QTest::newRow("slashes cannot escape") << QStringLiteral("../../etc/x") << QStringLiteral("etcx");
        // Letters and digits from any script count, not only ASCII.
        QTest::newRow("letters of other scripts stay") << QStringLiteral("\u00c5B\u0661-2") << QStringLiteral("\u00c5B\u06612");
    }
    void cacheFileNamesKeepOnlyLettersAndNumbers()
    {
        QFETCH(QString, serial);
        QFETCH(QString, stem);
        QTemporaryDir dir;
        auto store = openStore(dir.path());
        // Both caches share the endpoints subfolder and the same stem, with .json and .known.json
        // suffixes.
        QCOMPARE(store->endpointsPath(serial), dir.path() + QStringLiteral("/endpoints/") + stem + QStringLiteral(".json"));
        QCOMPARE(store->knownModulesPath(serial), dir.path() + QStringLiteral("/endpoints/") + stem + QStringLiteral(".known.json"));
    }

    void endpointsAreKeptAsGiven()
    {
        QTemporaryDir dir;
        auto store = openStore(dir.path());
        QCOMPARE(store->loadEndpoints(QStringLiteral("AB-12")), std::nullopt);
        // Nineteen bytes, including a NUL and a 0xff byte; the explicit length keeps the NUL from
        // ending the array, and the bytes must come back unparsed.
        const QByteArray document("{\"not\":\"parsed\"}\n\x00\xff", 19);
        store->saveEndpoints(document, QStringLiteral("AB-12"));
        // Saved under AB-12 but loaded with AB12, because both reduce to the same file stem.
        QCOMPARE(store->loadEndpoints(QStringLiteral("AB12")), std::optional(document));
    }

    void knownModulesMergeByKey()
    {
        QTemporaryDir dir;
        auto store = openStore(dir.path());
        const auto module = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
        // The key is serialNumber when present, else serialNo; when remembering, the entry with an
        // empty serialNumber and the one with no key are both dropped.
        store->rememberModules({module(R"({"serialNumber":"C1","name":"cube"})"),
                                module(R"({"serialNo":"K1","name":"knob"})"),
                                module(R"({"serialNumber":"","serialNo":"X1"})"),
                                module(R"({"name":"no key"})")},
                               QStringLiteral("ABCD"));
        // A second call merges by key: C1 is replaced, and K1 from the first call stays.
        store->rememberModules({module(R"({"serialNumber":"C1","name":"cube, renamed"})")}, QStringLiteral("ABCD"));
        const QMap<QString, QJsonObject> known = store->knownModules(QStringLiteral("ABCD"));
        QCOMPARE(known.keys(), (QStringList{QStringLiteral("C1"), QStringLiteral("K1")}));
        QCOMPARE(known.value(QStringLiteral("C1")).value(QLatin1String("name")).toString(), QStringLiteral("cube, renamed"));
        // The cache file is written compact, like the main file.
        QVERIFY(!Fixture::read(store->knownModulesPath(QStringLiteral("ABCD"))).contains('\n'));
    }

    void knownModulesReadWhatTheFileHolds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("keys");
        // Reading keeps an empty serialNumber as a key, unlike rememberModules, which dropped such
        // an entry.
        QTest::newRow("empty key from the file") << QByteArray(R"([{"serialNumber":"","serialNo":"X"},{"serialNo":"K"}])")
                                                 << QStringList{QString(), QStringLiteral("K")};
        QTest::newRow("later wins, keyless skipped") << QByteArray(R"([{"serialNo":"K","a":1},{"serialNo":"K","a":2},{"b":3}])")
                                                     << QStringList{QStringLiteral("K")};
        // A serialNumber that is not a string is passed over in favour of serialNo.
        QTest::newRow("number key falls back") << QByteArray(R"([{"serialNumber":7,"serialNo":"K"}])") << QStringList{QStringLiteral("K")};
        QTest::newRow("not an array") << QByteArray(R"({"serialNo":"K"})") << QStringList();
        // Any element that is not an object, or any parse error, gives an empty map.
        QTest::newRow("array with a non-object") << QByteArray(R"([{"serialNo":"K"},3])") << QStringList();
        QTest::newRow("truncated") << QByteArray(R"([{"serialNo":"K")") << QStringList();
    }
    void knownModulesReadWhatTheFileHolds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("endpoints/ABCD.known.json"), file);
        QCOMPARE(openStore(dir.path())->knownModules(QStringLiteral("ABCD")).keys(), keys);
    }

    void rememberModulesRecoversFromABrokenCache()
    {
        QTemporaryDir dir;
        // A cache that cannot be parsed counts as empty, so the new module replaces its contents.
        Fixture::write(dir.path(), QStringLiteral("endpoints/ABCD.known.json"), "[{trunc");
        auto store = openStore(dir.path());
        store->rememberModules({QJsonDocument::fromJson(R"({"serialNo":"K"})").object()}, QStringLiteral("ABCD"));
        QCOMPARE(store->knownModules(QStringLiteral("ABCD")).keys(), QStringList{QStringLiteral("K")});
    }

    void onlyTheApplicationMigrates_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("process");
        QTest::addColumn<bool>("migrates");
        // Either a matching desktop file name or a matching process name is enough; a foreign
        // bundle does not stop a matching process.
        QTest::newRow("desktop file name") << QStringLiteral("com.tavelmoor.kavriworkspacemac") << QStringLiteral("other") << true;
        QTest::newRow("process name") << QString() << QStringLiteral("KavriWorkspaceApp") << true;
        QTest::newRow("process name, other bundle") << QStringLiteral("org.example.tool") << QStringLiteral("KavriWorkspaceApp") << true;
        QTest::newRow("neither") << QStringLiteral("org.example.tool") << QStringLiteral("test_foundation") << false;
    }
    void onlyTheApplicationMigrates()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, process);
        QFETCH(bool, migrates);
        QCOMPARE(Store::wantsMigration(bundle, process), migrates);
    }

    void sharedStoreLivesInTheDataFolder()
    {
        QCOMPARE(Store::defaultFolder(), TestEnvironment::appFolder());
        // shared returns the same instance on every call.
        Store &shared = Store::shared();
        QCOMPARE(&shared, &Store::shared());
        QCOMPARE(shared.directory(), TestEnvironment::appFolder());
        // The shared store is expected to use the file-based secret backend in the test
        // environment.
        QCOMPARE(shared.secrets().kind(), QStringLiteral("files"));
        QVERIFY(!shared.migrationReport()); // the test program is not the application
    }
};

QUILLMOR_TEST(StoreTest)
#include "StoreTest.moc"
