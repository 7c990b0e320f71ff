#include "feeds/haven/HavenAIS.h"
#include "feeds/haven/HavenShip.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTest>

using Eta = HavenAIS::Eta;

namespace {
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray position(const QByteArray &meta, const QByteArray &body = R"({"Sog":3.5})", const QByteArray &type = "PositionReport")
{
    return R"({"MessageType":")" + type + R"(","MetaData":{)" + meta + R"(},"Message":{")" + type + R"(":)" + body + "}}";
}

QByteArray staticData(const QByteArray &body, const QByteArray &meta = R"("MMSI":7)")
{
    return position(meta, body, "ShipStaticData");
}

HavenAIS record(qint64 mmsi)
{
    HavenAIS out;
    out.mmsi = mmsi;
    return out;
}

HavenAIS at(qint64 mmsi, double lat, double lon, std::optional<double> sog = 1.0)
{
    HavenAIS out = record(mmsi);
    out.lat = lat;
    out.lon = lon;
    out.sog = sog;
    return out;
}
} // namespace

Q_DECLARE_METATYPE(std::optional<HavenAIS>)

// Reading one message of the stream, and merging what it says into the ship table.
class HavenAISTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<std::optional<HavenAIS>>("expected");

        const QByteArray latLon = R"("MMSI":7,"latitude":51.9,"longitude":4.1)";
        HavenAIS moving = at(7, 51.9, 4.1, 3.5);
        QTest::newRow("position") << position(latLon) << std::optional(moving);
        QTest::newRow("no MetaData") << QByteArray(R"({"MessageType":"PositionReport","Message":{"PositionReport":{}}})")
                                     << std::optional<HavenAIS>();
        QTest::newRow("MMSI a string") << position(R"("MMSI":"7","latitude":1,"longitude":2)") << std::optional<HavenAIS>();
        QTest::newRow("MMSI 5.5") << position(R"("MMSI":5.5,"latitude":1,"longitude":2)") << std::optional<HavenAIS>();
        QTest::newRow("MMSI 1e19") << position(R"("MMSI":1e19,"latitude":1,"longitude":2)") << std::optional<HavenAIS>();
        QTest::newRow("MMSI 5.0") << position(R"("MMSI":5.0)") << std::optional(record(5));
        QTest::newRow("no MessageType") << QByteArray(R"({"MetaData":{"MMSI":7},"Message":{"PositionReport":{}}})") << std::optional<HavenAIS>();
        QTest::newRow("no Message") << QByteArray(R"({"MessageType":"PositionReport","MetaData":{"MMSI":7}})") << std::optional<HavenAIS>();
        QTest::newRow("body missing") << QByteArray(R"({"MessageType":"PositionReport","MetaData":{"MMSI":7},"Message":{"Other":{}}})")
                                      << std::optional<HavenAIS>();
        QTest::newRow("body not an object") << position(latLon, "[]") << std::optional<HavenAIS>();
        HavenAIS named = record(7);
        named.name = QStringLiteral("EVER GIVEN");
        QTest::newRow("latitude alone: name, no position")
            << position(R"("MMSI":7,"ShipName":" EVER GIVEN  ","latitude":51.9)") << std::optional(named);
        QTest::newRow("no Sog is 0") << position(latLon, "{}") << std::optional(at(7, 51.9, 4.1, 0.0));
        QTest::newRow("not available passes") << position(R"("MMSI":7,"latitude":91,"longitude":181)", R"({"Sog":102.3})")
                                               << std::optional(at(7, 91, 181, 102.3));
        QTest::newRow("static never positions") << staticData("{}", latLon.mid(0, latLon.size())) << std::optional([] {
            HavenAIS s = record(7);
            s.isStatic = true;
            return s;
        }());
        QTest::newRow("position ignores static members")
            << position(latLon, R"({"Sog":3.5,"Type":70,"Dimension":{"A":100,"B":20},"Destination":"X","Eta":{"Month":1,"Day":1}})")
            << std::optional(moving);
        QTest::newRow("lower-case type is a position") << position(latLon, R"({"Sog":3.5})", "shipstaticdata") << std::optional(moving);

        const auto statics = [](std::function<void(HavenAIS &)> fill) {
            HavenAIS s = record(7);
            s.isStatic = true;
            fill(s);
            return std::optional(s);
        };
        QTest::newRow("dimension 0+0") << staticData(R"({"Dimension":{"A":0,"B":0}})") << statics([](HavenAIS &) {});
        QTest::newRow("dimension A alone") << staticData(R"({"Dimension":{"A":12}})") << statics([](HavenAIS &s) { s.length = 12; });
        QTest::newRow("dimension 100+20") << staticData(R"({"Dimension":{"A":100,"B":20,"C":5,"D":5}})")
                                          << statics([](HavenAIS &s) { s.length = 120; });
        QTest::newRow("A+B overflows: no length") << staticData(R"({"Dimension":{"A":9000000000000000000,"B":9000000000000000000},"Type":70})")
                                                  << statics([](HavenAIS &s) { s.type = 70; });
        QTest::newRow("destination trimmed, upper") << staticData(R"({"Destination":"  nl rtm\t"})")
                                                   << statics([](HavenAIS &s) { s.destination = QStringLiteral("NL RTM"); });
        QTest::newRow("blank destination is empty") << staticData(R"({"Destination":"   "})")
                                                   << statics([](HavenAIS &s) { s.destination = QString(); });
        QTest::newRow("eta 0/0 none") << staticData(R"({"Eta":{"Month":0,"Day":0,"Hour":24,"Minute":60}})") << statics([](HavenAIS &) {});
        QTest::newRow("eta 24:60 kept") << staticData(R"({"Eta":{"Month":5,"Day":12,"Hour":24,"Minute":60}})")
                                        << statics([](HavenAIS &s) { s.eta = Eta{5, 12, 24, 60}; });
        QTest::newRow("eta without time") << staticData(R"({"Eta":{"Month":5,"Day":12}})")
                                          << statics([](HavenAIS &s) { s.eta = Eta{5, 12, std::nullopt, std::nullopt}; });
        QTest::newRow("blank name none") << staticData("{}", "\"MMSI\":7,\"ShipName\":\"   \"") << statics([](HavenAIS &) {});
        QTest::newRow("name keeps line break") << staticData("{}", "\"MMSI\":7,\"ShipName\":\" A\\n\"")
                                               << statics([](HavenAIS &s) { s.name = QStringLiteral("A\n"); });
        const QByteArray longName(100, 'N');
        QTest::newRow("name cut to 64") << staticData("{}", "\"MMSI\":7,\"ShipName\":\"" + longName + "\"")
                                        << statics([](HavenAIS &s) { s.name = QString(64, QLatin1Char('N')); });
        // 64 characters as people count them: flags and accented letters stay whole.
        const QString flag = QStringLiteral("\U0001F1F3\U0001F1F1");
        QTest::newRow("flags cut to 64") << staticData("{}", "\"MMSI\":7,\"ShipName\":\"" + flag.repeated(65).toUtf8() + "\"")
                                         << statics([&flag](HavenAIS &s) { s.name = flag.repeated(64); });
        const QString accented = QStringLiteral("E\u0301");
        QTest::newRow("accents cut to 64") << staticData("{\"Destination\":\"" + QStringLiteral("e\u0301").repeated(70).toUtf8() + "\"}")
                                           << statics([&accented](HavenAIS &s) { s.destination = accented.repeated(64); });
    }
    void parse()
    {
        QFETCH(QByteArray, message);
        QFETCH(std::optional<HavenAIS>, expected);
        QCOMPARE(HavenAIS::parse(object(message)), expected);
    }

    // Mutated messages keep what parse() promises, whatever they hold (seeded, so a failure
    // repeats).
    void parseKeepsItsPromises()
    {
        const QList<QByteArray> seeds{position(R"("MMSI":7,"ShipName":"A","latitude":51.9,"longitude":4.1)"),
                                      staticData(R"({"Type":70,"Dimension":{"A":100,"B":20},"Destination":"rtm","Eta":{"Month":5,"Day":12,"Hour":3,"Minute":4}})")};
        const QList<QByteArray> swaps{"null", "\"x\"", "-1", "0", "1e300", "5.5", "[]", "{}", "true", "9223372036854775807"};
        QRandomGenerator random(45);
        for (int round = 0; round < 3000; ++round) {
            QByteArray text = seeds.at(random.bounded(int(seeds.size())));
            // Replace one value (what follows a colon up to the next comma or brace).
            for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
                const qsizetype colon = text.indexOf(':', random.bounded(int(text.size())));
                if (colon < 0)
                    continue;
                qsizetype end = colon + 1;
                while (end < text.size() && text.at(end) != ',' && text.at(end) != '}')
                    ++end;
                text.replace(colon + 1, end - colon - 1, swaps.at(random.bounded(int(swaps.size()))));
            }
            const std::optional<HavenAIS> got = HavenAIS::parse(object(text));
            if (!got)
                continue;
            const bool position = got->lat.has_value();
            QVERIFY2(got->lon.has_value() == position && got->sog.has_value() == position, text.constData());
            QVERIFY2(!position || !got->isStatic, text.constData());
            QVERIFY2(got->isStatic || (!got->type && !got->length && !got->destination && !got->eta), text.constData());
            QVERIFY2(!got->length || *got->length >= 1, text.constData());
            QVERIFY2(!got->eta || (got->eta->month >= 1 && got->eta->day >= 1), text.constData());
            QVERIFY2(!got->name || !got->name->isEmpty(), text.constData());
        }
    }

    // Static data and positions merge; a small move keeps `prev`, a larger one sets it.
    void merging()
    {
        const QDateTime t0(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());
        HavenShip::Table ships;
        HavenAIS info = record(7);
        info.isStatic = true;
        info.name = QStringLiteral("A");
        info.destination = QStringLiteral("RTM");
        info.length = 250;
        HavenShip::ingest(ships, info, 1, t0);
        QCOMPARE(ships.value(7).at, std::nullopt);
        QCOMPARE(ships.value(7).destination, QStringLiteral("RTM"));

        HavenAIS noDestination = record(7);
        noDestination.isStatic = true;
        noDestination.type = 70;
        HavenShip::ingest(ships, noDestination, 2, t0);
        QCOMPARE(ships.value(7).destination, QStringLiteral("RTM"));
        QCOMPARE(ships.value(7).type, 70);

        HavenShip::ingest(ships, at(7, 52.0, 4.0, std::nullopt), 3, t0.addSecs(1));
        QCOMPARE(ships.value(7).prev, std::nullopt);
        QCOMPARE(ships.value(7).sog, 0.0);
        QCOMPARE(ships.value(7).at, t0.addSecs(1));
        HavenShip::ingest(ships, at(7, 52.0001, 4.0), 4, t0.addSecs(2));
        QCOMPARE(ships.value(7).prev, std::nullopt);
        HavenShip::ingest(ships, at(7, 52.0011, 4.0), 5, t0.addSecs(3));
        QCOMPARE(ships.value(7).prev, (std::pair{52.0001, 4.0}));
        QCOMPARE(ships.value(7).name, QStringLiteral("A"));
        QCOMPARE(ships.value(7).length, 250);

        // A report without a longitude only marks the ship as heard of.
        HavenAIS latOnly = record(7);
        latOnly.lat = 10;
        HavenShip::ingest(ships, latOnly, 6, t0.addSecs(9));
        QCOMPARE(ships.value(7).lat, 52.0011);
        QCOMPARE(ships.value(7).at, t0.addSecs(3));
        QCOMPARE(ships.value(7).seen, t0.addSecs(9));
    }

    void pruning_data()
    {
        QTest::addColumn<qint64>("messages");
        QTest::addColumn<bool>("oldRemoved");
        QTest::newRow("1000 prunes") << qint64(1000) << true;
        QTest::newRow("1001 does not") << qint64(1001) << false;
    }
    void pruning()
    {
        QFETCH(qint64, messages);
        QFETCH(bool, oldRemoved);
        const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
        HavenShip::Table ships;
        HavenShip::ingest(ships, at(1, 1, 1), 1, now.addSecs(-5400));
        HavenShip::ingest(ships, at(2, 1, 1), 2, now.addSecs(-5399));
        HavenShip::ingest(ships, at(3, 1, 1), messages, now);
        QCOMPARE(ships.contains(1), !oldRemoved);
        QVERIFY(ships.contains(2));
        QVERIFY(ships.contains(3));
    }
};

QUILLMOR_TEST(HavenAISTest)
#include "HavenAISTest.moc"
