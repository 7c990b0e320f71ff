#include "DataRoadBench.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The feed of a page that only a test adds: a fixed page and line.
class KiteFeed : public Feed
{
public:
    explicit KiteFeed(const FeedContext &context) : Feed(context.pageId) {}
    void start() override { ++starts; }
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override { return {{QStringLiteral("wind"), 5}}; }
    std::optional<HomeLine> homeLine() const override { return HomeLine{QStringLiteral("5 kn"), QStringLiteral("live"), 2, {}}; }
    int starts = 0;
};

} // namespace

class CataloguePageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A page added to the catalogue alone is served, on the home glance and in the order.
    void aPageOfItsOwn()
    {
        PageInfo kite;
        kite.id = QStringLiteral("kite");
        kite.title = QStringLiteral("Kite");
        kite.apk = QStringLiteral("QuillmorKite");
        kite.served = true;
        kite.homeCounts = true;
        kite.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<KiteFeed>(context)); };
        kite.parseAction = [](const QStringList &pieces) -> PageInfo::ParsedAction { return PageInfo::Action{pieces}; };
        PageCatalogue::ScopedPage added(kite);

        DataRoadBench bench;
        bench.hub->startBarDataServer();
        QCOMPARE(static_cast<KiteFeed *>(bench.hub->feed(QStringLiteral("kite")))->starts, 1);
        const QByteArray data = RoadWire::get(bench.port(), "/kite/data.json");
        QCOMPARE(Wire::statusLine(data), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(QJsonDocument::fromJson(Wire::body(data)).object(), (QJsonObject{{QStringLiteral("wind"), 5}}));
        QCOMPARE(bench.hub->lastHit().keys(), QStringList{QStringLiteral("kite")});

        const QJsonObject glance = QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/home/glance.json"))).object();
        QCOMPARE(glance[QStringLiteral("apps")][QStringLiteral("kite")].toObject(),
                 (QJsonObject{{QStringLiteral("line"), QStringLiteral("5 kn")}, {QStringLiteral("tone"), QStringLiteral("live")},
                              {QStringLiteral("badge"), 2}}));
        QCOMPARE(glance[QStringLiteral("order")].toArray().last().toString(), QStringLiteral("nl.tavelmoor.quillmor.kite"));
        QVERIFY(BarPages::configReceivers().contains(QStringLiteral("nl.tavelmoor.quillmor.kite")));

        // Its actions reach its feed, which has none: no false "ok".
        const QByteArray posted = RoadWire::get(bench.port(), "/kite/launch", "POST", {"X-Quillmor: action"});
        QCOMPARE(Wire::statusLine(posted), QByteArray("HTTP/1.1 404 Not Found"));
    }
};

QUILLMOR_TEST(CataloguePageTest)
#include "CataloguePageTest.moc"
