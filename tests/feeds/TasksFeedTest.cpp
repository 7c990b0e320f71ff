#include "feeds/FeedHttp.h"
#include "feeds/tasks/TasksFeed.h"
#include "foundation/WakeSignal.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString kUid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

QByteArray issuesAnswer(const QString &uid)
{
    return R"({"data":{"viewer":{"name":"Ada","assignedIssues":{"nodes":[{"id":")" + uid.toUtf8()
           + R"(","identifier":"ENG-3","title":"Ship","priority":2,"state":{"name":"Todo","type":"unstarted","color":"#fff"},"team":{"key":"ENG"}}]}}}})";
}

// The tasks feed reading the stub through the real Linear client, with the bar's fetches,
// the wanted rule and the key in the test's hands. Waits are scaled.
struct TasksBench {
    LoopbackHttpStub stub;
    FeedHttp http;
    WakeSignal hits;
    QString key = QStringLiteral(" lin_api_1 \n");
    std::optional<double> hitAge;
    bool wanted = true;
    QList<qint64> fetchesAtMs; // monotonic, real
    QElapsedTimer clock;
    QStringList keysSent;
    std::unique_ptr<TasksFeed> feed;

    TasksBench()
    {
        clock.start();
        stub.respond(QStringLiteral("/graphql"), [this](const LoopbackHttpStub::Request &request) {
            const QString query = QJsonDocument::fromJson(request.body).object().value(QLatin1String("query")).toString();
            if (query.startsWith(QLatin1String("query Quillmor "))) {
                fetchesAtMs.append(clock.elapsed());
                keysSent.append(QString::fromUtf8(request.header("Authorization")));
                return LoopbackHttpStub::json(issuesAnswer(kUid));
            }
            if (query.startsWith(QLatin1String("query QuillmorStates")))
                return LoopbackHttpStub::json(R"({"data":{"issue":{"team":{"states":{"nodes":[{"id":"done","position":0}]}}}}})");
            return LoopbackHttpStub::json(R"({"data":{"issueUpdate":{"success":true}}})");
        });
        FeedContext context;
        context.pageId = QStringLiteral("tasks");
        context.hits = &hits;
        context.secret = [this](const QString &name) { return name == TasksFeed::keyName ? key : QString(); };
        context.pageWanted = [this] { return wanted; };
        context.secondsSinceHit = [this](const QString &) { return hitAge; };
        const LinearTasks::Client client{stub.url(QString()), &http};
        feed = std::make_unique<TasksFeed>(
            context, TasksFeed::Seams{[client](QString apiKey) { return LinearTasks::fetch(apiKey, client); },
                                      [client](QString apiKey, QString id) { return LinearTasks::complete(apiKey, id, client); }});
    }
    // A wake reaches only a loop that sleeps: signal once it does. False if it never sleeps.
    [[nodiscard]] bool wakeWhenWaiting()
    {
        if (!QTest::qWaitFor([this] { return hits.waiterCount() == 1; }, 5000))
            return false;
        hits.signal();
        return true;
    }
    // Real milliseconds between the last two reads.
    qint64 lastGap() const { return fetchesAtMs.at(fetchesAtMs.size() - 1) - fetchesAtMs.at(fetchesAtMs.size() - 2); }
};

} // namespace

