#include "feeds/actions/ActionsFeed.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/FeedHttp.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kGhRepos = QStringLiteral("/user/repos");
const QString kGhRejected = QStringLiteral("GitHub didn't accept the token. Check it hasn't expired.");
const QString kGhForbidden = QStringLiteral("The token may not read Actions. Give it Actions read-only access.");

QString ghRunsPath(const QString &repo)
{
    return QStringLiteral("/repos/") + repo + QStringLiteral("/actions/runs");
}

QByteArray ghStamp(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate).toLatin1();
}

QByteArray ghRepo(const QString &name, const QDateTime &pushed, const QByteArray &more = {})
{
    return "{\"full_name\":\"" + name.toLatin1() + "\",\"pushed_at\":\"" + ghStamp(pushed) + "\"" + more + "}";
}

QByteArray ghRuns(const QString &status = QStringLiteral("completed"), const QString &conclusion = QStringLiteral("success"))
{
    return "{\"workflow_runs\":[{\"name\":\"CI\",\"workflow_id\":1,\"status\":\"" + status.toLatin1() + "\",\"conclusion\":\""
           + conclusion.toLatin1() + "\",\"created_at\":\"" + ghStamp(QDateTime::currentDateTimeUtc().addSecs(-600)) + "\"}]}";
}

// One run of workflow `workflow`, created `ago` seconds back.
QByteArray ghRun(int workflow, const QByteArray &status, const QByteArray &conclusion, int ago)
{
    return "{\"name\":\"W" + QByteArray::number(workflow) + "\",\"workflow_id\":" + QByteArray::number(workflow) + ",\"status\":\"" + status
           + "\",\"conclusion\":\"" + conclusion + "\",\"created_at\":\"" + ghStamp(QDateTime::currentDateTimeUtc().addSecs(-ago)) + "\"}";
}

QByteArray ghRunList(const QList<QByteArray> &runs)
{
    return "{\"workflow_runs\":[" + runs.join(',') + "]}";
}

LoopbackHttpStub::Answer ghWith(LoopbackHttpStub::Answer answer, QList<std::pair<QByteArray, QByteArray>> headers)
{
    answer.headers = std::move(headers);
    return answer;
}

// A feed over the stub, with the token, the page rule and (when a test makes them) the
// settings in the test's hands.
struct GhHarness {
    LoopbackHttpStub stub;
    QHash<QString, QString> secrets{{ActionsFeed::tokenName, QStringLiteral("tok-1")}};
    bool wanted = true;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ActionsFeed> feed;

