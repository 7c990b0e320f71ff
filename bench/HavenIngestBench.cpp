// The Haven feed's work per message and per snapshot, beside jq.
//
//   build/bench/bench_haveningest [messages]
//
// Writes a stream of AIS messages as NDJSON (70 % position reports, 3,000 ships) to a
// temporary file, then times decoding + HavenAIS::parse + HavenShip::ingest over it against
// `jq -c` pulling the same fields from the same file, and one card (HavenCard::build) over
// 20,000 ships at six places.
#include "feeds/haven/Geo.h"
#include "feeds/haven/HavenCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {
QByteArray message(QRandomGenerator &random)
{
    const qint64 mmsi = 244000000 + random.bounded(3000);
    const double lat = 51.8 + random.generateDouble() * 0.4;
    const double lon = 3.3 + random.generateDouble() * 1.3;
    if (random.bounded(100) < 70)
        return R"({"MessageType":"PositionReport","MetaData":{"MMSI":)" + QByteArray::number(mmsi) + R"(,"ShipName":"SHIP )"
               + QByteArray::number(mmsi % 1000) + R"(  ","latitude":)" + QByteArray::number(lat, 'f', 6) + R"(,"longitude":)"
               + QByteArray::number(lon, 'f', 6) + R"(,"time_utc":"2026-03-14 09:00:00"},"Message":{"PositionReport":{"Sog":)"
               + QByteArray::number(random.generateDouble() * 15, 'f', 1) + R"(,"Cog":120.5,"TrueHeading":121,"NavigationalStatus":0}}})";
    return R"({"MessageType":"ShipStaticData","MetaData":{"MMSI":)" + QByteArray::number(mmsi) + R"(,"ShipName":"SHIP )"
           + QByteArray::number(mmsi % 1000) + R"("},"Message":{"ShipStaticData":{"Type":70,"Dimension":{"A":)"
           + QByteArray::number(50 + random.bounded(250)) + R"(,"B":30,"C":10,"D":10},"Destination":"nl rtm ","Eta":{"Month":3,"Day":15,"Hour":8,"Minute":0}}}})";
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/stream.ndjson");
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        QRandomGenerator random(45);
        for (int i = 0; i < count; ++i)
            out.write(message(random) + '\n');
    }

    QFile in(path);
    in.open(QIODevice::ReadOnly);
    const QByteArray all = in.readAll();
    QElapsedTimer timer;
    timer.start();
    HavenShip::Table ships;
    qint64 messages = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QByteArray &line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (const std::optional<HavenAIS> record = HavenAIS::parse(document.object()))
            HavenShip::ingest(ships, *record, ++messages, now);
    }
    const double ours = double(count) / (double(timer.nsecsElapsed()) / 1e9);
    std::printf("parse + ingest: %d messages, %.0f messages/s, %lld ships\n", count, ours, qlonglong(ships.size()));

    QProcess jq;
    timer.restart();
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"),
                                    QStringLiteral("[.MetaData.MMSI, .MetaData.ShipName, .MetaData.latitude, .MetaData.longitude, "
                                                   ".Message.PositionReport.Sog, .Message.ShipStaticData.Destination]"),
                                    path});
    jq.closeWriteChannel();
    if (jq.waitForStarted(5000)) {
        while (jq.waitForReadyRead(30000))
            jq.readAllStandardOutput();
        jq.waitForFinished(-1);
        const double theirs = double(count) / (double(timer.nsecsElapsed()) / 1e9);
        std::printf("jq -c: %.0f messages/s; ours / jq = %.2f\n", theirs, ours / theirs);
    } else {
        std::printf("jq is not installed: no comparison\n");
    }

    // 20,000 ships, all with a fresh position, around six places.
    QList<HavenPlace> places;
    HavenShip::Table many;
    QRandomGenerator random(7);
    for (int p = 0; p < 6; ++p) {
        const double lat = 50 + p, lon = 4 + p;
        places.append(HavenPlace{QStringLiteral("p%1").arg(p), QStringLiteral("P%1").arg(p), p % 2 ? QStringLiteral("port") : QStringLiteral("terminal"),
                                 Geo::box(lat, lon, 8), Geo::box(lat, lon, 40), {QStringLiteral("RTM")}, 100});
    }
    for (int i = 0; i < 20000; ++i) {
        const HavenPlace &place = places.at(i % 6);
        HavenShip ship;
        ship.name = QStringLiteral("SHIP %1").arg(i);
        ship.lat = place.approach->at(0) + random.generateDouble() * (place.approach->at(1) - place.approach->at(0));
        ship.lon = place.approach->at(2) + random.generateDouble() * (place.approach->at(3) - place.approach->at(2));
        ship.sog = random.bounded(2) ? 0 : 8;
        ship.length = 150 + random.bounded(200);
        ship.destination = QStringLiteral("NL RTM");
        ship.at = now.addSecs(-60);
        ship.seen = now;
        ship.prev = std::pair{ship.lat + 0.01, ship.lon};
        many.insert(i, ship);
    }
    HavenCard::Input input{places, many};
    input.connected = true;
    input.lastMessage = now;
    input.now = now;
    timer.restart();
    const int rounds = 20;
    qint64 sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += HavenCard::build(input).size();
    std::printf("snapshot, 20000 ships at 6 places: %.2f ms (%lld)\n", double(timer.nsecsElapsed()) / 1e6 / rounds, qlonglong(sink));
    return 0;
}
