#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"
#include "support/TestPictures.h"
#include "views/PlaceMap.h"
#include "views/PlaceMapTiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <cmath>

namespace {
const QList<double> kArea{51.84, 52.05, 3.9, 4.6};
const QList<double> kApproach{51.8, 52.2, 3.3, 3.9};

QByteArray mapPng(int side, const QColor &color)
{
    return TestPictures::png(QSize(side, side), color);
}

// A PNG whose header claims `side` × `side` pixels (with a correct checksum) and no data.
QByteArray mapHugeHeader(quint32 side)
{
    QByteArray ihdr("IHDR");
    char dims[8];
    qToBigEndian(side, dims);
    qToBigEndian(side, dims + 4);
    ihdr.append(dims, 8);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    char length[4];
    qToBigEndian(quint32(13), length);
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size()))), crc);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(length, 4) + ihdr + QByteArray(crc, 4);
}

// A map of the editor's size over the stub's tile route (or no tiles at all).
struct MapHarness {
    QTemporaryDir cache;
    std::unique_ptr<PlaceMap> map;
    explicit MapHarness(const std::optional<QString> &tiles, const QString &cacheFolder = QString())
    {
        map = std::make_unique<PlaceMap>(PlaceMap::Seams{tiles, cacheFolder.isEmpty() ? cache.path() : cacheFolder});
        map->resize(440, 340);
        map->show();
        QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    }
    QColor pixel(QPoint at) const { return map->grab().toImage().pixelColor(at); }
};

bool mapNear(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}
} // namespace