    GhHarness()
    {
        FeedContext context;
        context.pageId = QStringLiteral("actions");
        context.secret = [this](const QString &name) { return secrets.value(name); };
        context.pageWanted = [this] { return wanted; };
        context.settings = [this] { return settings.get(); };
        feed = std::make_unique<ActionsFeed>(context, ActionsFeed::Seams{stub.url(QString())});
    }
    AppSettings &makeSettings()
    {
        settings = std::make_unique<AppSettings>(SettingsSecrets{[] { return std::optional<QString>(); },
                                                                 [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                                                 folder.path());
        return *settings;
    }
    // One repository, "o/r", answering `runs`.
    void oneRepo(const LoopbackHttpStub::Answer &runs)
    {
        stub.route(kGhRepos, LoopbackHttpStub::json("[" + ghRepo("o/r", QDateTime::currentDateTimeUtc()) + "]"));
        stub.route(ghRunsPath("o/r"), runs);
    }
    int runsAsked() const { return stub.requests(ghRunsPath(QStringLiteral("o/r"))); }
};
} // namespace

// The GitHub Actions feed against our own answers on the loopback stub, time scaled.
class ActionsFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    // Three pages at most; only the API's own next pages; archived, forks and old pushes
    // left out; the 30 pushed most recently polled, each with its request's headers.
    void repositoryList()
    {
        GhHarness h;
        LoopbackHttpStub elsewhere;
        elsewhere.route(kGhRepos, LoopbackHttpStub::json("[]"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<QByteArray> pages(4);
        for (int i = 0; i < 48; ++i) {
            const QByteArray more = i == 1 ? ",\"archived\":true" : i == 2 ? ",\"fork\":true" : QByteArray();
            pages[i / 12] += (pages[i / 12].isEmpty() ? "" : ",") + ghRepo(QStringLiteral("o/r%1").arg(i), now.addSecs(-60 * i), more);
        }
        const QByteArray old = "," + ghRepo("o/old", now.addDays(-38)) + "," + ghRepo("o/fraction", now).replace("Z\"", ".5Z\"");
        for (int page = 0; page < 4; ++page) {
            const QByteArray next = "<" + h.stub.url(kGhRepos).toEncoded() + "?page=" + QByteArray::number(page + 2) + ">; rel=\"next\"";
            h.stub.queue(kGhRepos, ghWith(LoopbackHttpStub::json("[" + pages[page] + (page == 0 ? old : QByteArray()) + "]"), {{"Link", next}}));
        }
        for (int i = 0; i < 48; ++i)
            h.stub.route(ghRunsPath(QStringLiteral("o/r%1").arg(i)), LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(kGhRepos), 3);
        QCOMPARE(h.feed->repoCount(), 30);
        QCOMPARE(h.stub.requests(ghRunsPath("o/r0")), 1);
        QCOMPARE(h.stub.requests(ghRunsPath("o/r1")), 0); // archived
        QCOMPARE(h.stub.requests(ghRunsPath("o/r2")), 0); // a fork
        QCOMPARE(h.stub.requests(ghRunsPath("o/r31")), 1);
        QCOMPARE(h.stub.requests(ghRunsPath("o/r32")), 0); // the 31st counted, after r1 and r2 dropped out
        QCOMPARE(h.stub.requests(ghRunsPath("o/r36")), 0); // on the fourth page
        QCOMPARE(h.stub.requests(ghRunsPath("o/old")), 0);
        QCOMPARE(h.stub.requests(ghRunsPath("o/fraction")), 0);
        const LoopbackHttpStub::Request &asked = h.stub.received().last();
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(asked.header("Accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(asked.header("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
        QCOMPARE(asked.queryItems().value(0), (std::pair<QByteArray, QByteArray>("per_page", "10")));
        QVERIFY(asked.queryItems().value(1).second.startsWith("%3E%3D20"));

        // A Link to another host is not followed: the token stays with the API.
        GhHarness other;
        other.stub.queue(kGhRepos, ghWith(LoopbackHttpStub::json("[" + ghRepo("o/r", now) + "]"),
                                      {{"Link", "<" + elsewhere.url(kGhRepos).toEncoded() + "?page=2>; rel=\"next\""}}));
        other.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json(ghRuns()));
        other.feed->start();
        QTRY_VERIFY(other.feed->updatedAt());
        QCOMPARE(elsewhere.totalRequests(), 0);
        QCOMPARE(other.feed->repoCount(), 1);
    }

    void waits()
    {
        GhHarness h;
        h.oneRepo(LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QTRY_COMPARE(h.feed->lastWait(), ActionsFeed::quietWait);
        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json(ghRuns("in_progress", "")));
        h.feed->refreshNow();
        QTRY_COMPARE(h.feed->lastWait(), ActionsFeed::runningWait);
        h.wanted = false;
        h.feed->wake()->signal();
        QTRY_COMPARE(h.feed->lastWait(), ActionsFeed::idleWait);
        const int asked = h.stub.totalRequests();
        h.secrets.clear();
        h.wanted = true;
        h.feed->tokenChanged();
        QTRY_VERIFY(!h.feed->updatedAt());
        QTest::qWait(30);
        QCOMPARE(h.feed->lastWait(), ActionsFeed::idleWait);
        QCOMPARE(h.stub.totalRequests(), asked);
        QCOMPARE(h.feed->snapshot().keys(), (QStringList{"at", "days", "hasToken"}));
    }

    // A 304 keeps the runs; a 401 stops every request until the token changes.
    void notModifiedAndRejected()
    {
        GhHarness h;
        h.oneRepo(ghWith(LoopbackHttpStub::json(ghRuns()), {{"ETag", "\"v1\""}}));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::Answer{304, "application/json", {}, false, {}});
        const int before = h.runsAsked();
        h.feed->wake()->signal();
        h.feed->refreshNow(); // forgets the validators
        QTRY_COMPARE(h.runsAsked(), before + 1);
        QCOMPARE(h.stub.received().last().header("If-None-Match"), QByteArray());
        h.feed->refreshNow();
        QTRY_COMPARE(h.runsAsked(), before + 2);
        QTRY_COMPARE(h.feed->snapshot().value("runs").toArray().size(), 1);

        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json("{}", 401));
        h.feed->refreshNow();
        QTRY_COMPARE(h.feed->lastError(), OptionalText(kGhRejected));
        const int refused = h.stub.totalRequests();
        h.feed->wake()->signal();
        QTest::qWait(50);
        QCOMPARE(h.stub.totalRequests(), refused);
        QCOMPARE(h.feed->lastWait(), ActionsFeed::idleWait);
        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json(ghRuns()));
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("tok-2");
        h.feed->tokenChanged();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QCOMPARE(h.stub.received().last().header("Authorization"), QByteArray("Bearer tok-2"));
    }

