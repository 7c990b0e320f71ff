#include "DataRoadBench.h"
#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholTestKit.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject schipholData(quint16 port)
{
    return QJsonDocument::fromJson(Wire::body(RoadWire::get(port, "/schiphol/data.json"))).object();
}

// The aircraft of one list of the card by callsign.
QJsonObject schipholByCallsign(const QJsonObject &card, const char *list, const QString &callsign)
{
    for (const QJsonValue &entry : card.value(QLatin1String(list)).toArray()) {
        if (entry[QLatin1String("cs")].toString() == callsign)
            return entry.toObject();
    }
    return {};
}
} // namespace

// The Schiphol card's edge cases as the bar reads them: the real feed, its loops woken by the
// bar's fetches, its services on the stub, and its card through the data server's data.json.
class SchipholRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cardThroughTheDataServer()
    {
        using SchipholTestKit::aircraftAt;
        using SchipholTestKit::fromEnd;
        ScopedTimeScale quick(0.01);
        LoopbackHttpStub services;
        QTemporaryDir folder;
        services.route(QStringLiteral("/v2/point/52.3086/4.7639/20"),
                       LoopbackHttpStub::json(QJsonDocument(QJsonObject{
                                                                {QStringLiteral("ac"),
                                                                 QJsonArray{aircraftAt(QStringLiteral("e1"), {31, 0}, {{"alt_baro", 9000}, {"flight", "FAR1"}}),
                                                                            aircraftAt(QStringLiteral("r1"), fromEnd(QStringLiteral("24"), 1.0),
                                                                                       {{"alt_baro", "ground"}, {"gs", 150}, {"track", 238}, {"flight", "EZY7 "}})}}})
                                                  .toJson(QJsonDocument::Compact)));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"access_token":"t"})");
        held.hold = true; // the board never gets its first answer
        services.route(QStringLiteral("/oauth/token"), held);
        DataRoadBench bench(QStringList(), {}, {}, [&](QList<PageInfo> &catalogue) {
            for (PageInfo &page : catalogue) {
                if (page.id == QLatin1String("schiphol"))
                    page.feed = [&](const FeedContext &context) {
                        const QUrl base = services.url(QString());
                        return std::unique_ptr<Feed>(std::make_unique<SchipholFeed>(
                            context, SchipholFeed::Seams{base, base, base, base, folder.filePath(QStringLiteral("schiphol-places.json"))}));
                    };
            }
        });
        bench.hub->startBarDataServer();

        // A fresh feed without credentials: nothing measured, the six runways, no board keys.
        const QJsonObject fresh = schipholData(bench.port());
        QCOMPARE(fresh.value("age").toInteger(), -1);
        QCOMPARE(fresh.value("watching").toInteger(), 0);
        QCOMPARE(fresh.value("runways").toArray().size(), 6);
        QCOMPARE(fresh.value("hasKey").toBool(true), false);
        for (const char *key : {"arrivals", "departures", "boardAge", "boardError"})
            QVERIFY2(!fresh.contains(QLatin1String(key)), key);

        // The fetch opened the page: the aircraft are read and the card follows.
        QTRY_VERIFY_WITH_TIMEOUT(!schipholByCallsign(schipholData(bench.port()), "recentDep", QStringLiteral("EZY7")).isEmpty(), 10000);
        const QJsonObject live = schipholData(bench.port());
        QVERIFY(live.value("age").toInteger() >= 0);
        // 31 km out is tracked, not drawn.
        QVERIFY(schipholByCallsign(live, "aircraft", QStringLiteral("FAR1")).isEmpty());
        QVERIFY(!schipholByCallsign(live, "aircraft", QStringLiteral("EZY7")).isEmpty());
        // A departure without a route: its flight is its callsign, and no town.
        const QJsonObject departure = schipholByCallsign(live, "recentDep", QStringLiteral("EZY7"));
        QCOMPARE(departure.value("f").toString(), QStringLiteral("EZY7"));
        QCOMPARE(departure.value("rwy").toString(), QStringLiteral("24"));
        QVERIFY(!departure.contains("place"));
        QCOMPARE(live.value("takeoff").toArray().first()[QLatin1String("rwy")].toString(), QStringLiteral("24"));
        const QJsonObject glance = QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/home/glance.json"))).object();
        QCOMPARE(glance[QLatin1String("apps")][QLatin1String("schiphol")][QLatin1String("line")].toString(), QStringLiteral("\u2191 24"));

        // With both credentials but no board answer yet: empty boards, no age.
        bench.hub->setSecret(SchipholFeed::idName, QStringLiteral("my-id"));
        bench.hub->setSecret(SchipholFeed::keyName, QStringLiteral("my-key"));
        const QJsonObject keyed = schipholData(bench.port());
        QCOMPARE(keyed.value("hasKey").toBool(), true);
        QCOMPARE(keyed.value("arrivals"), QJsonValue(QJsonArray()));
        QCOMPARE(keyed.value("departures"), QJsonValue(QJsonArray()));
        QVERIFY(!keyed.contains("boardAge"));
        QVERIFY(!keyed.contains("boardError"));
    }
};

QUILLMOR_TEST(SchipholRoadTest)
#include "SchipholRoadTest.moc"