// The tasks page's loop and done action over Linear's client and the loopback stub.
class TasksFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 20 s is 1 s: long enough that Linear's 20-s request time-out (1 s) does not run out
    // on a busy machine.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void quickWhileLookedAtAndFetchesDoNotShortenIt()
    {
        TasksBench bench;
        bench.hitAge = 5;
        bench.feed->start();
        QTRY_COMPARE(bench.fetchesAtMs.size(), 1);
        QCOMPARE(bench.keysSent.constFirst(), QStringLiteral("lin_api_1"));
        QTRY_COMPARE(bench.feed->snapshot().value(QLatin1String("me")).toString(), QStringLiteral("Ada"));
        // The bar fetches every few (scaled) seconds: the read still waits its 20 s.
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, &bench.hits, &WakeSignal::signal);
        poke.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(bench.fetchesAtMs.size(), 2, 10000);
        QVERIFY2(bench.lastGap() >= 900, qPrintable(QString::number(bench.lastGap())));
        QVERIFY2(bench.lastGap() < 5500, qPrintable(QString::number(bench.lastGap()))); // not the 120 s
    }

    void slowWaitEndsForAFreshFetchOrANewKey()
    {
        // Every wait here is ended by a wake, so a coarser scale costs no time and leaves a
        // busy machine room: 20 s is 2 s, 120 s is 12 s.
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.1);
        TasksBench bench;
        bench.hitAge = 100; // seen, but not this minute: 120 s
        bench.feed->start();
        QTRY_COMPARE(bench.fetchesAtMs.size(), 1);
        // A wake without a fresh fetch of the page keeps the wait.
        QVERIFY(bench.wakeWhenWaiting());
        QTest::qWait(300);
        QCOMPARE(bench.fetchesAtMs.size(), 1);
        // The page fetched just now: read at once, long before the 12 s.
        bench.hitAge = 3;
        QVERIFY(bench.wakeWhenWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(bench.fetchesAtMs.size(), 2, 12000);
        QVERIFY2(bench.lastGap() < 10000, qPrintable(QString::number(bench.lastGap())));
        // Now on the 20-s rhythm, which starts after the read; a new key ends even that wait
        // at the next wake.
        bench.key = QStringLiteral("lin_api_2");
        QVERIFY(bench.wakeWhenWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(bench.fetchesAtMs.size(), 3, 2000);
        QVERIFY2(bench.lastGap() < 1900, qPrintable(QString::number(bench.lastGap())));
        QCOMPARE(bench.keysSent.constLast(), QStringLiteral("lin_api_2"));
    }

    void unwantedAsksNothingUntilWanted()
    {
        TasksBench bench;
        bench.wanted = false;
        bench.feed->start();
        QTest::qWait(300);
        QVERIFY(bench.wakeWhenWaiting()); // still not wanted: the 600-s wait goes on
        QTest::qWait(100);
        QCOMPARE(bench.stub.totalRequests(), 0);
        QCOMPARE(bench.feed->snapshot(), (QJsonObject{{"issues", QJsonArray()}, {"hasKey", false}}));
        bench.wanted = true;
        QVERIFY(bench.wakeWhenWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(bench.fetchesAtMs.size(), 1, 4000);
    }

    void noKeyAsksNothing()
    {
        TasksBench bench;
        bench.key = QStringLiteral(" \n");
        bench.feed->setError(QStringLiteral("old"));
        bench.feed->start();
        QTRY_VERIFY(!bench.feed->lastError());
        QCOMPARE(bench.feed->snapshot(), (QJsonObject{{"issues", QJsonArray()}, {"hasKey", false}}));
        // The key arrives: used at the next wake.
        bench.key = QStringLiteral("lin_api_1");
        QVERIFY(bench.wakeWhenWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(bench.fetchesAtMs.size(), 1, 4000);
    }

    void failureKeepsTheIssuesAndSuccessClearsIt()
    {
        TasksBench bench;
        bench.hitAge = 5;
        bench.feed->start();
        QTRY_COMPARE(bench.fetchesAtMs.size(), 1);
        bench.stub.queue(QStringLiteral("/graphql"), LoopbackHttpStub::json("{}", 401));
        QTRY_COMPARE_WITH_TIMEOUT(bench.feed->lastError(), OptionalText(QStringLiteral("Linear rejected the API key (HTTP 401).")), 8000);
        const QJsonObject failed = bench.feed->snapshot();
        QCOMPARE(failed.keys(), (QStringList{"error", "hasKey", "issues"}));
        QCOMPARE(failed.value(QLatin1String("issues")).toArray().size(), 1);
        QCOMPARE(failed.value(QLatin1String("error")).toString(), QStringLiteral("Linear rejected the API key (HTTP 401)."));
        QTRY_COMPARE_WITH_TIMEOUT(bench.feed->lastError(), OptionalText(), 8000);
        QVERIFY(!bench.feed->snapshot().contains(QLatin1String("error")));
    }

    void doneReachesLinearOnlyForAServedIssue()
    {
        TasksBench bench;
        bench.wanted = false; // the loop reads nothing: only the action talks to Linear
        bench.feed->setPage(TasksFeed::linearDict({QStringLiteral("Ada"), {LinearTasks::Issue{kUid, "ENG-3", "Ship"}, LinearTasks::Issue{"nouuid", "ENG-4", "Odd"}}}));
        bench.feed->start();
        const auto act = [&](const QString &uid) { return bench.feed->act(Feed::Action{{QStringLiteral("done"), uid}}); };
        QCOMPARE(act(QStringLiteral("0f8fad5b-d9cb-469f-a165-000000000000"))->status, QStringLiteral("404 Not Found"));
        QCOMPARE(act(QStringLiteral("nouuid"))->status, QStringLiteral("200 OK"));
        QTest::qWait(100);
        QCOMPARE(bench.stub.totalRequests(), 0);

        QCOMPARE(act(kUid)->status, QStringLiteral("200 OK"));
        QTRY_COMPARE(bench.stub.totalRequests(), 3); // the states, the update, the read again
        QTRY_COMPARE(bench.feed->snapshot().value(QLatin1String("me")).toString(), QStringLiteral("Ada"));
        QCOMPARE(bench.fetchesAtMs.size(), 1);
        QVERIFY(!bench.feed->lastError());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(TasksFeedTest)
#include "TasksFeedTest.moc"
