#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/traffic/TrafficFeed.h"
#include "platform/ToolRunner.h"
#include "support/FakeNetTools.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One ss line from this computer to `remote`, owned by `pid` (none: ownerless) named `name`.
QByteArray trafficSsLine(const QByteArray &remote, int localPort, quint64 in, quint64 out, int pid = 0, const QByteArray &name = "p")
{
    const QByteArray owner = pid ? " users:((\"" + name + "\",pid=" + QByteArray::number(pid) + ",fd=3))" : QByteArray();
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

    ~TrafficHarness()
    {
        // A sample under way ends with its tool, after the feed: the program lives on to
        // see it end, a test must wait for it.
        feed.reset();
        if (!QTest::qWaitFor([] { return ToolRunner::runsUnderWay() == 0; }, 30000))
            qWarning("a tool run did not end");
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

// Fills the feed's name caches as a long session would.
struct TrafficFeedTestAccess {
    static void fill(TrafficFeed &feed, const QHash<QString, QString> &names, const QHash<qint64, QString> &appNames)
    {
        feed.m_names = names;
        feed.m_appNames = appNames;
    }
};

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

    // A long session's caches: host names are emptied only once they hold more than 3000,
    // program names once more than 2000; each is emptied before the new entries go in, so a
    // name cached before is looked up again afterwards.
    void nameCachesEmptyPastTheirCaps()
    {
        TrafficHarness h;
        const QByteArray one = "198.51.100.1:443";
        const QByteArray two = "198.51.100.2:443";
        const QByteArray three = "198.51.100.3:443";
        // No /proc entries: each run's name for pid 812 is the one its ss line prints.
        h.tools.sequence(QStringLiteral("ss"),
                         {trafficSsLine(one, 50001, 0, 0, 812, "alpha") + trafficSsLine(two, 50002, 0, 0, 812, "alpha"),
                          trafficSsLine(one, 50001, 100, 0, 812, "alpha") + trafficSsLine(two, 50002, 100, 0, 812, "alpha"),
                          trafficSsLine(one, 50001, 200, 0, 812, "beta") + trafficSsLine(two, 50002, 200, 0, 812, "beta"),
                          // 812 moves nothing here, so only the new host and pid are looked up.
                          trafficSsLine(one, 50001, 200, 0, 812, "beta") + trafficSsLine(two, 50002, 200, 0, 812, "beta")
                              + trafficSsLine(three, 50003, 100, 0, 901, "other"),
                          trafficSsLine(one, 50001, 300, 0, 812, "gamma") + trafficSsLine(two, 50002, 300, 0, 812, "gamma")
                              + trafficSsLine(three, 50003, 200, 0, 901, "other")});
        QHash<QString, QString> names{{QStringLiteral("198.51.100.1"), QStringLiteral("cached.example")}};
        for (int i = 0; names.size() < TrafficFeed::maxNames; ++i)
            names.insert(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), QStringLiteral("x.example"));
        QHash<qint64, QString> appNames;
        for (qint64 pid = 100000; appNames.size() < TrafficFeed::maxAppNames; ++pid)
            appNames.insert(pid, QStringLiteral("x"));
        h.start();
        TrafficFeedTestAccess::fill(*h.feed, names, appNames); // the first run reads no names
        QTRY_VERIFY_WITH_TIMEOUT(h.tools.sequenceRuns(QStringLiteral("ss")) >= 6, 10000);
        h.feed->stop();

        // Run 2 looks up the one unknown host (3001 names, kept); run 4 empties the cache before
        // adding the third host; run 5 looks up the first two again.
        const auto lookups = [&h](const char *address) { return h.looked.count(QString::fromLatin1(address)); };
        QCOMPARE(lookups("198.51.100.1"), 1);
        QCOMPARE(lookups("198.51.100.2"), 2);
        QCOMPARE(lookups("198.51.100.3"), 1);
        // Run 2 adds pid 812 as "alpha" (2001 names, kept), so run 3 still calls it that; pid 901
        // empties the cache in run 4, and run 5 reads 812's name afresh.
        QMap<QString, qint64> programs;
        for (const auto &[name, bytes] : trafficRows(h.feed->snapshot(), "programs"))
            programs.insert(name, bytes);
        QCOMPARE(programs, (QMap<QString, qint64>{{"alpha", 400}, {"gamma", 200}, {"other", 200}}));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(TrafficFeedTest)
#include "TrafficFeedTest.moc"
