#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenPlace.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray kPlaceA = R"({"id":"a","name":"A","kind":"terminal","area":[51,52,4,5],"match":["A"]})";
const QByteArray kPlaceB = R"({"id":"b","name":"B","kind":"port","area":[50,51,3,4],"approach":null,"match":[],"minLength":150})";

QByteArray places(const QList<QByteArray> &items)
{
    return R"({"places":[)" + items.join(',') + "]}";
}

HavenPlace place(const QString &id)
{
    return HavenPlace{id, id.toUpper(), QStringLiteral("terminal"), {1, 2, 3, 4}, std::nullopt, {}, std::nullopt};
}

QStringList ids(const QList<HavenPlace> &list)
{
    QStringList out;
    for (const HavenPlace &p : list)
        out.append(p.id);
    return out;
}
} // namespace

// The places file: what is read from it, what is refused and how, what is written.
class HavenPlacesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("error"); // its start; empty for none

        const QStringList rotterdam{QStringLiteral("rotterdam")};
        QTest::newRow("no file") << QByteArray() << rotterdam << false << QString();
        QTest::newRow("not JSON") << QByteArray("{places") << rotterdam << true << QStringLiteral("haven.json: ");
        QTest::newRow("empty object") << QByteArray("{}") << rotterdam << true << QStringLiteral("haven.json: ");
        QTest::newRow("a bare list") << QByteArray("[]") << rotterdam << true << QStringLiteral("haven.json: ");
        QTest::newRow("empty list") << places({}) << rotterdam << true << QStringLiteral("haven.json lists no valid places");
        QTest::newRow("two valid, null approach") << places({kPlaceA, kPlaceB}) << QStringList{"a", "b"} << true << QString();
        QTest::newRow("no match list fails the whole file")
            << places({kPlaceA, R"({"id":"c","name":"C","kind":"port","area":[1,2,3,4]})"}) << rotterdam << true
            << QStringLiteral("haven.json: place 2 has no list of words \"match\"");
        QTest::newRow("a fractional minLength fails the file")
            << places({R"({"id":"c","name":"C","kind":"port","area":[1,2,3,4],"match":[],"minLength":150.5})"}) << rotterdam << true
            << QStringLiteral("haven.json: place 1");
        QTest::newRow("invalid ones dropped, others stay")
            << places({R"({"id":"","name":"E","kind":"port","area":[1,2,3,4],"match":[]})",
                       R"({"id":"x3","name":"X","kind":"port","area":[1,2,3],"match":[]})", kPlaceA,
                       R"({"id":"x5","name":"X","kind":"port","area":[1,2,3,4,5],"match":[]})",
                       R"({"id":"ea","name":"X","kind":"port","area":[1,2,3,4],"approach":[],"match":[]})", kPlaceB})
            << QStringList{"a", "b"} << true << QString();
        QList<QByteArray> eight;
        for (int i = 1; i <= 8; ++i)
            eight.append(R"({"id":"p)" + QByteArray::number(i) + R"(","name":"P","kind":"port","area":[1,2,3,4],"match":[],"extra":true})");
        QTest::newRow("eight: the first six") << places(eight) << QStringList{"p1", "p2", "p3", "p4", "p5", "p6"} << true << QString();
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, ids);
        QFETCH(bool, fromFile);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (!file.isEmpty())
            Fixture::write(dir.path(), QStringLiteral("haven.json"), file);
        const HavenPlaces::Loaded loaded = HavenPlaces::load(dir.path());
        QCOMPARE(::ids(loaded.places), ids);
        QCOMPARE(loaded.fromFile, fromFile);
        if (error.isEmpty())
            QCOMPARE(loaded.error, std::nullopt);
        else
            QVERIFY2(loaded.error && loaded.error->startsWith(error), qPrintable(loaded.error.value_or(QStringLiteral("(none)"))));
    }

    void defaultPlace()
    {
        const HavenPlace &rotterdam = HavenPlaces::defaults().constFirst();
        QCOMPARE(rotterdam.area, (QList<double>{51.84, 52.05, 3.9, 4.6}));
        QCOMPARE(rotterdam.approach, (QList<double>{51.8, 52.2, 3.3, 3.9}));
        QCOMPARE(rotterdam.match, (QStringList{"RTM", "ROTTERDAM"}));
        QCOMPARE(rotterdam.minLength, 200);
    }

    // ensureFile writes the default only where there is no file, and what it writes reads back.
    void ensureFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/deeper/KavriWorkspaceMac");
        QCOMPARE(HavenPlaces::ensureFile(folder), folder + QStringLiteral("/haven.json"));
        const HavenPlaces::Loaded back = HavenPlaces::load(folder);
        QCOMPARE(back.places, HavenPlaces::defaults());
        QVERIFY(back.fromFile);
        QCOMPARE(back.error, std::nullopt);

        Fixture::write(dir.path(), QStringLiteral("haven.json"), "broken");
        HavenPlaces::ensureFile(dir.path());
        QCOMPARE(Fixture::read(dir.path() + QStringLiteral("/haven.json")), QByteArray("broken"));
    }

    // The written file: sorted keys, absent optionals left out, only six places, and it reads
    // back as written.
    void writing()
    {
        QTemporaryDir dir;
        QList<HavenPlace> eight;
        for (int i = 1; i <= 8; ++i)
            eight.append(place(QStringLiteral("p%1").arg(i)));
        eight[0].approach = QList<double>{0, 3, 2, 5};
        eight[0].minLength = 150;
        QCOMPARE(HavenPlaces::save(eight, dir.path() + QStringLiteral("/new")), std::nullopt);
        const QByteArray written = Fixture::read(dir.path() + QStringLiteral("/new/haven.json"));
        const QJsonArray list = QJsonDocument::fromJson(written).object().value(QLatin1String("places")).toArray();
        QCOMPARE(list.size(), 6);
        QCOMPARE(list.at(0).toObject().keys(), (QStringList{"approach", "area", "id", "kind", "match", "minLength", "name"}));
        QCOMPARE(list.at(1).toObject().keys(), (QStringList{"area", "id", "kind", "match", "name"}));
        const qsizetype approachAt = written.indexOf("\"approach\"");
        QVERIFY(approachAt >= 0 && approachAt < written.indexOf("\"area\"") && written.indexOf("\"minLength\"") < written.indexOf("\"name\""));
        QCOMPARE(HavenPlaces::load(dir.path() + QStringLiteral("/new")).places, eight.mid(0, 6));
    }

    // A file the feed rejected is copied aside once before it is replaced; a good one is not.
    void rejectedFileKeptAside()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("haven.json"), "{\"places\": [oops");
        QCOMPARE(HavenPlaces::save({place(QStringLiteral("a"))}, dir.path()), std::nullopt);
        QCOMPARE(HavenPlaces::save({place(QStringLiteral("b"))}, dir.path()), std::nullopt);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("haven.json.unreadable-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(Fixture::read(dir.path() + QLatin1Char('/') + aside.constFirst()), QByteArray("{\"places\": [oops"));
        QCOMPARE(::ids(HavenPlaces::load(dir.path()).places), QStringList{"b"});
    }

    // A failed write leaves the old file and says why.
    void failedWriteKeepsFile()
    {
        QTemporaryDir dir;
        QVERIFY(HavenPlaces::save({place(QStringLiteral("a"))}, dir.path()) == std::nullopt);
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const std::optional<QString> error = HavenPlaces::save({place(QStringLiteral("b"))}, dir.path());
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QFileInfo(dir.path()).isWritable() && !error)
            QSKIP("running with rights that ignore the folder's mode");
        QVERIFY(error && !error->isEmpty());
        QCOMPARE(::ids(HavenPlaces::load(dir.path()).places), QStringList{"a"});
    }

    // Random bytes, and a good file with random bytes changed, never break the reading: a
    // rejected file gives the default place with a reason, an accepted one valid places only.
    void randomFiles()
    {
        QTemporaryDir dir;
        const QByteArray good = places({kPlaceA, kPlaceB});
        QRandomGenerator random(45);
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = good;
            if (round % 4 == 0) {
                bytes = QByteArray(random.bounded(1, 200), Qt::Uninitialized);
                for (char &c : bytes)
                    c = char(random.bounded(256));
            } else {
                for (int edits = 1 + random.bounded(4); edits > 0; --edits)
                    bytes[random.bounded(int(bytes.size()))] = "{}[],:\"0a-.e \x00\xff"[random.bounded(15)];
            }
            Fixture::write(dir.path(), QStringLiteral("haven.json"), bytes);
            const HavenPlaces::Loaded loaded = HavenPlaces::load(dir.path());
            QVERIFY(loaded.fromFile);
            QVERIFY(!loaded.places.isEmpty() && loaded.places.size() <= HavenPlaces::maxPlaces);
            if (loaded.error)
                QCOMPARE(loaded.places, HavenPlaces::defaults());
            for (const HavenPlace &place : loaded.places)
                QVERIFY2(place.isValid(), bytes.constData());
        }
    }

    // The feed reads the file once, again when it is touched, and falls back when it goes.
    void feedRereadsOnChange()
    {
        QTemporaryDir dir;
        HavenFeed feed(FeedContext{}, HavenFeed::Seams{QUrl(), std::nullopt, dir.path()});
        QCOMPARE(feed.places(), HavenPlaces::defaults());
        const QString path = Fixture::write(dir.path(), QStringLiteral("haven.json"), places({kPlaceA}));
        feed.refreshPlaces();
        QCOMPARE(::ids(feed.places()), QStringList{"a"});

        // Rewritten behind the stamp's back: unchanged stamp, no read.
        QFile file(path);
        const QDateTime stamp = QFileInfo(path).lastModified();
        Fixture::write(dir.path(), QStringLiteral("haven.json"), places({kPlaceB}));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        feed.refreshPlaces();
        QCOMPARE(::ids(feed.places()), QStringList{"a"});

        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        feed.refreshPlaces();
        QCOMPARE(::ids(feed.places()), QStringList{"b"});

        Fixture::write(dir.path(), QStringLiteral("haven.json"), "{}");
        feed.refreshPlaces();
        QVERIFY(feed.placesError() && feed.placesError()->startsWith(QStringLiteral("haven.json: ")));
        QFile::remove(path);
        feed.refreshPlaces();
        QCOMPARE(feed.places(), HavenPlaces::defaults());
        QCOMPARE(feed.placesError(), std::nullopt);
    }
};

QUILLMOR_TEST(HavenPlacesTest)
#include "HavenPlacesTest.moc"
