#include "feeds/tide/TideStations.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
// One JSON value of a few kinds, small and nested, from `random`.
QJsonValue anyValue(QRandomGenerator &random, int depth = 0)
{
    switch (random.bounded(depth > 2 ? 5 : 7)) {
    case 0:
        return QJsonValue();
    case 1:
        return random.bounded(2) == 1;
    case 2:
        return double(random.bounded(20000)) / 2 - 5000;
    case 3:
        return QStringLiteral("WATHTE");
    case 4:
        return QStringLiteral("2026-03-14T10:00:00.0Z");
    case 5: {
        QJsonArray list;
        for (int i = int(random.bounded(3)); i > 0; --i)
            list.append(anyValue(random, depth + 1));
        return list;
    }
    default: {
        static const QStringList keys{"Code", "Naam", "Locatie_MessageID", "AquoMetadata_MessageID", "AquoMetaData_MessageID", "Grootheid",
                                      "Hoedanigheid", "Compartiment", "ProcesType", "Groepering", "Locatie", "MetingenLijst", "Tijdstip",
                                      "Meetwaarde", "Waarde_Numeriek"};
        QJsonObject object;
        for (int i = int(random.bounded(4)); i > 0; --i)
            object.insert(keys.at(int(random.bounded(keys.size()))), anyValue(random, depth + 1));
        return object;
    }
    }
}

QJsonObject answer(QRandomGenerator &random, const QStringList &lists)
{
    QJsonObject object;
    for (const QString &key : lists) {
        QJsonArray list;
        for (int i = int(random.bounded(6)); i > 0; --i)
            list.append(anyValue(random, 1));
        object.insert(key, random.bounded(8) ? QJsonValue(list) : anyValue(random));
    }
    return object;
}
} // namespace

// Seeded random answers through the catalogue's evaluation, and random bytes through the
// file and cache readers: never a crash, and every entry that comes out is whole.
class TideFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void evaluation()
    {
        QRandomGenerator random(117);
        const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
        for (int round = 0; round < 500; ++round) {
            const QList<TideStations::Entry> found =
                TideStations::gauges(answer(random, {"AquoMetadataLijst", "AquoMetadataLocatieLijst", "LocatieLijst"}));
            for (const TideStations::Entry &entry : found)
                QVERIFY(!entry.code.isEmpty() && !entry.name.isEmpty());
            QList<TideStations::Entry> offered = found;
            offered.append({"lobith", "Lobith", false, std::nullopt, std::nullopt});
            QJsonObject levels = answer(random, {"WaarnemingenLijst"});
            for (const TideStations::Entry &entry : TideStations::measured(offered, levels, now)) {
                QVERIFY(entry.at && entry.level && qAbs(*entry.level) <= 5000);
                QVERIFY(*entry.at > now.addSecs(-172800));
            }
        }
    }

    void readers()
    {
        QRandomGenerator random(118);
        QTemporaryDir folder;
        const QByteArray file(R"({"stations":[{"code":"lobith","name":"Lobith","tide":false}]})");
        const QByteArray cache(R"({"at":795000000.5,"entries":[{"code":"a","name":"A","tide":true,"level":-3,"at":795000000}]})");
        for (int round = 0; round < 500; ++round) {
            QByteArray bytes = round % 2 ? file : cache;
            for (int i = int(random.bounded(4)); i >= 0; --i)
                bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
            Fixture::write(folder.path(), "tide.json", bytes);
            const QList<TideStation> stations = TideStations::load(folder.filePath("tide.json"));
            QVERIFY(!stations.isEmpty() && stations.size() <= TideStations::maxStations);
            if (const std::optional<TideStations::Cache> read = TideStations::readCache(bytes))
                QCOMPARE(TideStations::readCache(TideStations::writeCache(*read)), read);
        }
    }
};

QUILLMOR_TEST(TideFuzzTest)
#include "TideFuzzTest.moc"