    // A 401 for the old token that lands after the new one was typed is dropped whole.
    void staleRejectionIgnored()
    {
        GhHarness h;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}", 401);
        held.hold = true;
        h.oneRepo(held);
        h.feed->start();
        QTRY_COMPARE(h.runsAsked(), 1);
        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json(ghRuns()));
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("tok-2");
        h.feed->tokenChanged();
        h.stub.release(ghRunsPath("o/r"));
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QVERIFY(h.feed->snapshot().value("hasToken").toBool());
    }

    void forbidden()
    {
        GhHarness h;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        h.stub.route(kGhRepos, LoopbackHttpStub::json("[" + ghRepo("o/a", now) + "," + ghRepo("o/b", now) + "]"));
        h.stub.route(ghRunsPath("o/a"), LoopbackHttpStub::json("{}", 403));
        h.stub.route(ghRunsPath("o/b"), LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        h.stub.route(ghRunsPath("o/b"), LoopbackHttpStub::json("{}", 403));
        const OptionalTime first = h.feed->updatedAt();
        h.feed->refreshNow();
        QTRY_COMPARE(h.feed->lastError(), OptionalText(kGhForbidden));
        QCOMPARE(h.feed->updatedAt(), first);
    }

    void rateLimits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("remaining");
        QTest::addColumn<QByteArray>("reset");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<double>("wait");
        const QByteArray soon = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 120);
        QTest::newRow("403, reset in 120 s") << 403 << QByteArray("0") << soon << QByteArray() << 125.0;
        QTest::newRow("429, Retry-After 10: the floor") << 429 << QByteArray() << QByteArray() << QByteArray("10") << 30.0;
        QTest::newRow("429 without headers") << 429 << QByteArray() << QByteArray() << QByteArray() << 305.0;
        QTest::newRow("Retry-After 1e400") << 429 << QByteArray() << QByteArray() << QByteArray("1e400") << 305.0;
        QTest::newRow("Retry-After -5") << 429 << QByteArray() << QByteArray() << QByteArray("-5") << 305.0;
        QTest::newRow("reset far off: a day at most") << 403 << QByteArray("0") << QByteArray("1e12") << QByteArray() << 86400.0;
        QTest::newRow("Retry-After a year") << 429 << QByteArray() << QByteArray() << QByteArray("31536000") << 86400.0;
    }
    void rateLimits()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, remaining);
        QFETCH(QByteArray, reset);
        QFETCH(QByteArray, retryAfter);
        QFETCH(double, wait);
        GhHarness h;
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!remaining.isEmpty())
            headers.append({"X-RateLimit-Remaining", remaining});
        if (!reset.isEmpty())
            headers.append({"X-RateLimit-Reset", reset});
        if (!retryAfter.isEmpty())
            headers.append({"Retry-After", retryAfter});
        h.oneRepo(ghWith(LoopbackHttpStub::json("{}", status), headers));
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY(h.feed->lastError()->startsWith(QLatin1String("GitHub's rate limit is used up. Quillmor waits until ")));
        QTRY_VERIFY(h.feed->lastWait() > 0);
        QVERIFY2(std::abs(h.feed->lastWait() - wait) < 3, qPrintable(QString::number(h.feed->lastWait())));
        // refreshNow forgets the wait and reads again.
        h.stub.route(ghRunsPath("o/r"), LoopbackHttpStub::json(ghRuns()));
        h.feed->refreshNow();
        QTRY_VERIFY(h.feed->updatedAt());
    }

    void failureSentences_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence");
        LoopbackHttpStub::Answer html{200, "text/html", "<html><body>Sign in to the hotel Wi-Fi</body></html>", false, {}};
        LoopbackHttpStub::Answer huge = LoopbackHttpStub::json(QByteArray(10 * 1024 * 1024, ' '));
        LoopbackHttpStub::Answer reset = LoopbackHttpStub::json(QByteArray(100000, ' '));
        reset.cutAt = 5000;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        QTest::newRow("HTML under 200") << html << "GitHub answered with something that is not JSON. Quillmor tries again in a few minutes.";
        QTest::newRow("10 MiB") << huge << "GitHub's answer was larger than 4 MiB. Quillmor tries again in a few minutes.";
        QTest::newRow("reset mid-body") << reset << "GitHub: ";
        QTest::newRow("held 20 s") << held << "GitHub: The request timed out after 20 seconds.";
        QTest::newRow("500") << LoopbackHttpStub::json("{}", 500) << "GitHub answered 500. Quillmor tries again in a few minutes.";
    }
    void failureSentences()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        // A body past the cap must stream up to it within the request's deadline: 20 s scaled
        // to 2 s rather than 200 ms, so a busy or instrumented machine still gets there.
        std::optional<ScopedTimeScale> roomy;
        if (answer.body.size() > FeedHttp::defaultCap)
            roomy.emplace(0.1);
        GhHarness h;
        h.oneRepo(answer);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(sentence), qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->updatedAt(), std::nullopt);
        QTRY_COMPARE(h.feed->lastWait(), ActionsFeed::quietWait);
    }

    // The card: keys by state, short names, addresses without "https://", the glance line.
    void card()
    {
        GhHarness h;
        QCOMPARE(h.feed->snapshot().keys(), (QStringList{"at", "days", "hasToken"}));
        QCOMPARE(h.feed->homeLine(), std::nullopt);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        h.stub.route(kGhRepos, LoopbackHttpStub::json("[" + ghRepo("o/a", now) + "," + ghRepo("o/b", now) + "]"));
        h.stub.route(ghRunsPath("o/a"), LoopbackHttpStub::json(R"({"workflow_runs":[{"name":"CI","workflow_id":1,"status":"completed",
            "conclusion":"failure","created_at":")" + ghStamp(now.addSecs(-100)) + R"(","updated_at":")" + ghStamp(now.addSecs(-40))
                                                             + R"(","html_url":"https:\/\/github.com/o/a/actions/runs/9"}]})"));
        h.stub.route(ghRunsPath("o/b"), LoopbackHttpStub::json(ghRuns("queued", "")));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.keys(), (QStringList{"at", "counts", "days", "hasToken", "repoCount", "repos", "runs", "updated"}));
        QCOMPARE(card.value("days").toInt(), 7);
        QCOMPARE(card.value("counts").toObject(), (QJsonObject{{"passing", 0}, {"failing", 1}, {"running", 1}, {"cancelled", 0}}));
        QCOMPARE(card.value("repos").toArray(),
                 (QJsonArray{QJsonObject{{"name", "a"}, {"state", "failing"}}, QJsonObject{{"name", "b"}, {"state", "running"}}}));
        const QJsonObject failed = card.value("runs").toArray().at(0).toObject();
        QCOMPARE(failed.value("url").toString(), QStringLiteral("github.com/o/a/actions/runs/9"));
        QCOMPARE(failed.value("duration").toInteger(), 60);
        QCOMPARE(failed.value("full").toString(), QStringLiteral("o/a"));
        const QJsonObject running = card.value("runs").toArray().at(1).toObject();
        QVERIFY(!running.contains("duration"));
        QCOMPARE(h.feed->homeLine(), (std::optional<Feed::HomeLine>(Feed::HomeLine{"1 failing", QStringLiteral("down"), std::nullopt, {}})));
    }

    // The glance line goes by the latest run of each workflow: failing first, then running,
    // then passing; cancelled and skipped runs alone give "No runs".
    void glanceLine_data()
    {
        QTest::addColumn<QList<QByteArray>>("runs");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        const QByteArray ok("success");
        QTest::newRow("two failing beat one running")
            << QList<QByteArray>{ghRun(1, "completed", "failure", 100), ghRun(2, "completed", "failure", 200), ghRun(3, "in_progress", "", 50)}
            << "2 failing" << "down";
        QTest::newRow("running beats passing")
            << QList<QByteArray>{ghRun(1, "completed", ok, 100), ghRun(2, "queued", "", 50), ghRun(3, "in_progress", "", 60)} << "2 running" << "live";
        QTest::newRow("an old failure under a newer pass")
            << QList<QByteArray>{ghRun(1, "completed", ok, 100), ghRun(1, "completed", "failure", 900), ghRun(2, "completed", "skipped", 50)}
            << "All passing" << "";
        QTest::newRow("cancelled and skipped only")
            << QList<QByteArray>{ghRun(1, "completed", "cancelled", 100), ghRun(2, "completed", "skipped", 50)} << "No runs" << "";
        QTest::newRow("no runs in the chosen days") << QList<QByteArray>{} << "No runs" << "";
    }
    void glanceLine()
    {
        QFETCH(QList<QByteArray>, runs);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        GhHarness h;
        h.oneRepo(LoopbackHttpStub::json(ghRunList(runs)));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->homeLine(), (std::optional<Feed::HomeLine>(Feed::HomeLine{line, tone, std::nullopt, {}})));
    }

    // Only the 30 newest runs are sent, yet the 31st still counts as its workflow's latest;
    // a failure after a success sends its sentence beside the whole card of the stored runs,
    // and a 404 then drops that repository's runs.
    void cardCapErrorAndGone()
    {
        GhHarness h;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        h.stub.route(kGhRepos, LoopbackHttpStub::json("[" + ghRepo("o/a", now) + "," + ghRepo("o/b", now) + "]"));
        QList<QByteArray> many;
        for (int i = 0; i < 30; ++i)
            many.append(ghRun(i + 1, "completed", "success", 60 * (i + 1)));
        h.stub.route(ghRunsPath("o/a"), LoopbackHttpStub::json(ghRunList(many)));
        h.stub.route(ghRunsPath("o/b"), LoopbackHttpStub::json(ghRunList({ghRun(99, "completed", "failure", 60 * 40)})));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const QJsonObject full = h.feed->snapshot();
        QCOMPARE(full.value("runs").toArray().size(), 30);
        QCOMPARE(full.value("runs").toArray().last().toObject().value("workflow").toString(), QStringLiteral("W30"));
        QCOMPARE(full.value("counts").toObject(), (QJsonObject{{"passing", 30}, {"failing", 1}, {"running", 0}, {"cancelled", 0}}));
        QCOMPARE(full.value("repos").toArray().first().toObject(), (QJsonObject{{"name", "b"}, {"state", "failing"}}));

        const OptionalTime succeeded = h.feed->updatedAt();
        h.stub.route(ghRunsPath("o/a"), LoopbackHttpStub::json("{}", 500));
        h.feed->refreshNow();
        QTRY_VERIFY(h.feed->lastError());
        QCOMPARE(h.feed->updatedAt(), succeeded);
        QJsonObject failed = h.feed->snapshot();
        QCOMPARE(failed.value("error").toString(), QStringLiteral("GitHub answered 500. Quillmor tries again in a few minutes."));
        QCOMPARE(failed.value("updated"), full.value("updated"));
        failed.remove(QStringLiteral("error"));
        failed.remove(QStringLiteral("at"));
        QJsonObject before = full;
        before.remove(QStringLiteral("at"));
        QCOMPARE(failed, before);
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("1 failing"));

        h.stub.route(ghRunsPath("o/a"), LoopbackHttpStub::json(ghRunList(many)));
        h.stub.route(ghRunsPath("o/b"), LoopbackHttpStub::json("{}", 404));
        h.feed->refreshNow();
        QTRY_VERIFY(!h.feed->lastError());
        const QJsonObject gone = h.feed->snapshot();
        QCOMPARE(gone.value("counts").toObject().value("failing").toInt(), 0);
        QCOMPARE(gone.value("repos").toArray(), (QJsonArray{QJsonObject{{"name", "a"}, {"state", "passing"}}}));
        QCOMPARE(gone.value("repoCount").toInt(), 2);
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("All passing"));
    }

    // A change of days or forks empties the stored runs and reads the list again at the
    // next pass (the bar's next fetch wakes it); forks count only with their choice, and the
    // validators go with the runs.
    void daysOrForksChange()
    {
        GhHarness h;
        AppSettings &settings = h.makeSettings();
        settings.setActionsDays(7);
        settings.setActionsForks(false);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        h.stub.route(kGhRepos, LoopbackHttpStub::json("[" + ghRepo("o/r", now) + "," + ghRepo("o/f", now, ",\"fork\":true") + "]"));
        h.stub.route(ghRunsPath("o/r"), ghWith(LoopbackHttpStub::json(ghRuns()), {{"ETag", "\"v1\""}}));
        h.stub.route(ghRunsPath("o/f"), LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(ghRunsPath("o/f")), 0);
        QCOMPARE(h.feed->repoCount(), 1);

        settings.setActionsForks(true);
        h.feed->wake()->signal();
        QTRY_COMPARE(h.stub.requests(ghRunsPath("o/f")), 1);
        QCOMPARE(h.stub.requests(kGhRepos), 2);
        QCOMPARE(h.feed->repoCount(), 2);
        const QList<LoopbackHttpStub::Request> asked = h.stub.received();
        const auto again = std::find_if(asked.rbegin(), asked.rend(), [](const LoopbackHttpStub::Request &r) { return r.path() == ghRunsPath("o/r"); });
        QVERIFY(again != asked.rend());
        QCOMPARE(again->header("If-None-Match"), QByteArray());

        settings.setActionsDays(14);
        h.feed->wake()->signal();
        QTRY_COMPARE(h.stub.requests(kGhRepos), 3);
        QTRY_COMPARE(h.feed->snapshot().value("days").toInt(), 14);
    }

    // refreshNow and a new token pause the next pass 1.5 s, so a burst of them gives one pass,
    // made with the last token.
    void forcedPauseGathersABurst()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.2); // the pause 300 ms
        GhHarness h;
        h.oneRepo(LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const int before = h.runsAsked();
        QElapsedTimer since;
        since.start();
        h.feed->refreshNow();
        QTest::qWait(100);
        h.feed->refreshNow();
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("tok-2");
        h.feed->tokenChanged();
        QTRY_COMPARE(h.runsAsked(), before + 1);
        QVERIFY2(since.elapsed() >= 280, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(h.stub.received().last().header("Authorization"), QByteArray("Bearer tok-2"));
        QTest::qWait(400);
        QCOMPARE(h.runsAsked(), before + 1);
    }

    // A token typed while the loop waits out its 600 s: the next poke ends the wait, and
    // the pass reads the list and the runs with it.
    void tokenTypedDuringTheIdleWait()
    {
        GhHarness h;
        h.secrets.clear();
        h.oneRepo(LoopbackHttpStub::json(ghRuns()));
        h.feed->start();
        QTRY_COMPARE(h.feed->lastWait(), ActionsFeed::idleWait);
        QCOMPARE(h.stub.totalRequests(), 0);
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("tok-3");
        h.feed->wake()->signal(); // the hub pokes the feeds when a secret that wakes them changes
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt(), 3000); // the wait alone is 6 s at this scale
        QCOMPARE(h.stub.requests(kGhRepos), 1);
        QCOMPARE(h.runsAsked(), 1);
        QCOMPARE(h.stub.received().last().header("Authorization"), QByteArray("Bearer tok-3"));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ActionsFeedTest)
#include "ActionsFeedTest.moc"
