#include "DataRoadBench.h"
#include "feeds/climate/Climate.h"
#include "foundation/Json.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <atomic>
#include <thread>

namespace {
const QString kUid = QStringLiteral("0b6c9f0e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");

// "none", "400 <text>", or the action as its page's words ("heat 21.5 60", "call 3 audio").
QString described(const PageInfo::ParsedAction &parsed)
{
    if (std::holds_alternative<std::monostate>(parsed))
        return QStringLiteral("none");
    if (const auto *refused = std::get_if<MonitorServer::Response>(&parsed))
        return refused->status.left(3) + QLatin1Char(' ') + QString::fromUtf8(refused->body);
    const QStringList &pieces = std::get<PageInfo::Action>(parsed).pieces;
    if (pieces.size() == 3 && pieces.at(0) == QLatin1String("heat")) {
        const Climate::HeatRequest heat = *Climate::heatRequest(pieces.at(1), pieces.at(2));
        return QStringLiteral("heat %1 %2").arg(heat.celsius).arg(heat.minutes ? QString::number(*heat.minutes) : QStringLiteral("next"));
    }
    if (pieces.size() == 3 && pieces.at(0) == QLatin1String("call"))
        return QStringLiteral("call %1 %2").arg(*Json::parseInt64(pieces.at(1))).arg(pieces.at(2));
    if (pieces.size() == 2 && pieces.at(0) == QLatin1String("done"))
        return QStringLiteral("task ") + pieces.at(1);
    if (pieces.size() == 2 && pieces.at(0) == QLatin1String("cmd"))
        return QStringLiteral("music ") + pieces.at(1);
    if (pieces.size() == 1 && pieces.at(0) != QLatin1String("schedule"))
        return QStringLiteral("walk ") + pieces.at(0);
    return pieces.join(QLatin1Char(' '));
}

QJsonObject linearWith(const QStringList &uids)
{
    QJsonArray issues;
    int n = 1;
    for (const QString &uid : uids)
        issues.append(QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("id"), QStringLiteral("ENG-%1").arg(n++)}});
    issues.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("ENG-99")}}); // no uid text: always kept
    return {{QStringLiteral("hasKey"), true}, {QStringLiteral("issues"), issues}};
}
} // namespace

class ActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("empty") << "/" << "none";
        QTest::newRow("not a served page") << "/crypto/x" << "none";
        QTest::newRow("chess data") << "/chess/data.json" << "none";
        QTest::newRow("task") << "/tasks/done/" + kUid << "task " + kUid;
        QTest::newRow("task without uid") << "/tasks/done" << "none";
        QTest::newRow("task other verb") << "/tasks/undo/x" << "none";
        QTest::newRow("call") << "/teams/call/2/video" << "call 2 video";
        QTest::newRow("call plus sign") << "/teams/call/+3/audio" << "call 3 audio";
        QTest::newRow("call leading zeros") << "/teams/call/007/chat" << "call 7 chat";
        QTest::newRow("call 8") << "/teams/call/8/audio" << "400 not a Teams request";
        QTest::newRow("call minus") << "/teams/call/-1/audio" << "400 not a Teams request";
        QTest::newRow("call huge") << "/teams/call/99999999999/audio" << "400 not a Teams request";
        QTest::newRow("call beyond any integer") << "/teams/call/99999999999999999999/audio" << "400 not a Teams request";
        QTest::newRow("call phone") << "/teams/call/2/phone" << "400 not a Teams request";
        QTest::newRow("call as text") << "/teams/call/two/audio" << "400 not a Teams request";
        QTest::newRow("join") << "/teams/join/0123456789abcdef" << "join 0123456789abcdef";
        QTest::newRow("join upper case") << "/teams/join/0123456789ABCDEF" << "400 not a Teams request";
        QTest::newRow("join with a decoded line break") << QStringLiteral("/teams/join/0123456789abcdef\n") << "400 not a Teams request";
        QTest::newRow("join 15 digits") << "/teams/join/0123456789abcde" << "400 not a Teams request";
        QTest::newRow("teams other") << "/teams/mute" << "400 not a Teams request";
        QTest::newRow("teams alone") << "/teams" << "400 not a Teams request";
        QTest::newRow("walk undo") << "/walk/undo" << "walk undo";
        QTest::newRow("walk back") << "//walk/back/" << "walk back";
        QTest::newRow("walk pause") << "/walk/pause" << "400 not a Walk request";
        QTest::newRow("walk alone") << "/walk" << "400 not a Walk request";
        QTest::newRow("heat half degree") << "/climate/heat/21.5/60" << "heat 21.5 60";
        QTest::newRow("heat until next") << "/climate/heat/19/next" << "heat 19 next";
        QTest::newRow("heat tenth") << "/climate/heat/21.3/60" << "400 not a heating request";
        QTest::newRow("heat 26") << "/climate/heat/26/next" << "400 not a heating request";
        QTest::newRow("heat 45 minutes") << "/climate/heat/20/45" << "400 not a heating request";
        QTest::newRow("schedule") << "/climate/schedule" << "schedule";
        QTest::newRow("schedule with more") << "/climate/schedule/now" << "400 not a heating request";
        QTest::newRow("music stop") << "/music/cmd/stop" << "music stop";
        QTest::newRow("music without cmd") << "/music/play" << "none";
        QTest::newRow("case counts") << "/Music/cmd/play" << "none";
    }
    void parse()
    {
        QFETCH(QString, path);
        QFETCH(QString, parsed);
        QCOMPARE(described(BarPages::parseAction(path)), parsed);
    }

    void overHttp_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected"); // status and body
        QTest::newRow("served issue") << "/tasks/done/" + kUid.toUtf8() << QByteArray("200 OK {\"ok\":true}");
        QTest::newRow("issue not served") << QByteArray("/tasks/done/nope") << QByteArray("404 Not Found not a served issue");
        QTest::newRow("no uid") << QByteArray("/tasks/done") << QByteArray("404 Not Found not found");
        QTest::newRow("key with an escaped line break") << QByteArray("/teams/join/0123456789abcdef%0A")
                                                        << QByteArray("400 Bad Request not a Teams request");
        QTest::newRow("heat tenth") << QByteArray("/climate/heat/21.3/60") << QByteArray("400 Bad Request not a heating request");
        // Without their feeds' checks, well-formed requests of these pages are not actions.
        QTest::newRow("heat, no feed") << QByteArray("/climate/heat/21.5/60") << QByteArray("404 Not Found not found");
        QTest::newRow("walk, no feed") << QByteArray("/walk/undo") << QByteArray("404 Not Found not found");
        QTest::newRow("call, no feed") << QByteArray("/teams/call/2/video") << QByteArray("404 Not Found not found");
        QTest::newRow("music stop") << QByteArray("/music/cmd/stop") << QByteArray("200 OK {\"ok\":true}");
        QTest::newRow("chess data") << QByteArray("/chess/data.json") << QByteArray("404 Not Found not found");
    }
    void overHttp()
    {
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        FeedTestAccess::setLinear(*bench.hub, linearWith({kUid}));
        QFETCH(QByteArray, path);
        const QByteArray answer = RoadWire::get(bench.port(), path, "POST", {"X-Quillmor: action"});
        QFETCH(QByteArray, expected);
        QCOMPARE(Wire::statusLine(answer).mid(9) + ' ' + Wire::body(answer), expected);
    }

    void musicWorkComesAfterTheAnswer()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        DataRoadBench bench(QStringList(), [&](HubFeedSeams &seams) {
            seams.nowPlaying = [connection = bus.connect(QStringLiteral("now-playing"))] { return AppleMusic::nowPlaying(connection); };
        });
        std::atomic<bool> answered = false;
        std::optional<bool> answeredBeforeWork;
        AppleMusic::NowPlaying stored;
        int stores = 0;
        BarPages::Road road = bench.hub->road();
        road.runMusic = [&, connection = bus.connect(QStringLiteral("music-under-test"))](const QString &script) {
            // Had the work run inside the check, the answer could not have returned yet.
            QElapsedTimer waited;
            waited.start();
            while (!answered && waited.elapsed() < 2000)
                QThread::msleep(1);
            answeredBeforeWork = answered.load();
            AppleMusic::run(script, connection);
        };
        road.nowPlaying = [&] { return stored; };
        road.setNowPlaying = [&](const AppleMusic::NowPlaying &value) {
            stored = value;
            ++stores;
        };
        bench.hub->setRoad(road);

        const QPointer<BarPages> hub(bench.hub.get());
        const std::optional<MonitorServer::Response> answer = RoadWire::offMain<std::optional<MonitorServer::Response>>([&] {
            auto result = BarPages::action(hub, QStringLiteral("/music/cmd/play"));
            answered = true;
            return result;
        });
        QVERIFY(answer);
        QCOMPARE(answer->body, QByteArray("{\"ok\":true}"));
        QTRY_COMPARE(player.calls, QStringList{QStringLiteral("PlayPause")});
        QCOMPARE(answeredBeforeWork, std::optional<bool>(true));
        // The state read afterwards is stored, once.
        QTRY_COMPARE(stores, 1);
        QVERIFY(stored.isPlaying);

        // An unknown command is accepted and does nothing.
        answered = false;
        const auto stop = RoadWire::offMain<std::optional<MonitorServer::Response>>([&] {
            auto result = BarPages::action(hub, QStringLiteral("/music/cmd/stop"));
            answered = true;
            return result;
        });
        QCOMPARE(stop->body, QByteArray("{\"ok\":true}"));
        QTest::qWait(50);
        QCOMPARE(player.calls.size(), 1);
    }

    void taskCompletion()
    {
        FakeClock clock;
        QStringList completed;
        std::optional<QString> failure;
        DataRoadBench bench(QStringList(), [&](HubFeedSeams &seams) {
            seams.linearComplete = [&](QString key, QString uid) -> QCoro::Task<std::optional<QString>> {
                completed.append(key + QLatin1Char(' ') + uid);
                co_return failure;
            };
            seams.linearFetch = [](QString) -> QCoro::Task<LinearTasks::Result> {
                LinearTasks::Result result;
                result.me = QStringLiteral("Ann");
                LinearTasks::Issue issue;
                issue.id = QStringLiteral("u2");
                issue.identifier = QStringLiteral("ENG-7");
                result.issues = {issue};
                co_return result;
            };
        });
        const QPointer<BarPages> hub(bench.hub.get());
        const auto post = [&](const QString &uid) {
            return RoadWire::offMain<std::optional<MonitorServer::Response>>([&] { return BarPages::action(hub, QStringLiteral("/tasks/done/") + uid); });
        };
        const QString upper = kUid.toUpper();

        // A key of blanks only: accepted, nothing more.
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral("  \n"));
        FeedTestAccess::setLinear(*bench.hub, linearWith({kUid, QStringLiteral("short"), upper}));
        QCOMPARE(post(kUid)->status, QStringLiteral("200 OK"));
        QTest::qWait(20);
        QVERIFY(completed.isEmpty());

        // A served uid that is no UUID: accepted, not sent.
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral(" lin_api_k "));
        QCOMPARE(post(QStringLiteral("short"))->status, QStringLiteral("200 OK"));
        QTest::qWait(20);
        QVERIFY(completed.isEmpty());

        // Failing: the sentence, and the page stays.
        failure = QStringLiteral("offline");
        QCOMPARE(post(kUid)->status, QStringLiteral("200 OK"));
        QTRY_COMPARE(bench.hub->feed(QStringLiteral("tasks"))->lastError(), OptionalText(QStringLiteral("Could not mark the issue done: offline")));
        QCOMPARE(bench.said.constLast(), QStringLiteral("Could not mark the issue done: offline"));
        QCOMPARE(FeedTestAccess::page(*bench.hub, QStringLiteral("tasks"))["issues"].toArray().size(), 4);

        // Upper-case hex is a UUID too; success names the issue, then the page is read again.
        failure.reset();
        QCOMPARE(post(upper)->status, QStringLiteral("200 OK"));
        QTRY_COMPARE(bench.said.constLast(), QStringLiteral("Linear: ENG-3 marked done from the bar."));
        QCOMPARE(completed, (QStringList{QStringLiteral("lin_api_k ") + kUid, QStringLiteral("lin_api_k ") + upper}));
        QTRY_COMPARE(FeedTestAccess::page(*bench.hub, QStringLiteral("tasks"))["me"].toString(), QStringLiteral("Ann"));
    }

    void linearDictionary()
    {
        FakeClock clock;
        LinearTasks::Issue full;
        full.id = QStringLiteral("uuid-1");
        full.identifier = QStringLiteral("ENG-1");
        full.title = QStringLiteral("Fix");
        full.priority = 1;
        full.priorityLabel = QStringLiteral("Urgent");
        full.dueDate = QStringLiteral("2026-03-20");
        full.state = QStringLiteral("Todo");
        full.stateType = QStringLiteral("unstarted");
        full.stateColor = QStringLiteral("#aaa");
        full.project = QStringLiteral("Road");
        full.team = QStringLiteral("ENG");
        full.url = QStringLiteral("https://linear.invalid/x");
        LinearTasks::Issue bare = full;
        bare.dueDate.reset();
        bare.project.reset();
        const QJsonObject page = TasksFeed::linearDict({QStringLiteral("Ann"), {full, bare}});
        QCOMPARE(page.keys(), (QStringList{"at", "hasKey", "issues", "me"}));
        QCOMPARE(page["at"].toInteger(), Timing::now().toSecsSinceEpoch());
        QCOMPARE(page["hasKey"], QJsonValue(true));
        const QJsonObject first = page["issues"][0].toObject();
        QCOMPARE(first.keys(), (QStringList{"color", "due", "id", "priority", "priorityLabel", "project", "state", "stateType", "team", "title", "uid"}));
        QCOMPARE(first["id"].toString(), QStringLiteral("ENG-1"));
        QCOMPARE(first["uid"].toString(), QStringLiteral("uuid-1"));
        QCOMPARE(first["due"].toString(), QStringLiteral("2026-03-20"));
        const QJsonObject second = page["issues"][1].toObject();
        QVERIFY(second["due"].isNull());
        QVERIFY(second["project"].isNull());
    }
};

QUILLMOR_TEST(ActionsTest)
#include "ActionsTest.moc"
