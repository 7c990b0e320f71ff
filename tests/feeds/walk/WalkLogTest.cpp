#include "feeds/walk/WalkFeed.h"
#include "hub/BarPages.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WarningCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {
// 2026-03-14 09:26:53.589 UTC, the fake clock's start.
constexpr double kNow = 1773480413.589;

QByteArray walkAt(double start, double end)
{
    return QByteArray(R"({"start":)") + QByteArray::number(start, 'f', 3) + R"(,"end":)" + QByteArray::number(end, 'f', 3) + "}";
}

std::unique_ptr<WalkFeed> feedIn(const QString &folder)
{
    FeedContext context;
    context.pageId = QStringLiteral("walk");
    return std::make_unique<WalkFeed>(context, WalkFeed::Seams{.folder = folder, .authorization = [] { return CalAuth::denied; }});
}

// The answer to "/walk/<verb>" as the hub's route checks and runs it: its status and body.
QString through(WalkFeed &feed, const QString &verb)
{
    const PageInfo::ParsedAction parsed = BarPages::parseAction(QStringLiteral("/walk/") + verb);
    if (const auto *refused = std::get_if<MonitorServer::Response>(&parsed))
        return refused->status + QLatin1Char(' ') + QString::fromUtf8(refused->body);
    const std::optional<MonitorServer::Response> answer = feed.act(std::get<PageInfo::Action>(parsed));
    return answer ? answer->status + QLatin1Char(' ') + QString::fromUtf8(answer->body) : QStringLiteral("none");
}

QList<double> ends(const WalkLog &log)
{
    QList<double> list;
    for (const WalkLog::Walk &walk : log.walks)
        list.append(double(walk.end.toMSecsSinceEpoch()) / 1000.0);
    return list;
}
} // namespace

