#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/traffic/TrafficFeed.h"
#include "support/FakeNetTools.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One ss line from this computer to `remote`, owned by `pid` (none: ownerless).
QByteArray trafficSsLine(const QByteArray &remote, int localPort, quint64 in, quint64 out, int pid = 0)
{
    const QByteArray owner = pid ? " users:((\"p\",pid=" + QByteArray::number(pid) + ",fd=3))" : QByteArray();
    return "0 0 192.168.1.20:" + QByteArray::number(localPort) + " " + remote + owner + " cubic bytes_acked:" + QByteArray::number(out)
           + " bytes_received:" + QByteArray::number(in) + "\n";
}

// A Traffic feed over a fake ss, a fake /proc, set rates and set host names; each step moves
// the wall clock by `stepSeconds`.
struct TrafficHarness {
    FakeNetTools tools;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    QList<NetworkStats::Sample> rates;
    qint64 stepSeconds = 5;
    QHash<QString, QString> hostNames;
    QStringList looked;
    bool wanted = true;
    QList<QJsonObject> cards; // the card at every change
    std::unique_ptr<TrafficFeed> feed;

    TrafficHarness()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
    }

    TrafficFeed &start()
    {
        FeedContext context;
        context.pageId = QStringLiteral("traffic");
        context.settings = [this] { return settings.get(); };
        context.quickWanted = [this] { return wanted; };
        TrafficFeed::Seams seams;
        seams.ss = tools.path(QStringLiteral("ss"));
        seams.proc = tools.proc();
        seams.sample = [this] {
            clock->advance(stepSeconds);
            return rates.isEmpty() ? NetworkStats::Sample{} : rates.size() == 1 ? rates.first() : rates.takeFirst();
        };
        seams.serviceName = [](qint64, const QString &) { return std::optional<QString>(); };
        seams.reverse = [this](QString address) -> QCoro::Task<std::optional<QString>> {
            looked.append(address);
            const QString name = hostNames.value(address);
            co_return name.isEmpty() ? std::nullopt : std::optional(name);
        };
        feed = std::make_unique<TrafficFeed>(context, seams);
        QObject::connect(feed.get(), &Feed::changed, feed.get(), [this] { cards.append(feed->snapshot()); });
        feed->start();
        return *feed;
    }
};

QList<std::pair<QString, qint64>> trafficRows(const QJsonObject &card, const char *list)
{
    QList<std::pair<QString, qint64>> rows;
    for (const QJsonValue &row : card.value(QLatin1String(list)).toArray())
        rows.append({row.toObject().value("name").toString(), row.toObject().value("in").toInteger() + row.toObject().value("out").toInteger()});
    return rows;
}

} // namespace

