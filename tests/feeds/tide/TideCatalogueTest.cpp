#include "TideTestTypes.h"
#include "feeds/tide/TideStations.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
const QString kMeta = TideStations::cataloguePath;
const QString kLevels = TideStations::measurementsPath;

QJsonObject code(const char *value)
{
    return {{"Code", value}};
}

// A series of the catalogue.
QJsonObject series(int id, const char *process, const char *grouping = "", const char *quantity = "WATHTE")
{
    QJsonObject object{{"AquoMetadata_MessageID", id}, {"Grootheid", code(quantity)}, {"Hoedanigheid", code("NAP")},
                       {"Compartiment", code("OW")}, {"ProcesType", process}};
    if (*grouping)
        object.insert("Groepering", code(grouping));
    return object;
}

QJsonObject link(int seriesId, int place)
{
    return {{"AquoMetaData_MessageID", seriesId}, {"Locatie_MessageID", place}};
}

QJsonObject location(int place, const char *codeText, const char *name)
{
    return {{"Locatie_MessageID", place}, {"Code", codeText}, {"Naam", name}};
}

// Series 1 measured, 2 the tide (GETETBRKD2), 3 a tide grouped otherwise, 4 a measured one
// with a grouping, 5 measured flow.
QJsonObject metadata()
{
    return {{"Succesvol", true},
            {"AquoMetadataLijst", QJsonArray{series(1, "meting"), series(2, "astronomisch", "GETETBRKD2"), series(3, "astronomisch", "OTHER"),
                                             series(4, "meting", "GETETMSL2"), series(5, "meting", "", "Q"), QJsonObject{{"ProcesType", "meting"}}}},
            {"AquoMetadataLocatieLijst", QJsonArray{link(1, 10), link(2, 10), link(1, 20), link(3, 20), link(2, 30), link(4, 40), link(5, 50),
                                                    link(1, 60), link(1, 61), link(2, 61), link(1, 70), QJsonObject{{"Locatie_MessageID", 70}}}},
            {"LocatieLijst", QJsonArray{location(10, "hoekvanholland", "Hoek van Holland"), location(20, "lobith", "Lobith"),
                                        location(30, "tideonly", "Tide only"), location(40, "grouped", "Grouped"), location(50, "flow", "Flow"),
                                        location(61, "dup", "Dup first"), location(60, "dup", "Dup later"), location(70, "noname", ""),
                                        QJsonObject{{"Locatie_MessageID", 10}, {"Code", ""}}}}};
}

QJsonObject measurement(const QString &when, const QJsonValue &value)
{
    return {{"Tijdstip", when}, {"Meetwaarde", QJsonObject{{"Waarde_Numeriek", value}}}};
}

QJsonObject levels(const QJsonArray &lists)
{
    return {{"Succesvol", true}, {"WaarnemingenLijst", lists}};
}

QJsonObject at(const char *codeText, const QJsonArray &measurements)
{
    return {{"Locatie", code(codeText)}, {"MetingenLijst", measurements}};
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The stub, a cache file and the service pointed at both.
struct CatalogueHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    TideStations::Service service{stub.url(QString()), folder.filePath("cache/tide-stations.json")};

    TideStations::Listed run() { return *TestTask::finish(TideStations::catalogue(service)).value; }
    void cache(const QDateTime &when, const QList<TideStations::Entry> &entries)
    {
        Fixture::write(folder.path(), "cache/tide-stations.json", TideStations::writeCache({when, entries}));
    }
};

QStringList names(const QList<TideStations::Entry> &entries)
{
    QStringList list;
    for (const TideStations::Entry &entry : entries)
        list.append(entry.name + (entry.tide ? "~" : "") + (entry.level ? " " + QString::number(*entry.level) : QString()));
    return list;
}
} // namespace

