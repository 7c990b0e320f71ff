#include "TideTestTypes.h"
#include "feeds/ConfigFilesNotifier.h"
#include "feeds/tide/TideStations.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray gauge(const QByteArray &code, const QByteArray &name = "G", const QByteArray &tide = "true")
{
    return R"({"code":")" + code + R"(","name":")" + name + R"(","tide":)" + tide + "}";
}

QByteArray file(const QList<QByteArray> &gauges)
{
    return R"({"stations":[)" + gauges.join(',') + "]}";
}

QStringList codes(const QList<TideStation> &stations)
{
    QStringList list;
    for (const TideStation &station : stations)
        list.append(station.code);
    return list;
}

const QStringList kDefaults{"hoekvanholland", "rotterdam.nieuwemaas.boerengat", "nijmegen.waal"};
} // namespace

// "tide.json": what is read from it, what is written, and what the hub hears.
class TideFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("no file") << QByteArray() << kDefaults;
        QTest::newRow("empty list") << QByteArray(R"({"stations":[]})") << kDefaults;
        QTest::newRow("five: the first four") << file({gauge("a1"), gauge("a2"), gauge("a3"), gauge("a4"), gauge("a5")})
                                              << QStringList{"a1", "a2", "a3", "a4"};
        QTest::newRow("bad codes dropped") << file({gauge("Hoek"), gauge("h"), gauge(QByteArray(81, 'x')), gauge("vlissingen")})
                                           << QStringList{"vlissingen"};
        QTest::newRow("only bad codes: defaults") << file({gauge("Hoek"), gauge("h")}) << kDefaults;
        QTest::newRow("80 characters pass") << file({gauge(QByteArray(80, 'x'))}) << QStringList{QString(80, QLatin1Char('x'))};
        QTest::newRow("empty name kept") << file({gauge("lobith", "")}) << QStringList{"lobith"};
        QTest::newRow("tide as text spoils all") << file({gauge("lobith"), gauge("ijmuiden", "I", "\"yes\"")}) << kDefaults;
        QTest::newRow("missing tide spoils all") << file({R"({"code":"lobith","name":"L"})"}) << kDefaults;
        QTest::newRow("duplicates stay") << file({gauge("lobith"), gauge("lobith")}) << QStringList{"lobith", "lobith"};
        QTest::newRow("bad codes don't count toward four")
            << file({gauge("A"), gauge("b1"), gauge("b2"), gauge("b3"), gauge("b4"), gauge("b5")}) << QStringList{"b1", "b2", "b3", "b4"};
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, codes);
        QTemporaryDir folder;
        const QString path = folder.filePath("tide.json");
        if (!bytes.isEmpty())
            Fixture::write(folder.path(), "tide.json", bytes);
        QCOMPARE(::codes(TideStations::load(path)), codes);
        // The section holds exactly what load gives.
        const QJsonArray section = TideStations::configSection(path).value("stations").toArray();
        QCOMPARE(section.size(), codes.size());
        QCOMPARE(section.first().toObject().value("code").toString(), codes.first());
    }

    void save_data()
    {
        QTest::addColumn<QList<TideStation>>("stations");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("readBack");
        const auto station = [](const char *code) { return TideStation{code, QStringLiteral("N"), false}; };
        QTest::newRow("six: the first four") << QList<TideStation>{station("a1"), station("a2"), station("a3"), station("a4"), station("a5"), station("a6")}
                                             << QStringList{"a1", "a2", "a3", "a4"} << QStringList{"a1", "a2", "a3", "a4"};
        QTest::newRow("a bad code is written, then dropped") << QList<TideStation>{station("Bad"), station("goed")} << QStringList{"Bad", "goed"}
                                                             << QStringList{"goed"};
        QTest::newRow("empty: defaults come back") << QList<TideStation>{} << QStringList{} << kDefaults;
    }
    void save()
    {
        QFETCH(QList<TideStation>, stations);
        QFETCH(QStringList, written);
        QFETCH(QStringList, readBack);
        QTemporaryDir folder;
        const QString path = folder.filePath("made/by/save/tide.json");
        QSignalSpy heard(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        QVERIFY(!TideStations::save(stations, path));
        QCOMPARE(heard.size(), 1);
        const QJsonArray list = QJsonDocument::fromJson(Fixture::read(path)).object().value("stations").toArray();
        QStringList got;
        for (const QJsonValue &value : list)
            got.append(value.toObject().value("code").toString());
        QCOMPARE(got, written);
        QCOMPARE(codes(TideStations::load(path)), readBack);
    }

    void layoutOfTheFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("tide.json");
        QVERIFY(!TideStations::save({{"lobith", "Lobith", true}}, path));
        QCOMPARE(Fixture::read(path), QByteArray("{\n    \"stations\": [\n        {\n            \"code\": \"lobith\",\n"
                                                 "            \"name\": \"Lobith\",\n            \"tide\": true\n        }\n    ]\n}\n"));
    }

    void failedSaveSaysSoAndIsNotHeard()
    {
        // The folder cannot be made (a file stands in its place), whoever runs the test.
        QTemporaryDir folder;
        Fixture::write(folder.path(), "KavriWorkspaceMac", "not a folder");
        QSignalSpy heard(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        const std::optional<QString> failed = TideStations::save({{"vlissingen", "V", true}}, folder.filePath("KavriWorkspaceMac/tide.json"));
        QVERIFY(failed && !failed->isEmpty());
        QCOMPARE(heard.size(), 0);
        QCOMPARE(Fixture::read(folder.filePath("KavriWorkspaceMac")), QByteArray("not a folder"));
    }

    void unreadableFileIsSetAsideOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("tide.json");
        const QByteArray broken = file({gauge("lobith"), R"({"code":"x1"})"});
        Fixture::write(folder.path(), "tide.json", broken);
        QVERIFY(!TideStations::save({{"lobith", "Lobith", true}}, path));
        QVERIFY(!TideStations::save({{"vlissingen", "V", true}}, path));
        const QStringList copies = QDir(folder.path()).entryList({"tide.json.unreadable-*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Fixture::read(folder.filePath(copies.first())), broken);
    }
};

QUILLMOR_TEST(TideFileTest)
#include "TideFileTest.moc"