// The Traffic feed's steps against a fake ss, time scaled and the wall clock moved by hand.
class TrafficFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.02); }
    void cleanup() { m_scale.reset(); }

    // Warming, then a rate after two steps, then the lists after the second ss run; loopback
    // peers never count, a counter that went down counts whole.
    void collecting()
    {
        TrafficHarness h;
        h.tools.process(812, QStringLiteral("firefox-esr"), QStringLiteral("/usr/lib/firefox-esr/firefox-esr"));
        h.tools.process(901, QStringLiteral("syncthing"));
        h.tools.sequence(QStringLiteral("ss"),
                         {trafficSsLine("198.51.100.7:443", 50000, 1000, 100, 812) + trafficSsLine("127.0.0.1:7432", 50001, 10, 10, 812)
                              + trafficSsLine("192.168.1.9:22000", 50002, 5000, 5000, 901) + trafficSsLine("203.0.113.5:443", 50003, 0, 0),
                          trafficSsLine("198.51.100.7:443", 50000, 4000, 300, 812) + trafficSsLine("127.0.0.1:7432", 50001, 999, 999, 812)
                              + trafficSsLine("192.168.1.9:22000", 50002, 300, 5000, 901) + trafficSsLine("203.0.113.5:443", 50003, 50, 50)});
        h.rates = {{10, 1}, {10, 1}, {30, 3}};
        h.hostNames = {{QStringLiteral("198.51.100.7"), QStringLiteral("edge.cdn.example.com")}};
        h.start();
        QTRY_VERIFY_WITH_TIMEOUT(!trafficRows(h.feed->snapshot(), "hosts").isEmpty() && h.looked.size() == 3, 10000);
        QTRY_COMPARE(trafficRows(h.feed->snapshot(), "hosts").first().first, QStringLiteral("example.com"));
        h.feed->stop();

        const QJsonObject first = h.cards.first();
        QCOMPARE(first.value("warming").toBool(), true);
        QCOMPARE(first.value("window").toInteger(), 10);
        QVERIFY(!first.contains("rate"));
        const QJsonObject second = h.cards.at(1);
        QCOMPARE(second.value("rate").toObject().value("down").toDouble(), 10.0);
        QCOMPARE(second.value("chart").toObject().value("down").toArray().size(), 1);
        QVERIFY(trafficRows(second, "hosts").isEmpty());

        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(trafficRows(card, "hosts"), (QList<std::pair<QString, qint64>>{{"example.com", 3200}, {"192.168.1.9", 300}, {"203.0.113.5", 100}}));
        QCOMPARE(card.value("hosts").toArray().at(1).toObject().value("local").toBool(), true);
        QCOMPARE(trafficRows(card, "programs"), (QList<std::pair<QString, qint64>>{{"firefox-esr", 3200}, {"syncthing", 300}, {"Linux", 100}}));
        QCOMPARE(trafficRows(card, "services"), (QList<std::pair<QString, qint64>>{{"https", 3300}, {"22000", 300}}));
        // Rates of 10 and then 30 five seconds apart: the first adds nothing, each later one 30·5.
        const qsizetype points = card.value("chart").toObject().value("down").toArray().size();
        QCOMPARE(card.value("total").toObject().value("in").toInteger(), 150 * (points - 1));
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("↓ 30 B/s  ↑ 3 B/s"));
        QCOMPARE(h.feed->homeLine()->tone, std::optional<QString>(QString()));
    }

    // A one-minute window keeps what is under a minute old; a window below 1 trims as 1 and is
    // echoed as set.
    void window()
    {
        TrafficHarness h;
        h.settings->setTrafficWindow(1);
        h.stepSeconds = 35;
        h.tools.sequence(QStringLiteral("ss"), {QByteArray()});
        h.rates = {{500000, 500000}, {500000, 500001}};
        h.start();
        QTRY_VERIFY_WITH_TIMEOUT(h.cards.size() >= 6, 10000);
        h.feed->stop();
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("window").toInteger(), 1);
        QCOMPARE(card.value("chart").toObject().value("down").toArray().size(), 2);
        QCOMPARE(h.feed->homeLine()->tone, std::optional<QString>("live"));
    }

    // A hung ss is stopped; the card says so and the next good run measures from the last one.
    void hungSs()
    {
        ScopedWorkScale quick(0.05); // ss's 8 s are 0.4 s
        TrafficHarness h;
        h.tools.hang(QStringLiteral("ss"), QStringLiteral("*"));
        h.start();
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->lastError(), OptionalText("ss did not answer."), 10000);
        QCOMPARE(h.feed->snapshot().value("error").toString(), QStringLiteral("ss did not answer."));
        h.tools.clearRules(QStringLiteral("ss"));
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->lastError(), std::nullopt, 10000);
    }

    // At most eight rows a list and twelve lookups a run; an unwanted page forgets its samples.
    void capsAndReset()
    {
        TrafficHarness h;
        QByteArray before;
        QByteArray after;
        for (int i = 1; i <= 20; ++i) {
            const QByteArray peer = "198.51.100." + QByteArray::number(i) + ":" + QByteArray::number(1000 + i);
            before += trafficSsLine(peer, 40000 + i, 0, 0, 0);
            after += trafficSsLine(peer, 40000 + i, quint64(i) * 10, 0, 0);
        }
        h.tools.sequence(QStringLiteral("ss"), {before, after});
        h.start();
        QTRY_VERIFY_WITH_TIMEOUT(!trafficRows(h.feed->snapshot(), "hosts").isEmpty(), 10000);
        QTRY_COMPARE(h.looked.size(), 12);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(trafficRows(card, "hosts").size(), 8);
        QCOMPARE(trafficRows(card, "hosts").first(), (std::pair<QString, qint64>{"198.51.100.20", 200}));
        QCOMPARE(trafficRows(card, "services").size(), 8);

        h.wanted = false;
        h.feed->wake()->signal();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->snapshot().value("warming").toBool(), 10000);
        QCOMPARE(h.feed->homeLine(), std::nullopt);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(TrafficFeedTest)
#include "TrafficFeedTest.moc"