// The gauge catalogue against our own metadata and measurement answers: both requests,
// the series, link and gauge rules, the levels, the failures and the cache.
class TideCatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc())); }
    void cleanup() { m_clock.reset(); }

    void bothRequestsAndTheRules()
    {
        CatalogueHarness h;
        h.stub.route(kMeta, LoopbackHttpStub::json(bytes(metadata())));
        const QString recent = "2026-03-14T11:50:00.000+01:00";
        h.stub.route(kLevels, LoopbackHttpStub::json(bytes(levels(
            {at("hoekvanholland", {measurement(recent, 12.5)}), at("lobith", {measurement(recent, -0.4)}), at("dup", {measurement(recent, 7)}),
             at("noname", {measurement(recent, -35)}), at("unknown", {measurement(recent, 1)})}))));
        const TideStations::Listed listed = h.run();
        QVERIFY(!listed.error);
        // Sorted by name; the tide flag from GETETBRKD2 only; the later duplicate names it and keeps its tide.
        QCOMPARE(names(listed.entries), (QStringList{"Dup later~ 7", "Hoek van Holland~ 13", "Lobith 0", "noname -35"}));

        QCOMPARE(h.stub.requests(kMeta), 1);
        const LoopbackHttpStub::Request &first = h.stub.received().at(0);
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.header("Accept"), QByteArray("application/json"));
        QCOMPARE(first.body, QByteArray(R"({"CatalogusFilter":{"Compartimenten":true,"Groeperingen":true,"Grootheden":true,"Hoedanigheden":true,"ProcesTypes":true}})"));
        QCOMPARE(h.stub.received().at(1).body,
                 QByteArray(R"({"AquoPlusWaarnemingMetadataLijst":[{"AquoMetadata":{"Compartiment":{"Code":"OW"},"Grootheid":{"Code":"WATHTE"},)"
                            R"("Hoedanigheid":{"Code":"NAP"},"ProcesType":"meting"}}],)"
                            R"("LocatieLijst":[{"Code":"dup"},{"Code":"hoekvanholland"},{"Code":"lobith"},{"Code":"noname"}]})"));
        // Cached with the fetch's time, in seconds since 2001.
        const QJsonObject cached = QJsonDocument::fromJson(Fixture::read(h.service.cacheFile)).object();
        QCOMPARE(cached.value("at").toDouble(), double(m_clock->now().toSecsSinceEpoch() - 978307200));
        QCOMPARE(cached.value("entries").toArray().size(), 4);
    }

    void measurements_data()
    {
        QTest::addColumn<QJsonArray>("list"); // of "lobith"
        QTest::addColumn<QString>("result");  // "level at" or "gone"
        QTest::newRow("latest of two, any order") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", 3), measurement("2026-03-14T09:00:00.5Z", 2)}
                                                  << "3 10:00";
        QTest::newRow("a later one of 5000 is skipped")
            << QJsonArray{measurement("2026-03-14T09:00:00.0Z", 2), measurement("2026-03-14T10:00:00.0Z", 5000)} << "2 09:00";
        QTest::newRow("-5000 is skipped too") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", -5000)} << "gone";
        QTest::newRow("4999.4 counts") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", 4999.4)} << "4999 10:00";
        QTest::newRow("-12.5 rounds away") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", -12.5)} << "-13 10:00";
        QTest::newRow("49 hours old") << QJsonArray{measurement("2026-03-12T11:00:00.0Z", 1)} << "gone";
        QTest::newRow("48 hours exactly") << QJsonArray{measurement("2026-03-12T12:00:00.000Z", 1)} << "gone";
        QTest::newRow("no fraction") << QJsonArray{measurement("2026-03-14T10:00:00Z", 1)} << "gone";
        QTest::newRow("value as text") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", "7")} << "gone";
        QTest::newRow("no zone") << QJsonArray{measurement("2026-03-14T10:00:00.0", 7)} << "gone";
        QTest::newRow("equal time keeps the first") << QJsonArray{measurement("2026-03-14T10:00:00.0Z", 1), measurement("2026-03-14T10:00:00.0Z", 2)}
                                                    << "1 10:00";
    }
    void measurements()
    {
        QFETCH(QJsonArray, list);
        QFETCH(QString, result);
        const QList<TideStations::Entry> found{{"lobith", "Lobith", false, std::nullopt, std::nullopt}};
        const QList<TideStations::Entry> got = TideStations::measured(found, levels({at("lobith", list)}), m_clock->now());
        QCOMPARE(got.isEmpty() ? QStringLiteral("gone") : QString::number(*got.first().level) + " " + got.first().at->toUTC().toString("HH:mm"),
                 result);
    }

    void namesSortAsPeopleRead()
    {
        // The C locale compares code points; people's locales compare numbers by value.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        const QString when = "2026-03-14T10:00:00.0Z";
        QList<TideStations::Entry> found;
        QJsonArray lists;
        const QStringList order{"gauge 10", "Gauge 9", "amsterdam", "Zierikzee", "Beta"};
        for (const QString &name : order) {
            const QString codeText = name.toLower().remove(' ');
            found.append({codeText, name, false, std::nullopt, std::nullopt});
            lists.append(QJsonObject{{"Locatie", QJsonObject{{"Code", codeText}}}, {"MetingenLijst", QJsonArray{measurement(when, 1)}}});
        }
        const QList<TideStations::Entry> got = TideStations::measured(found, levels(lists), m_clock->now());
        QStringList sorted;
        for (const TideStations::Entry &entry : got)
            sorted.append(entry.name);
        QCOMPARE(sorted, (QStringList{"amsterdam", "Beta", "Gauge 9", "gauge 10", "Zierikzee"}));
    }

    void failures_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("meta");
        QTest::addColumn<LoopbackHttpStub::Answer>("levels");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("secondRequests");
        using Stub = LoopbackHttpStub;
        const Stub::Answer goodMeta = Stub::json(bytes(metadata()));
        QTest::newRow("500 on the first") << Stub::json("{}", 500) << Stub::json(bytes(levels({}))) << "Rijkswaterstaat answered HTTP 500" << 0;
        QTest::newRow("not Succesvol") << Stub::json(R"({"Succesvol":false})") << Stub::json(bytes(levels({}))) << "Rijkswaterstaat answered HTTP 200" << 0;
        QTest::newRow("Succesvol as text") << Stub::json(R"({"Succesvol":"true"})") << Stub::json(bytes(levels({}))) << "Rijkswaterstaat answered HTTP 200" << 0;
        QTest::newRow("HTML") << Stub::Answer{200, "text/html", "<html>maintenance</html>"} << Stub::json(bytes(levels({}))) << "illegal value" << 0;
        QTest::newRow("cut off mid-answer") << Stub::Answer{200, "application/json", bytes(metadata()), false, {}, false, 0, 5, 40}
                                            << Stub::json(bytes(levels({}))) << "*" << 0;
        QTest::newRow("404 on the second") << goodMeta << Stub::json("{}", 404) << "Rijkswaterstaat answered HTTP 404" << 1;
    }
    void failures()
    {
        QFETCH(LoopbackHttpStub::Answer, meta);
        QFETCH(LoopbackHttpStub::Answer, levels);
        QFETCH(QString, error);
        QFETCH(int, secondRequests);
        CatalogueHarness h;
        h.stub.route(kMeta, meta);
        h.stub.route(kLevels, levels);
        const TideStations::Listed listed = h.run();
        QVERIFY(listed.error);
        if (error != "*")
            QCOMPARE(*listed.error, error);
        QVERIFY(listed.entries.isEmpty());
        QCOMPARE(h.stub.requests(kLevels), secondRequests);
        QVERIFY(!QFile::exists(h.service.cacheFile));
    }

    void emptyCatalogueStillAsksForLevels()
    {
        CatalogueHarness h;
        h.stub.route(kMeta, LoopbackHttpStub::json(R"({"Succesvol":true,"LocatieLijst":[]})"));
        h.stub.route(kLevels, LoopbackHttpStub::json(bytes(levels({}))));
        const TideStations::Listed listed = h.run();
        QVERIFY(!listed.error && listed.entries.isEmpty());
        QVERIFY(h.stub.received().at(1).body.startsWith("{\"AquoPlusWaarnemingMetadataLijst\":[{"));
        QVERIFY(h.stub.received().at(1).body.contains("\"LocatieLijst\":[]"));
        // An empty list is cached, and the next call asks again.
        h.run();
        QCOMPARE(h.stub.requests(kMeta), 2);
    }

    void cache_data()
    {
        QTest::addColumn<int>("age"); // seconds; negative: stamped ahead
        QTest::addColumn<bool>("entries");
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("first"); // the first entry's name, or "error"
        QTest::newRow("an hour old: used") << 3600 << true << true << 0 << "Cached";
        QTest::newRow("a day old: fetched") << 86400 << true << true << 1 << "Fresh";
        QTest::newRow("just under a day: used") << 86399 << true << true << 0 << "Cached";
        QTest::newRow("fresh but empty: fetched") << 60 << false << true << 1 << "Fresh";
        QTest::newRow("three days old, service down: used") << 3 * 86400 << true << false << 1 << "Cached";
        QTest::newRow("no entries, service down: the error") << 60 << false << false << 1 << "error";
        QTest::newRow("stamped an hour ahead: used") << -3600 << true << true << 0 << "Cached";
        QTest::newRow("stamped further ahead: stale") << -3601 << true << true << 1 << "Fresh";
        QTest::newRow("stamped ahead, service down: used") << -86400 << true << false << 1 << "Cached";
    }
    void cache()
    {
        QFETCH(int, age);
        QFETCH(bool, entries);
        QFETCH(bool, serviceUp);
        QFETCH(int, requests);
        QFETCH(QString, first);
        CatalogueHarness h;
        const TideStations::Entry cached{"cached", "Cached", true, 4, m_clock->now().addSecs(-age - 60)};
        h.cache(m_clock->now().addSecs(-age), entries ? QList<TideStations::Entry>{cached} : QList<TideStations::Entry>{});
        h.stub.route(kMeta, serviceUp ? LoopbackHttpStub::json(bytes(metadata())) : LoopbackHttpStub::json("{}", 503));
        h.stub.route(kLevels, LoopbackHttpStub::json(bytes(levels({at("lobith", {measurement("2026-03-14T11:00:00.0Z", 1)})}))));
        const TideStations::Listed listed = h.run();
        QCOMPARE(h.stub.requests(kMeta), requests);
        if (first == "error") {
            QCOMPARE(listed.error, QStringLiteral("Rijkswaterstaat answered HTTP 503"));
            return;
        }
        QVERIFY(!listed.error);
        QCOMPARE(listed.entries.first().name == "Cached" ? QStringLiteral("Cached") : QStringLiteral("Fresh"), first);
        if (first == "Cached")
            QCOMPARE(listed.entries.first(), cached);
    }

    void unreachableWithoutCache()
    {
        TideStations::Service service{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())), QString()};
        QTemporaryDir folder;
        service.cacheFile = folder.filePath("none.json");
        const TideStations::Listed listed = *TestTask::finish(TideStations::catalogue(service)).value;
        QVERIFY(listed.error && !listed.error->isEmpty());
    }

    void cacheReading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        QTest::newRow("good") << QByteArray(R"({"at":795000000.5,"entries":[{"code":"a","name":"A","tide":true,"level":-3,"at":795000000}]})") << true;
        QTest::newRow("optional parts absent") << QByteArray(R"({"at":1,"entries":[{"code":"a","name":"A","tide":false}]})") << true;
        QTest::newRow("no at") << QByteArray(R"({"entries":[]})") << false;
        QTest::newRow("fractional level") << QByteArray(R"({"at":1,"entries":[{"code":"a","name":"A","tide":false,"level":1.5}]})") << false;
        QTest::newRow("tide missing") << QByteArray(R"({"at":1,"entries":[{"code":"a","name":"A"}]})") << false;
        QTest::newRow("date past any calendar") << QByteArray(R"({"at":1e300,"entries":[]})") << false;
        QTest::newRow("not JSON") << QByteArray("{at") << false;
    }
    void cacheReading()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        const std::optional<TideStations::Cache> cache = TideStations::readCache(file);
        QCOMPARE(cache.has_value(), read);
        if (cache)
            QCOMPARE(TideStations::readCache(TideStations::writeCache(*cache)), cache);
    }

private:
    std::unique_ptr<FakeClock> m_clock;
};

QUILLMOR_TEST(TideCatalogueTest)
#include "TideCatalogueTest.moc"
