#include "feeds/haven/Geo.h"
#include "feeds/haven/HavenCard.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(HavenPlace)
Q_DECLARE_METATYPE(HavenShip)
Q_DECLARE_METATYPE(std::optional<HavenAIS::Eta>)

namespace {
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
const QTimeZone kAmsterdam("Europe/Amsterdam");
// Kilometres per degree along a meridian on the card's sphere.
const double kKmPerDegree = 12742.0 / 2 * std::numbers::pi / 180;

HavenPlace terminal()
{
    return HavenPlace{QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("terminal"), {51.0, 51.2, 5.0, 5.2}, std::nullopt, {QStringLiteral("NIJ")}, std::nullopt};
}

HavenShip ship(double lat, double lon, double sog, std::optional<qint64> length = 250)
{
    HavenShip s;
    s.name = QStringLiteral("S");
    s.lat = lat;
    s.lon = lon;
    s.sog = sog;
    s.length = length;
    s.at = kNow.addSecs(-30);
    s.seen = *s.at;
    return s;
}

QJsonObject card(const QList<HavenPlace> &places, const HavenShip::Table &ships, bool connected = true, qint64 heardAgo = 5,
                 std::optional<QString> streamError = std::nullopt, std::optional<QString> placesError = std::nullopt)
{
    HavenCard::Input input{places, ships};
    input.connected = connected;
    input.lastMessage = kNow.addSecs(-heardAgo);
    input.lastError = streamError;
    input.placesError = placesError;
    input.hasKey = true;
    input.now = kNow;
    input.zone = kAmsterdam;
    input.locale = QLocale::c();
    return HavenCard::build(input);
}

// The state the first place gives the one ship: "alongside", "arriving" or "" for not listed.
QString stateOf(const HavenPlace &place, const HavenShip &s)
{
    const QJsonObject first = card({place}, {{1, s}}).value(QLatin1String("places")).toArray().at(0).toObject();
    if (first.value(QLatin1String("nAlongside")).toInt() == 1)
        return QStringLiteral("alongside");
    if (first.value(QLatin1String("nArriving")).toInt() == 1)
        return QStringLiteral("arriving");
    return QString();
}
} // namespace