// The walk log: what "walks.json" gives and what is written back, and the walk actions as
// the bar's route runs them.
class WalkLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<double>>("ends"); // as loaded
        QTest::addColumn<bool>("walking");
        QTest::addColumn<QList<double>>("endsAfterSave");
        const double day = 86400;
        QTest::newRow("out of order: kept, ordered at the first save")
            << "{\"walks\":[" + walkAt(kNow - 3 * 3600, kNow - 2 * 3600) + "," + walkAt(kNow - 6 * 3600, kNow - 5 * 3600) + "]}"
            << QList<double>{kNow - 2 * 3600, kNow - 5 * 3600} << false << QList<double>{kNow - 5 * 3600, kNow - 2 * 3600};
        QTest::newRow("older than 60 days: kept until the first save")
            << "{\"walks\":[" + walkAt(kNow - 61 * day, kNow - 60 * day) + "," + walkAt(kNow - day, kNow - day + 1800) + "]}"
            << QList<double>{kNow - 60 * day, kNow - day + 1800} << false << QList<double>{kNow - day + 1800};
        QTest::newRow("walking and extra keys") << "{\"walks\":[],\"walking\":" + QByteArray::number(kNow - 60, 'f', 3) + ",\"x\":1}"
                                                << QList<double>{} << true << QList<double>{};
        QTest::newRow("walking null") << QByteArray(R"({"walks":[],"walking":null})") << QList<double>{} << false << QList<double>{};
        QTest::newRow("walking without walks: rejected whole") << QByteArray(R"({"walking":1773480000})") << QList<double>{} << false
                                                               << QList<double>{};
        QTest::newRow("1e300: rejected") << QByteArray(R"({"walks":[{"start":1,"end":1e300}]})") << QList<double>{} << false << QList<double>{};
        QTest::newRow("walking 1e300: rejected") << QByteArray(R"({"walks":[],"walking":-1e300})") << QList<double>{} << false << QList<double>{};
        QTest::newRow("a walk without end") << QByteArray(R"({"walks":[{"start":1}]})") << QList<double>{} << false << QList<double>{};
        QTest::newRow("a time as text") << QByteArray(R"({"walks":[{"start":"1","end":2}]})") << QList<double>{} << false << QList<double>{};
        QTest::newRow("not JSON") << QByteArray("{walks") << QList<double>{} << false << QList<double>{};
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<double>, ends);
        QFETCH(bool, walking);
        QFETCH(QList<double>, endsAfterSave);
        FakeClock clock;
        QTemporaryDir folder;
        Fixture::write(folder.path(), QStringLiteral("walks.json"), file);
        const auto feed = feedIn(folder.path());
        QCOMPARE(::ends(feed->log()), ends);
        QCOMPARE(feed->log().walking.has_value(), walking);
        // A remove of nothing still saves: pruned, ordered, written.
        feed->remove({});
        QCOMPARE(::ends(feed->log()), endsAfterSave);
        QCOMPARE(Fixture::mode(feed->logPath()), 0600);
        const std::optional<WalkLog> written = WalkLog::decode(Fixture::read(feed->logPath()));
        QVERIFY(written);
        QCOMPARE(*written, feed->log());
    }

    void timesKeepTheirFraction()
    {
        WalkLog log;
        log.walks.append({QDateTime::fromMSecsSinceEpoch(1773480413589, QTimeZone::utc()), QDateTime::fromMSecsSinceEpoch(1773482213001, QTimeZone::utc())});
        log.walking = QDateTime::fromMSecsSinceEpoch(-1, QTimeZone::utc());
        QCOMPARE(WalkLog::decode(log.encode()), log);
        QVERIFY(!log.encode().contains('\n'));
    }

    void rejectedFileIsSetAsideOnce()
    {
        FakeClock clock;
        QTemporaryDir folder;
        const QByteArray broken(R"({"walking":1773480000})");
        Fixture::write(folder.path(), QStringLiteral("walks.json"), broken);
        const auto feed = feedIn(folder.path());
        WarningCapture warnings;
        feed->startWalk();
        feed->undo();
        const QStringList copies = QDir(folder.path()).entryList({QStringLiteral("walks.json.unreadable-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        const QString copy = folder.path() + QLatin1Char('/') + copies.first();
        QCOMPARE(Fixture::read(copy), broken);
        // Told once, with both names, although two saves followed.
        QCOMPARE(warnings.lines(), QStringList{feed->logPath() + QStringLiteral(" could not be read; a copy of it was kept as ") + copy});
        QCOMPARE(WalkLog::decode(Fixture::read(feed->logPath())), WalkLog{});
    }

    void missingFolderKeepsTheLogInMemory()
    {
        FakeClock clock;
        QTemporaryDir folder;
        const auto feed = feedIn(folder.path() + QStringLiteral("/gone"));
        WarningCapture warnings;
        feed->startWalk();
        clock.advance(600);
        feed->finish(clock.now());
        QCOMPARE(feed->log().walks.size(), 1);
        QCOMPARE(warnings.lines(), QStringList(2, QStringLiteral("Quillmor: walks.json could not be saved")));
        QVERIFY(!QFile::exists(feed->logPath()));
    }

    void actions_data()
    {
        QTest::addColumn<QStringList>("steps"); // verbs, or "+<seconds>" to move the clock
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("walks");
        QTest::addColumn<bool>("walking");
        const QString ok = QStringLiteral("200 OK {\"ok\":true}");
        const QString nothing = QStringLiteral("404 Not Found nothing to undo");
        QTest::newRow("back after 119 s logs nothing") << QStringList{"start", "+119", "back"} << QStringList{ok, ok} << 0 << false;
        QTest::newRow("back after 120 s logs it") << QStringList{"start", "+120", "back"} << QStringList{ok, ok} << 1 << false;
        QTest::newRow("start twice keeps the first") << QStringList{"start", "+300", "start", "+300", "back"} << QStringList{ok, ok, ok} << 1 << false;
        QTest::newRow("back without a walk") << QStringList{"back"} << QStringList{ok} << 0 << false;
        QTest::newRow("done drops the walk going on") << QStringList{"start", "+60", "done"} << QStringList{ok, ok} << 1 << false;
        QTest::newRow("undo 3599 s after") << QStringList{"done", "+3599", "undo"} << QStringList{ok, ok} << 0 << false;
        QTest::newRow("undo 3600 s after") << QStringList{"done", "+3600", "undo"} << QStringList{ok, nothing} << 1 << false;
        QTest::newRow("undo calls off the walk first") << QStringList{"done", "start", "undo", "undo"} << QStringList{ok, ok, ok, ok} << 0 << false;
        QTest::newRow("undo with nothing") << QStringList{"undo"} << QStringList{nothing} << 0 << false;
        QTest::newRow("other verb") << QStringList{"pause"} << QStringList{"400 Bad Request not a Walk request"} << 0 << false;
        QTest::newRow("going") << QStringList{"start"} << QStringList{ok} << 0 << true;
    }
    void actions()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        QFETCH(int, walks);
        QFETCH(bool, walking);
        FakeClock clock;
        QTemporaryDir folder;
        const auto feed = feedIn(folder.path());
        QStringList got;
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith(QLatin1Char('+')))
                clock.advance(step.mid(1).toLongLong());
            else
                got.append(through(*feed, step));
        }
        QCOMPARE(got, answers);
        QCOMPARE(feed->log().walks.size(), walks);
        QCOMPARE(feed->log().walking.has_value(), walking);
        // What is on disk is what the feed holds.
        if (QFile::exists(feed->logPath()))
            QCOMPARE(WalkLog::decode(Fixture::read(feed->logPath())), feed->log());
    }

    void doneUsesTheConfiguredLength()
    {
        FakeClock clock;
        QTemporaryDir folder;
        const auto feed = feedIn(folder.path());
        feed->walkedAlready();
        const WalkLog::Walk walk = *feed->lastWalk();
        QCOMPARE(walk.end, clock.now());
        QCOMPARE(walk.start.secsTo(walk.end), 1800); // no settings: the default length
    }
};

QUILLMOR_TEST(WalkLogTest)
#include "WalkLogTest.moc"
