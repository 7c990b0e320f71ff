#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholTestKit.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

using SchipholTestKit::fromEnd;

namespace {
using Phase = SchipholFeed::Phase;
const QDateTime kTablesNow(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

QJsonObject flightJson(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<bool>)

// The pure tables of the Schiphol page: the runways, the fitting of airborne aircraft, the
// state texts, the row rules of the board and the clock texts, with no network.
class SchipholTablesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runwayTable_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("18R") << "18R" << -3.5372 << 5.9821;
        QTest::newRow("27") << "27" << 2.2454 << 1.0836;
        QTest::newRow("36L") << "36L" << -3.7475 << 2.2115;
        QTest::newRow("04") << "04" << 1.3327 << -0.9067;
    }
    void runwayTable()
    {
        QFETCH(QString, end);
        QFETCH(double, x);
        QFETCH(double, y);
        const SchipholFeed::End &e = SchipholTestKit::end(end);
        const auto [fx, fy] = SchipholFeed::frame(e.lat, e.lon);
        QVERIFY2(std::fabs(fx - x) < 0.00005, qPrintable(QString::number(fx, 'f', 6)));
        QVERIFY2(std::fabs(fy - y) < 0.00005, qPrintable(QString::number(fy, 'f', 6)));
    }

    // The whole table in its order, end a before b, and the Polderbaan's length and bearing.
    void runwayOrderAndPolderbaan()
    {
        QStringList ends;
        for (const SchipholFeed::Runway &runway : SchipholFeed::runways())
            ends << runway.name + QLatin1Char(':') + runway.a.id + QLatin1Char('/') + runway.b.id;
        QCOMPARE(ends, QStringList({"Polderbaan:18R/36L", "Kaagbaan:06/24", "Buitenveldertbaan:09/27", "Aalsmeerbaan:18L/36R",
                                    "Zwanenburgbaan:18C/36C", "Oostbaan:04/22"}));
        const SchipholFeed::Runway &polder = SchipholFeed::runways().first();
        const auto [ax, ay] = SchipholFeed::frame(polder.a.lat, polder.a.lon);
        const auto [bx, by] = SchipholFeed::frame(polder.b.lat, polder.b.lon);
        QVERIFY(std::fabs(SchipholTestKit::runwayLength(polder) - 3.776) < 0.0005);
        const double bearing = std::fmod(std::atan2(bx - ax, by - ay) * 180 / 3.14159265358979323846 + 360, 360);
        QVERIFY2(std::fabs(bearing - 183.19) < 0.005, qPrintable(QString::number(bearing)));
        QCOMPARE(SchipholFeed::tableOrder(QStringLiteral("18R")), 0);
        QCOMPARE(SchipholFeed::tableOrder(QStringLiteral("36L")), 1);
        QCOMPARE(SchipholFeed::tableOrder(QStringLiteral("22")), 11);
    }

    void classify_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<std::optional<double>>("track");
        QTest::addColumn<double>("height");
        QTest::addColumn<std::optional<double>>("rate");
        QTest::addColumn<std::optional<bool>>("climbing");
        QTest::addColumn<QString>("fit"); // "arr 27 10.00", or empty for none
        const std::optional<double> none;
        const std::optional<bool> unknown;
        const auto at = [](const QString &end, double along, double beside = 0) { return fromEnd(end, along, beside); };