// The page's card: which ships a place lists, in what order, and their arrival texts.
class HavenCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classification_data()
    {
        QTest::addColumn<HavenPlace>("place");
        QTest::addColumn<HavenShip>("ship");
        QTest::addColumn<QString>("state");

        HavenPlace port = HavenPlaces::defaults().constFirst();
        port.minLength = 150;
        QTest::newRow("port: 149 m under 150") << port << ship(51.95, 4.2, 0, 149) << QString();
        QTest::newRow("port: 150 m") << port << ship(51.95, 4.2, 0, 150) << QStringLiteral("alongside");
        const HavenPlace rotterdam = HavenPlaces::defaults().constFirst();
        QTest::newRow("port: no length, no minLength") << rotterdam << ship(51.95, 4.2, 0, std::nullopt) << QString();
        HavenShip barge = ship(51.1, 5.1, 0, 40);
        barge.type = 80;
        QTest::newRow("terminal: type 80, 40 m") << terminal() << barge << QStringLiteral("alongside");
        HavenShip unknown = ship(51.1, 5.1, 0, std::nullopt);
        unknown.type = 0;
        QTest::newRow("terminal: type 0, no length") << terminal() << unknown << QStringLiteral("alongside");
        HavenShip passenger = barge;
        passenger.type = 60;
        QTest::newRow("terminal: type 60") << terminal() << passenger << QString();
        QTest::newRow("terminal: 39 m") << terminal() << ship(51.1, 5.1, 0, 39) << QString();
        QTest::newRow("still in the approach only") << rotterdam << ship(51.81, 3.5, 0.5) << QString();
        HavenShip named = ship(51.81, 3.5, 0.6);
        named.destination = QStringLiteral("NL RTM");
        QTest::newRow("moving in, destination matches") << rotterdam << named << QStringLiteral("arriving");
        QTest::newRow("moving in the area, leaving") << rotterdam << ship(51.95, 4.2, 8) << QString();
        QTest::newRow("on the area's edge") << rotterdam << ship(51.84, 3.9, 0) << QStringLiteral("alongside");
        QTest::newRow("just outside both") << rotterdam << ship(52.2001, 3.5, 0) << QString();
        HavenShip stale = ship(51.95, 4.2, 0);
        stale.at = kNow.addSecs(-5400);
        QTest::newRow("position 5400 s old") << rotterdam << stale << QString();
        HavenShip noPosition = ship(51.95, 4.2, 0);
        noPosition.at.reset();
        QTest::newRow("no position yet") << rotterdam << noPosition << QString();

        // North of the centre (51.945, 4.25) on its meridian, the previous fix a little farther.
        const auto closing = [](double fartherKm) {
            HavenShip s = ship(52.0, 4.25, 6);
            s.prev = std::pair{52.0 + fartherKm / kKmPerDegree, 4.25};
            return s;
        };
        QTest::newRow("0.04 km nearer: not closing") << rotterdam << closing(0.04) << QString();
        QTest::newRow("0.06 km nearer: closing in") << rotterdam << closing(0.06) << QStringLiteral("arriving");
    }
    void classification()
    {
        QFETCH(HavenPlace, place);
        QFETCH(HavenShip, ship);
        QFETCH(QString, state);
        QCOMPARE(stateOf(place, ship), state);
    }

    // Lists are cut at 16 while the counts stay whole; names sort by code point, empty first.
    void capsAndOrder()
    {
        HavenShip::Table ships;
        for (int i = 0; i < 20; ++i) {
            HavenShip s = ship(51.9, 4.2, 0);
            s.name = QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0'));
            ships.insert(i, s);
        }
        const QStringList names{QString::fromUcs4(U"\U0001F6A2 boat"), QString::fromUcs4(U"\uFFFD"), QStringLiteral("B"), QString()};
        for (int i = 0; i < names.size(); ++i) {
            HavenShip s = ship(51.9, 4.2, 0);
            s.name = names.at(i);
            ships.insert(100 + i, s);
        }
        for (int i = 0; i < 3; ++i) {
            HavenShip s = ship(51.85 + 0.05 * i, 3.5, 7); // nearer first
            s.destination = QStringLiteral("ROTTERDAM");
            ships.insert(200 + i, s);
        }
        const QJsonObject first = card(HavenPlaces::defaults(), ships).value(QLatin1String("places")).toArray().at(0).toObject();
        QCOMPARE(first.value(QLatin1String("nAlongside")).toInt(), 24);
        const QJsonArray alongside = first.value(QLatin1String("alongside")).toArray();
        QCOMPARE(alongside.size(), 16);
        QStringList shown;
        for (const QJsonValue &entry : alongside)
            shown.append(entry.toObject().value(QLatin1String("n")).toString());
        QCOMPARE(shown.mid(0, 5), (QStringList{"unnamed", "B", "Z00", "Z01", "Z02"}));
        // Beyond the cut: the two names past "Z" come after all twenty.
        QVERIFY(!shown.contains(names.at(0)) && !shown.contains(names.at(1)));

        HavenShip::Table pair{{1, ship(51.9, 4.2, 0)}, {2, ship(51.9, 4.2, 0)}};
        pair[1].name = names.at(0);
        pair[2].name = names.at(1);
        const QJsonArray two = card(HavenPlaces::defaults(), pair).value(QLatin1String("places")).toArray().at(0).toObject().value(QLatin1String("alongside")).toArray();
        QCOMPARE(two.at(0).toObject().value(QLatin1String("n")).toString(), names.at(1)); // U+FFFD before U+1F6A2

        const QJsonArray arriving = first.value(QLatin1String("arriving")).toArray();
        QCOMPARE(arriving.size(), 3);
        QVERIFY(arriving.at(0).toObject().value(QLatin1String("d")).toDouble() < arriving.at(1).toObject().value(QLatin1String("d")).toDouble());
        const QJsonObject near = arriving.at(0).toObject();
        QCOMPARE(near.value(QLatin1String("st")).toString(), QStringLiteral("arriving"));
        QCOMPARE(near.value(QLatin1String("s")).toDouble(), 7.0);
        QCOMPARE(near.value(QLatin1String("ago")).toInteger(), 30);
        QCOMPARE(near.value(QLatin1String("l")).toInteger(), 250);
        QVERIFY(near.value(QLatin1String("eta")).toString().startsWith(QLatin1Char('~')));
    }

    void topLevel()
    {
        const QJsonObject quiet = card(HavenPlaces::defaults(), {}, true, 59);
        QCOMPARE(quiet.value(QLatin1String("connected")).toBool(), true);
        QCOMPARE(quiet.value(QLatin1String("at")).toInteger(), kNow.toSecsSinceEpoch());
        QVERIFY(!quiet.contains(QLatin1String("error")));
        const QJsonObject place = quiet.value(QLatin1String("places")).toArray().at(0).toObject();
        QCOMPARE(place.value(QLatin1String("nAlongside")).toInt(), 0);
        QCOMPARE(place.value(QLatin1String("arriving")).toArray().size(), 0);
        QCOMPARE(card(HavenPlaces::defaults(), {}, true, 60).value(QLatin1String("connected")).toBool(), false);
        QCOMPARE(card(HavenPlaces::defaults(), {}, true, 5, QStringLiteral("stream"), QStringLiteral("file")).value(QLatin1String("error")).toString(),
                 QStringLiteral("stream"));
        QCOMPARE(card(HavenPlaces::defaults(), {}, true, 5, std::nullopt, QStringLiteral("file")).value(QLatin1String("error")).toString(),
                 QStringLiteral("file"));
    }

    void eta_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<HavenAIS::Eta>>("eta");
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("sog");
        QTest::addColumn<bool>("port");
        QTest::addColumn<bool>("clock24h");
        QTest::addColumn<std::optional<QString>>("text");

        using Eta = HavenAIS::Eta;
        const QDateTime newYearsEve(QDate(2026, 12, 31), QTime(12, 0), QTimeZone::utc());
        const QDateTime secondJan(QDate(2027, 1, 2), QTime(12, 0), QTimeZone::utc());
        const std::optional<QString> none;
        QTest::newRow("2 Jan seen on 31 Dec: next year") << newYearsEve << std::optional(Eta{1, 2, 10, 0}) << 5.0 << 8.0 << true << true
                                                         << std::optional(QStringLiteral("Sat 11:00"));
        QTest::newRow("30 Dec seen on 2 Jan: last year, gone") << secondJan << std::optional(Eta{12, 30, 10, 0}) << 5.0 << 8.0 << true << true << none;
        QTest::newRow("7 h ago") << kNow << std::optional(Eta{3, 14, 5, 0}) << 5.0 << 8.0 << true << true << none;
        QTest::newRow("5 h ago, today") << kNow << std::optional(Eta{3, 14, 7, 0}) << 5.0 << 8.0 << true << true << std::optional(QStringLiteral("08:00"));
        QTest::newRow("later today, 12 h clock") << kNow << std::optional(Eta{3, 14, 14, 5}) << 5.0 << 8.0 << true << false
                                                 << std::optional(QStringLiteral("3:05 PM"));
        QTest::newRow("tomorrow") << kNow << std::optional(Eta{3, 15, 10, 0}) << 5.0 << 8.0 << true << true << std::optional(QStringLiteral("Sun 11:00"));
        QTest::newRow("hour 24: estimate") << kNow << std::optional(Eta{3, 15, 24, 0}) << 10.0 << 10.0 << true << true
                                           << std::optional(QStringLiteral("~43 min"));
        QTest::newRow("no such day: none") << kNow << std::optional(Eta{2, 30, 10, 0}) << 10.0 << 10.0 << true << true << none;
        QTest::newRow("terminal ignores the eta") << kNow << std::optional(Eta{3, 15, 10, 0}) << 10.0 << 10.0 << false << true
                                                  << std::optional(QStringLiteral("~43 min"));
        QTest::newRow("100 km at 5 kn") << kNow << std::optional<Eta>() << 100.0 << 5.0 << false << true << std::optional(QStringLiteral("~14 h 21"));
        QTest::newRow("0.1 km at 20 kn") << kNow << std::optional<Eta>() << 0.1 << 20.0 << false << true << std::optional(QStringLiteral("~1 min"));
        QTest::newRow("60 min") << kNow << std::optional<Eta>() << 8.3563 << 6.0 << false << true << std::optional(QStringLiteral("~1 h 00"));
        QTest::newRow("0.5 kn") << kNow << std::optional<Eta>() << 10.0 << 0.5 << false << true << none;
        QTest::newRow("102.3 kn: not available") << kNow << std::optional<Eta>() << 10.0 << 102.3 << false << true << none;
        QTest::newRow("102.2 kn") << kNow << std::optional<Eta>() << 10.0 << 102.2 << false << true << none;
        QTest::newRow("far beyond any integer") << kNow << std::optional<Eta>() << 1e300 << 1.0 << false << true << none;
    }
    void eta()
    {
        QFETCH(QDateTime, now);
        QFETCH(std::optional<HavenAIS::Eta>, eta);
        QFETCH(double, km);
        QFETCH(double, sog);
        QFETCH(bool, port);
        QFETCH(bool, clock24h);
        QFETCH(std::optional<QString>, text);
        HavenShip s = ship(0, 0, sog);
        s.eta = eta;
        QCOMPARE(HavenCard::etaText(s, km, port, clock24h, now, kAmsterdam, QLocale::c()), text);
    }

    void geo()
    {
        QCOMPARE(Geo::box(52.0, 5.0, 1), (QList<double>{51.991, 52.009, 4.9854, 5.0146}));
        QCOMPARE(Geo::box(52.0, 5.0, 8), (QList<double>{51.9281, 52.0719, 4.8833, 5.1167}));
        QCOMPARE(Geo::box(52.0, 5.0, 40), (QList<double>{51.6407, 52.3593, 4.4164, 5.5836}));
        QCOMPARE(Geo::box(0, 0, 1), (QList<double>{-0.009, 0.009, -0.009, 0.009}));
        QCOMPARE(std::round(Geo::halfSizeKm(Geo::box(52.0, 5.0, 8), 52.0) * 10000) / 10000, 8.0039);
        QCOMPARE(std::round(Geo::halfSizeKm({51.84, 52.05, 3.9, 4.6}, 51.945) * 100) / 100, 24.02);
        QCOMPARE(std::round(Geo::reachKm({51.8, 52.2, 3.3, 3.9}, 51.945, 4.25) * 100) / 100, 65.19);
        QCOMPARE(Geo::halfSizeKm({}, 52), 1.0);
        QCOMPARE(Geo::reachKm({1, 2, 3}, 52, 4), 20.0);
        const QList<double> centred = Geo::box(40, 10, 12);
        QCOMPARE(std::round(Geo::reachKm(centred, 40, 10) * 1000), std::round(Geo::halfSizeKm(centred, 40) * 1000));
    }
};

QUILLMOR_TEST(HavenCardTest)
#include "HavenCardTest.moc"