// The place map: its projection, its fits, its clicks, its boxes and its tiles.
class PlaceMapTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void projectionRoundTrip()
    {
        MapHarness h{QString()};
        for (const auto &[lat, lon] : {std::pair{52.0, 5.3}, std::pair{51.8, 3.3}, std::pair{-33.9, 151.2}, std::pair{0.0, 0.0}}) {
            const auto [backLat, backLon] = h.map->toCoordinate(h.map->toScreen(lat, lon));
            QVERIFY2(mapNear(backLat, lat) && mapNear(backLon, lon), qPrintable(QStringLiteral("%1 %2").arg(lat).arg(lon)));
        }
        const auto [lat, lon] = h.map->centre();
        QVERIFY(mapNear(lat, PlaceMap::startLat) && mapNear(lon, PlaceMap::startLon));
    }

    // Token 0 leaves the overview; 1 jumps; 2 glides; a token without a box waits for one.
    void fitTokens()
    {
        MapHarness h{QString()};
        h.map->setBoxes(kArea, kApproach, 0);
        QCOMPARE(h.map->framed(), 0);
        QVERIFY(mapNear(h.map->centre().first, PlaceMap::startLat));
        const double overview = h.map->zoom();

        h.map->setBoxes(kArea, kApproach, 1);
        QCOMPARE(h.map->framed(), 1);
        QVERIFY(!h.map->isAnimating());
        QVERIFY(h.map->zoom() > overview);
        // The approach box, the larger, fits inside the margins.
        const QPointF northWest = h.map->toScreen(kApproach[1], kApproach[2]);
        const QPointF southEast = h.map->toScreen(kApproach[0], kApproach[3]);
        QVERIFY(northWest.x() >= PlaceMap::fitMargin - 1 && southEast.x() <= 440 - PlaceMap::fitMargin + 1);
        QVERIFY(northWest.y() >= PlaceMap::fitMargin - 1 && southEast.y() <= 340 - PlaceMap::fitMargin + 1);

        h.map->setBoxes({}, std::nullopt, 2);
        QCOMPARE(h.map->framed(), 1);
        const QList<double> elsewhere{40.0, 40.1, 10.0, 10.1};
        h.map->setBoxes(elsewhere, std::nullopt, 2);
        QCOMPARE(h.map->framed(), 2);
        QVERIFY(h.map->isAnimating());
        QTRY_VERIFY(!h.map->isAnimating());
        QVERIFY(std::abs(h.map->centre().first - 40.05) < 1e-3 && std::abs(h.map->centre().second - 10.05) < 1e-3);
    }

    // A press and release within 4 px is a click at the coordinate under it; a drag pans.
    void clicks()
    {
        MapHarness h{QString()};
        QSignalSpy clicked(h.map.get(), &PlaceMap::clicked);
        const QPoint at(300, 100);
        const auto [lat, lon] = h.map->toCoordinate(at);
        QTest::mouseClick(h.map.get(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(mapNear(clicked.at(0).at(0).toDouble(), lat) && mapNear(clicked.at(0).at(1).toDouble(), lon));

        const auto before = h.map->centre();
        QTest::mousePress(h.map.get(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 0)), h.map->mapToGlobal(QPointF(at + QPoint(30, 0))), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(h.map.get(), &move);
        QTest::mouseRelease(h.map.get(), Qt::LeftButton, {}, at + QPoint(30, 0));
        QCOMPARE(clicked.size(), 1);
        QVERIFY(h.map->centre().second < before.second);
    }

    // The area in green over the approach in cyan.
    void boxColours()
    {
        MapHarness h{QString()};
        // An approach around the area (the stored default lies out to sea beside it).
        const QList<double> around{51.8, 52.2, 3.3, 4.9};
        h.map->setBoxes(kArea, around, 1);
        const QPointF area = h.map->toScreen((kArea[0] + kArea[1]) / 2, (kArea[2] + kArea[3]) / 2);
        const QColor green = h.pixel(area.toPoint());
        QVERIFY2(green.green() > green.red() + 30 && green.green() > green.blue(), qPrintable(green.name()));
        const QPointF approach = h.map->toScreen(52.15, 3.6);
        const QColor cyan = h.pixel(approach.toPoint() + QPoint(7, 3));
        QVERIFY2(cyan.blue() > cyan.red(), qPrintable(cyan.name()));
        QVERIFY(cyan.blue() - cyan.red() < green.green() - green.red());
    }

    // Tiles from the stub are drawn and kept; broken or outsized ones leave the grid.
    void tiles_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<bool>("drawn");
        LoopbackHttpStub::Answer png{200, "image/png", mapPng(256, Qt::red), false, {{"Cache-Control", "max-age=86400"}}};
        QTest::newRow("png") << png << true;
        QTest::newRow("404") << LoopbackHttpStub::Answer{404, "text/plain", "no", false, {}} << false;
        LoopbackHttpStub::Answer truncated = png;
        truncated.body.truncate(truncated.body.size() / 2);
        QTest::newRow("truncated png") << truncated << false;
        LoopbackHttpStub::Answer endless{200, "image/png", mapPng(256, Qt::red), false, {}};
        endless.endless = true;
        QTest::newRow("100 MiB and more") << endless << false;
        QTest::newRow("30000 px header") << LoopbackHttpStub::Answer{200, "image/png", mapHugeHeader(30000), false, {}} << false;
        QTest::newRow("html") << LoopbackHttpStub::Answer{200, "text/html", "<html></html>", false, {}} << false;
    }
    void tiles()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(bool, drawn);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/tile.png"), answer);
        const QString tiles = stub.url(QStringLiteral("/tile.png")).toString() + QStringLiteral("?z={z}&x={x}&y={y}");
        MapHarness h(tiles);
        h.map->grab();
        QTRY_VERIFY(stub.totalRequests() >= 4);
        QVERIFY(stub.totalRequests() <= 12); // what is in view, no more
        const QPoint corner(5, 330);
        if (drawn) {
            QTRY_COMPARE(h.pixel(corner), QColor(Qt::red));
            // A second map over the same cache asks the network for nothing.
            const int asked = stub.totalRequests();
            MapHarness again(tiles, h.cache.path());
            QTRY_COMPARE(again.pixel(corner), QColor(Qt::red));
            QCOMPARE(stub.totalRequests(), asked);
        } else {
            QTRY_VERIFY(h.map->tiles()->requests() == stub.totalRequests());
            QTest::qWait(50);
            QVERIFY(h.pixel(corner) != QColor(Qt::red));
        }
    }

    void decode()
    {
        QVERIFY(PlaceMapTiles::decode(mapPng(512, Qt::blue)));
        QVERIFY(!PlaceMapTiles::decode(mapPng(513, Qt::blue)));
        QVERIFY(!PlaceMapTiles::decode(QByteArray(2 * 1024 * 1024, 'x')));
        QVERIFY(!PlaceMapTiles::decode("GIF89a"));
    }
};

QUILLMOR_TEST(PlaceMapTest)
#include "PlaceMapTest.moc"