        // Final approach and climb-out of both ends of every runway.
        for (const SchipholFeed::Runway &runway : SchipholFeed::runways()) {
            const double length = SchipholTestKit::runwayLength(runway);
            for (const SchipholFeed::End *e : {&runway.a, &runway.b}) {
                const auto final = at(e->id, -10);
                QTest::addRow("final %s", qPrintable(e->id)) << final.first << final.second << std::optional<double>(e->heading) << 2000.0
                                                              << std::optional<double>(-700) << unknown << "arr " + e->id + " 10.00";
                const auto out = at(e->id, length + 3);
                QTest::addRow("climb-out %s", qPrintable(e->id)) << out.first << out.second << std::optional<double>(e->heading) << 2000.0
                                                                 << std::optional<double>(1500) << unknown << "dep " + e->id + " 3.00";
            }
        }
        const auto before27 = at(QStringLiteral("27"), -10);
        QTest::newRow("27 at 2500 ft") << before27.first << before27.second << std::optional<double>(265) << 2500.0
                                       << std::optional<double>(-600) << unknown << "arr 27 10.00";
        QTest::newRow("27 at 3000 ft: over the slope, not yet past the runway")
            << before27.first << before27.second << std::optional<double>(265) << 3000.0 << std::optional<double>(-600) << unknown << "";
        QTest::newRow("27 without a track") << before27.first << before27.second << none << 2500.0 << none << unknown << "";
        QTest::newRow("27 climbing in the window") << before27.first << before27.second << std::optional<double>(265) << 2500.0 << none
                                                   << std::optional<bool>(true) << "";
        QTest::newRow("27 climbing fast in the window") << before27.first << before27.second << std::optional<double>(265) << 2500.0
                                                        << std::optional<double>(301) << unknown << "";
        QTest::newRow("27 track 26 degrees off") << before27.first << before27.second << std::optional<double>(241) << 2000.0 << none
                                                 << unknown << "";
        const auto wide = at(QStringLiteral("27"), -10, 1.21);
        QTest::newRow("27 beside the tolerance") << wide.first << wide.second << std::optional<double>(267) << 2000.0 << none << unknown << "";
        const auto edge = at(QStringLiteral("27"), -10, 1.19);
        QTest::newRow("27 inside the tolerance") << edge.first << edge.second << std::optional<double>(267) << 2000.0 << none << unknown
                                                 << "arr 27 10.00";
        const auto outOf18L = at(QStringLiteral("18L"), SchipholTestKit::runwayLength(SchipholTestKit::runwayOf("18L")) + 2);
        QTest::newRow("18L departure without a rate, climbing") << outOf18L.first << outOf18L.second << std::optional<double>(183)
                                                                << 1500.0 << none << std::optional<bool>(true) << "dep 18L 2.00";
        QTest::newRow("18L departure without a rate or climbing") << outOf18L.first << outOf18L.second << std::optional<double>(183)
                                                                  << 1500.0 << none << unknown << "";
        QTest::newRow("18L departure too high") << outOf18L.first << outOf18L.second << std::optional<double>(183) << 6001.0
                                                << std::optional<double>(2000) << unknown << "";
        const auto over36R = at(QStringLiteral("36R"), -0.3);
        QTest::newRow("36R short final") << over36R.first << over36R.second << std::optional<double>(3) << 300.0
                                         << std::optional<double>(-500) << unknown << "arr 36R 0.30";
    }
    void classify()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(std::optional<double>, track);
        QFETCH(double, height);
        QFETCH(std::optional<double>, rate);
        QFETCH(std::optional<bool>, climbing);
        QFETCH(QString, fit);
        const std::optional<SchipholFeed::Fit> found = SchipholFeed::classify(x, y, track, height, rate, climbing);
        const QString got = found ? (found->phase == Phase::arriving ? QStringLiteral("arr ") : QStringLiteral("dep ")) + found->end.id
                                        + QLatin1Char(' ') + QString::number(found->km, 'f', 2)
                                  : QString();
        QCOMPARE(got, fit);
        if (found)
            QCOMPARE(found->runway.name, SchipholTestKit::runwayOf(found->end.id).name);
    }

    void stateTables_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("departure");
        const QString none;
        QTest::newRow("SCH") << "SCH" << none << none;
        QTest::newRow("AIR") << "AIR" << "Airborne" << none;
        QTest::newRow("EXP") << "EXP" << "Expected" << none;
        QTest::newRow("FIR") << "FIR" << "Approaching" << none;
        QTest::newRow("LND") << "LND" << "Landed" << none;
        QTest::newRow("FIB") << "FIB" << "Bags" << none;
        QTest::newRow("ARR") << "ARR" << "Arrived" << none;
        QTest::newRow("DIV") << "DIV" << "Diverted" << none;
        QTest::newRow("DEL") << "DEL" << none << "Delayed";
        QTest::newRow("WIL") << "WIL" << none << "Wait in lounge";
        QTest::newRow("GTO") << "GTO" << none << "Gate open";
        QTest::newRow("BRD") << "BRD" << none << "Boarding";
        QTest::newRow("GCL") << "GCL" << none << "Gate closing";
        QTest::newRow("GTD") << "GTD" << none << "Gate closed";
        QTest::newRow("DEP") << "DEP" << none << "Departed";
        QTest::newRow("GCH") << "GCH" << none << "Gate change";
        QTest::newRow("CNX") << "CNX" << "Cancelled" << "Cancelled";
        QTest::newRow("TOM") << "TOM" << "Tomorrow" << "Tomorrow";
        QTest::newRow("unknown") << "XYZ" << none << none;
    }
    void stateTables()
    {
        QFETCH(QString, code);
        QFETCH(QString, arrival);
        QFETCH(QString, departure);
        QCOMPARE(SchipholFeed::status({code}, true), arrival);
        QCOMPARE(SchipholFeed::status({code}, false), departure);
    }

    // The last state with a text wins; codes without one are passed over.
    void statusOfSeveral()
    {
        QCOMPARE(SchipholFeed::status({"SCH", "DEL", "BRD"}, false), QStringLiteral("Boarding"));
        QCOMPARE(SchipholFeed::status({"SCH"}, false), QString());
        QCOMPARE(SchipholFeed::status({"BRD", "XYZ", "SCH"}, false), QStringLiteral("Boarding"));
        QCOMPARE(SchipholFeed::status({"AIR", "DEL"}, true), QStringLiteral("Airborne"));
        QCOMPARE(SchipholFeed::status({}, true), QString());
    }

    void rowRules_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<QString>("row"); // "name|place|gate|est|cancelled", empty when dropped
        // Now is 09:00Z; "08:50:00Z" is the 600-s edge.
        QTest::newRow("arrival, first destination")
            << QByteArray(R"({"flightName":"KL1234","scheduleDateTime":"2026-03-14T10:30:00.000+01:00","route":{"destinations":["LHR","CDG"]},"gate":"D4"})")
            << true << "KL1234|LHR|D4|-|no";
        QTest::newRow("departure, last destination and gate")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T10:30:00+01:00","route":{"destinations":["LHR","CDG"]},"gate":"D4","publicFlightState":{"flightStates":["SCH","CNX"]}})")
            << false << "KL1|CDG|D4|-|yes";
        QTest::newRow("code-share copy")
            << QByteArray(R"({"flightName":"DL9","mainFlight":"KL1","scheduleDateTime":"2026-03-14T10:30:00+01:00"})") << true << "";
        QTest::newRow("main flight of itself")
            << QByteArray(R"({"flightName":"KL1","mainFlight":"KL1","scheduleDateTime":"2026-03-14T10:30:00+01:00"})") << true << "KL1|||-|no";
        QTest::newRow("actualLandingTime null")
            << QByteArray(R"({"flightName":"KL1","actualLandingTime":null,"scheduleDateTime":"2026-03-14T10:30:00+01:00"})") << true << "";
        QTest::newRow("actualOffBlockTime on an arrival counts for nothing")
            << QByteArray(R"({"flightName":"KL1","actualOffBlockTime":null,"scheduleDateTime":"2026-03-14T10:30:00+01:00"})") << true
            << "KL1|||-|no";
        QTest::newRow("actualOffBlockTime on a departure")
            << QByteArray(R"({"flightName":"KL1","actualOffBlockTime":"2026-03-14T09:55:00+01:00","scheduleDateTime":"2026-03-14T10:30:00+01:00"})")
            << false << "";
        QTest::newRow("landed by state")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T10:30:00+01:00","publicFlightState":{"flightStates":["FIB"]}})")
            << true << "";
        QTest::newRow("departed by state")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T10:30:00+01:00","publicFlightState":{"flightStates":["DEP"]}})")
            << false << "";
        QTest::newRow("600 s ago stays") << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T08:50:00Z"})") << true
                                         << "KL1|||-|no";
        QTest::newRow("601 s ago goes") << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T08:49:59Z"})") << true << "";
        QTest::newRow("arrival 20 min late, scheduled 15 min ago")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T08:45:00Z","estimatedLandingTime":"2026-03-14T09:05:00Z"})")
            << true << "KL1|||09:05|no";
        QTest::newRow("departure estimated 11 min ago")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T09:10:00Z","publicEstimatedOffBlockTime":"2026-03-14T08:49:00Z"})")
            << false << "";
        QTest::newRow("unreadable estimate is none")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T09:10:00Z","estimatedLandingTime":"soon"})") << true
            << "KL1|||-|no";
        QTest::newRow("schedule without a zone") << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T10:30:00"})")
                                                 << true << "";
        QTest::newRow("flight name a number") << QByteArray(R"({"flightName":1234,"scheduleDateTime":"2026-03-14T10:30:00Z"})") << true
                                              << "";
        QTest::newRow("states not all texts")
            << QByteArray(R"({"flightName":"KL1","scheduleDateTime":"2026-03-14T10:30:00Z","publicFlightState":{"flightStates":["CNX",7]}})")
            << true << "KL1|||-|no";
    }
    void rowRules()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, arrival);
        QFETCH(QString, row);
        const std::optional<SchipholFeed::Flight> flight = SchipholFeed::row(flightJson(element.constData()), arrival, kTablesNow);
        QString got;
        if (flight) {
            got = QStringList{flight->name, flight->place, flight->gate.value_or(QString()),
                              flight->est ? flight->est->toUTC().toString(QStringLiteral("HH:mm")) : QStringLiteral("-"),
                              flight->cancelled ? QStringLiteral("yes") : QStringLiteral("no")}
                      .join(QLatin1Char('|'));
        }
        QCOMPARE(got, row);
    }

    void clockTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("h24");
        QTest::addColumn<QString>("h12");
        const auto utc = [](int month, int day, int hour, int minute) { return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC); };
        QTest::newRow("winter afternoon") << utc(3, 14, 13, 5) << "14:05" << "2:05";
        QTest::newRow("before spring change") << utc(3, 29, 0, 30) << "01:30" << "1:30";
        QTest::newRow("after spring change") << utc(3, 29, 1, 30) << "03:30" << "3:30";
        QTest::newRow("before autumn change") << utc(10, 25, 0, 30) << "02:30" << "2:30";
        QTest::newRow("after autumn change") << utc(10, 25, 1, 30) << "02:30" << "2:30";
        QTest::newRow("midnight") << utc(7, 1, 22, 0) << "00:00" << "12:00";
    }
    void clockTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, h24);
        QFETCH(QString, h12);
        QCOMPARE(SchipholFeed::amsterdam().id(), QByteArray("Europe/Amsterdam"));
        QCOMPARE(SchipholFeed::clock(time, true), h24);
        QCOMPARE(SchipholFeed::clock(time, false), h12);
    }

    void boardErrorSentences()
    {
        QCOMPARE(SchipholFeed::BoardError::status(500).text(), QStringLiteral("Schiphol answered 500."));
        QCOMPARE(SchipholFeed::BoardError::status(0).text(), QStringLiteral("Schiphol answered 0."));
        QCOMPARE(SchipholFeed::BoardError::refused().text(), QStringLiteral("Schiphol did not accept this ID and key."));
        QCOMPARE(SchipholFeed::BoardError::limited().text(), QStringLiteral("Schiphol's rate limit; trying again later."));
    }
};

QUILLMOR_TEST(SchipholTablesTest)
#include "SchipholTablesTest.moc"
