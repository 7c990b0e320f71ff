#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskCache.h"
#include "feeds/cask/CaskFeed.h"
#include "CaskHarness.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <sys/stat.h>

using namespace CaskFixture;

namespace {
// The files beside `name` that copies were set aside as.
QStringList caskAsideCopies(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden);
}

class CaskUmask
{
public:
    explicit CaskUmask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~CaskUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};
} // namespace

// The collection's two files: reading, writing owner-only, pruning, copies of broken files.
class CaskFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bottleReading_data()
    {
        QTest::addColumn<QByteArray>("bottle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<bool>("priced");
        QTest::newRow("only a Whisky ID") << QByteArray(R"({"whiskyId":"WB123"})") << "WB123" << 1LL << false;
        QTest::newRow("quantity 0") << QByteArray(R"({"whiskyId":"WB1","name":"A","quantity":0})") << "A" << 1LL << false;
        QTest::newRow("quantity -3") << QByteArray(R"({"whiskyId":"WB1","name":"A","quantity":-3})") << "A" << 1LL << false;
        QTest::newRow("quantity 2, price") << QByteArray(R"({"whiskyId":"WB1","name":"A","quantity":2,"price":45.5})") << "A" << 2LL << true;
        QTest::newRow("nulls and unknown keys") << QByteArray(R"({"whiskyId":"WB1","name":null,"price":null,"colour":"amber"})") << "WB1" << 1LL << false;
    }
    void bottleReading()
    {
        QFETCH(QByteArray, bottle);
        QFETCH(QString, name);
        QFETCH(qint64, quantity);
        QFETCH(bool, priced);
        const QByteArray file = caskBottlesFile("[" + bottle + "]");
        const auto first = CaskBottles::decode(file);
        const auto second = CaskBottles::decode(file);
        QVERIFY(std::holds_alternative<QList<CaskBottle>>(first));
        const CaskBottle read = std::get<QList<CaskBottle>>(first).first();
        QCOMPARE(read.name, name);
        QCOMPARE(read.quantity, quantity);
        QCOMPARE(read.price.has_value(), priced);
        QCOMPARE(read.bought, std::nullopt);
        if (!bottle.contains("\"id\"")) {
            QCOMPARE(read.id.size(), 36);
            QCOMPARE(read.id, read.id.toUpper());
            QVERIFY(read.id != std::get<QList<CaskBottle>>(second).first().id);
        }
    }

    void unreadableCollections_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("price as text") << caskBottlesFile(R"([{"whiskyId":"WB1","price":"45"}])");
        QTest::newRow("quantity with a fraction") << caskBottlesFile(R"([{"whiskyId":"WB1","quantity":2.5}])");
        QTest::newRow("numeric Whisky ID") << caskBottlesFile(R"([{"whiskyId":123}])");
        QTest::newRow("no bottles") << QByteArray(R"({"bottle":[]})");
        QTest::newRow("cut half-way") << QByteArray("{\"bottles\":[{\"whiskyId\":\"WB");
    }
    void unreadableCollections()
    {
        QFETCH(QByteArray, file);
        CaskHarness h;
        h.write(QStringLiteral("cask.json"), file);
        CaskFeed &feed = h.make();
        QVERIFY(feed.bottles().isEmpty());
        QVERIFY(feed.fileError());
        QVERIFY2(feed.fileError()->startsWith(QStringLiteral("cask.json: ")), qPrintable(*feed.fileError()));
        QCOMPARE(feed.snapshot().value("error").toString(), *feed.fileError());
    }

    void missingFilesAreNoError()
    {
        CaskHarness h;
        CaskFeed &feed = h.make();
        QVERIFY(feed.bottles().isEmpty());
        QCOMPARE(feed.fileError(), std::nullopt);
        QCOMPARE(feed.cache(), CaskCache());
    }

    // Saving makes the folder, writes owner-only from the start (umask 022 aside), sorted
    // and indented, without the keys of what is not set; reading it back gives the same.
    void saveWritesPrivately()
    {
        CaskUmask mask(022);
        CaskHarness h;
        CaskFeed &feed = h.make();
        CaskBottle bought = caskBottle(QStringLiteral("WB1"), 2, 45.5);
        bought.bought = QStringLiteral("2025-11-02");
        const QList<CaskBottle> bottles{caskBottle(QStringLiteral("WB2")), bought};
        QCOMPARE(feed.saveBottles(bottles), std::nullopt);
        QCOMPARE(feed.bottles(), bottles);
        QCOMPARE(QFileInfo(feed.bottlesPath()).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QByteArray text = h.read(QStringLiteral("cask.json"));
        QVERIFY(text.contains("\n    "));
        const QJsonArray written = QJsonDocument::fromJson(text).object().value("bottles").toArray();
        QCOMPARE(written.at(0).toObject().keys(), (QStringList{"id", "name", "quantity", "whiskyId"}));
        QCOMPARE(written.at(1).toObject().keys(), (QStringList{"bought", "id", "name", "price", "quantity", "whiskyId"}));
        // Keys in sorted order in the text itself.
        QVERIFY(text.indexOf("\"bought\"") < text.indexOf("\"id\": \"id-WB1\""));
    }

    // A save into a folder it may not write: the failure comes back and the old file stays.
    void readOnlyFolder()
    {
        CaskHarness h;
        h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"whiskyId":"WB1"}])"));
        CaskFeed &feed = h.make();
        QFile::setPermissions(h.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const std::optional<QString> failed = feed.saveBottles({caskBottle(QStringLiteral("WB9"))});
        QFile::setPermissions(h.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(failed);
        QCOMPARE(feed.bottles().size(), 1);
        QCOMPARE(feed.bottles().first().whiskyId, QStringLiteral("WB1"));
    }

    // Entries of whiskies no longer in the collection go, and only then is the cache written.
    void pruning()
    {
        CaskHarness h;
        CaskCache cache;
        WhiskyStats::Pricing pricing;
        pricing.whiskyId = QStringLiteral("WB1");
        cache.entries.insert(QStringLiteral("WB1"), CaskCache::Entry{pricing, {}, {}, {}, {}, {}});
        cache.entries.insert(QStringLiteral("WB77"), CaskCache::Entry{{}, {}, {}, {}, QStringLiteral("failed"), {}});
        cache.lots = false;
        h.write(QStringLiteral("cask-cache.json"), cache.encode());
        CaskFeed &feed = h.make();
        QCOMPARE(feed.cache(), cache);

        // Every Whisky ID kept: the cache file is not written (it stays gone).
        QFile::remove(feed.cachePath());
        QVERIFY(!feed.saveBottles({caskBottle(QStringLiteral("WB1")), caskBottle(QStringLiteral("WB77")), caskBottle(QStringLiteral("WB5"))}));
        QVERIFY(!QFileInfo::exists(feed.cachePath()));
        // The last row of WB77 removed: its entry goes, the rest stays, the file is written.
        QVERIFY(!feed.saveBottles({caskBottle(QStringLiteral("WB1"))}));
        QCOMPARE(feed.cache().entries.keys(), QStringList{"WB1"});
        QCOMPARE(feed.cache().lots, std::optional<bool>(false));
        QCOMPARE(CaskCache::decode(h.read(QStringLiteral("cask-cache.json"))), std::optional(feed.cache()));
    }

    // Files that do not decode are copied aside once before they are overwritten.
    void brokenFilesSetAside()
    {
        CaskHarness h;
        h.write(QStringLiteral("cask.json"), "{broken");
        h.write(QStringLiteral("cask-cache.json"), R"({"entries":{"WB1":{"pricing":{"whiskyId":"WB1"}}}})");
        CaskFeed &feed = h.make();
        QCOMPARE(feed.cache(), CaskCache()); // a pricing without history: the whole cache goes
        QVERIFY(caskAsideCopies(h.folder, QStringLiteral("cask.json")).isEmpty());
        QVERIFY(!feed.saveBottles({caskBottle(QStringLiteral("WB1"))}));
        QCOMPARE(caskAsideCopies(h.folder, QStringLiteral("cask.json")).size(), 1);
        feed.setLots(true);
        feed.saveCache();
        const QStringList copies = caskAsideCopies(h.folder, QStringLiteral("cask-cache.json"));
        QCOMPARE(copies.size(), 1);
        QFile copy(h.folder + QLatin1Char('/') + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll().contains("\"whiskyId\":\"WB1\""));
        QVERIFY(!feed.saveBottles({caskBottle(QStringLiteral("WB2"))}));
        QCOMPARE(caskAsideCopies(h.folder, QStringLiteral("cask.json")).size(), 1);
    }

    // The cache round trip: compact, times as numbers of seconds with their fraction.
    void cacheRoundTrip()
    {
        CaskCache cache;
        CaskCache::Entry entry;
        entry.pricedAt = QDateTime::fromMSecsSinceEpoch(1800000000125, Qt::UTC);
        entry.lots = QList<WhiskyStats::Lot>{{"House", "Sale", std::nullopt, "3", std::nullopt}};
        entry.retryAt = QDateTime::fromMSecsSinceEpoch(1800000100000, Qt::UTC);
        cache.entries.insert(QStringLiteral("WB1"), entry);
        cache.credits = WhiskyStats::Credits{1, 2, QStringLiteral("2026-04-01"), QDateTime::fromMSecsSinceEpoch(1800000000500, Qt::UTC)};
        cache.lastSpend = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
        const QByteArray bytes = cache.encode();
        QVERIFY(!bytes.contains(' ') && !bytes.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.value("entries").toObject().value("WB1").toObject().value("pricedAt").toDouble(), 1800000000.125);
        QVERIFY(object.value("lastSpend").isDouble());
        QVERIFY(!object.contains("lots"));
        QCOMPARE(CaskCache::decode(bytes), std::optional(cache));
        QVERIFY(!CaskCache::decode(R"({"credits":{"usage":1,"limit":2,"at":3}})"));
        QVERIFY(!CaskCache::decode(R"({"entries":{},"lastSpend":"2026-01-01"})"));
    }
};

QUILLMOR_TEST(CaskFilesTest)
#include "CaskFilesTest.moc"
