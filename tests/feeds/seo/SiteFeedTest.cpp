#include "SiteFeedHarness.h"

#include "server/PercentDecoding.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

namespace {
const QByteArray kSites = R"({"siteEntry":[{"siteUrl":"sc-domain:127.0.0.1","permissionLevel":"siteUnverifiedUser"},
    {"permissionLevel":"siteOwner"},{"siteUrl":"sc-domain:127.0.0.1","permissionLevel":"siteOwner"}]})";
const QString kQueryPath = QStringLiteral("/webmasters/v3/sites/sc-domain:127.0.0.1/searchAnalytics/query");

// The query path as it goes out: the property escaped, then what QUrl makes of it.
QString sentQueryPath()
{
    QUrl url(QStringLiteral("http://127.0.0.1/"));
    url.setPath(QStringLiteral("/webmasters/v3/sites/sc%2Ddomain%3A127%2E0%2E0%2E1/searchAnalytics/query"), QUrl::StrictMode);
    return url.path(QUrl::FullyEncoded);
}

QString decoded(const QString &path)
{
    return PercentDecoding::decode(path).value_or(QString());
}

QList<std::pair<QString, QString>> queryOf(const LoopbackHttpStub::Request &request)
{
    QList<std::pair<QString, QString>> items;
    for (const auto &[name, value] : request.queryItems())
        items.append({QString::fromLatin1(name), decoded(QString::fromLatin1(value))});
    return items;
}

void routeSearchConsole(LoopbackHttpStub &google)
{
    google.route(SiteFeedHarness::sitesPath, LoopbackHttpStub::json(kSites));
    google.route(sentQueryPath(), LoopbackHttpStub::json(R"({"rows":[{"keys":["2026-03-01"],"clicks":1234,"impressions":5000,"ctr":0.25,"position":3.21}]})"));
}
} // namespace

// The website feed's loop, its three sources and its card, against our own answers on the
// loopback stubs; a fake clock moves the due times, waits run scaled.
class SiteFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void firstPassFillsTheCard()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(5, 0), QTimeZone::utc()));
        SiteFeedHarness h(true);
        routeSearchConsole(h.google);
        h.feed->start();
        QTRY_VERIFY(h.feed->gsc());
        QVERIFY(h.feed->audit());
        QCOMPARE(h.feed->psi().keys(), (QStringList{"desktop", "mobile"}));
        QCOMPARE(h.feed->property(), OptionalText("sc-domain:127.0.0.1"));
        QTRY_COMPARE(h.feed->lastWait(), SiteFeed::longestWait); // the audit is due again in an hour

        // PageSpeed: the address, the strategy, four categories; no key, so the token.
        const QList<LoopbackHttpStub::Request> psi = h.asked(SiteFeedHarness::psiPath);
        QCOMPARE(psi.size(), 2);
        const QString site = h.site.url(QStringLiteral("/")).toString();
        QCOMPARE(queryOf(psi.first()), (QList<std::pair<QString, QString>>{{"url", site}, {"strategy", "mobile"}, {"category", "PERFORMANCE"},
                                                                           {"category", "SEO"}, {"category", "ACCESSIBILITY"}, {"category", "BEST_PRACTICES"}}));
        QCOMPARE(psi.last().header("Authorization"), QByteArray("Bearer a0"));

        // Search Console: four queries, one after the other, with Los Angeles dates.
        QList<QJsonObject> bodies;
        for (const LoopbackHttpStub::Request &request : h.google.received()) {
            if (decoded(request.path()) == kQueryPath) {
                QCOMPARE(request.method, QByteArray("POST"));
                QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
                QVERIFY(request.path().contains(QLatin1String("%3A")));
                bodies.append(QJsonDocument::fromJson(request.body).object());
            }
        }
        const auto body = [](const char *from, const char *to, QStringList dimensions, int limit) {
            return QJsonObject{{"startDate", from}, {"endDate", to}, {"dimensions", QJsonArray::fromStringList(dimensions)}, {"rowLimit", limit}, {"dataState", "all"}};
        };
        QCOMPARE(bodies, (QList<QJsonObject>{body("2026-02-13", "2026-03-12", {"date"}, 40), body("2026-02-13", "2026-03-12", {}, 1),
                                             body("2026-01-16", "2026-02-12", {}, 1), body("2026-02-13", "2026-03-12", {"query"}, 6)}));

        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("url").toString(), site);
        QCOMPARE(card.value("host").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(card.value("at").toInteger(), clock.now().toSecsSinceEpoch());
        QVERIFY(card.value("gscConnected").toBool());
        QCOMPARE(card.value("gsc").toObject().value("property").toString(), QStringLiteral("sc-domain:127.0.0.1"));
        QCOMPARE(card.value("psi").toObject().value("at").toInteger(), clock.now().toSecsSinceEpoch());
        QCOMPARE(card.value("audit").toObject().value("title").toString(), QStringLiteral("A site of ours"));
        QVERIFY(!card.contains("errors"));
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("SEO 92 · 1.2k clicks"));
    }

    // Due times: an hour for the audit, six for Google; the wait between 30 and 600 s.
    void schedule()
    {
        // The fixture's hundredth: the longest wait is 6 s of real time, and the requests'
        // own time-outs (15–20 s) stay far above what a busy machine needs for loopback.
        FakeClock clock;
        SiteFeedHarness h(true);
        routeSearchConsole(h.google);
        h.feed->start();
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->lastWait(), SiteFeed::longestWait, 30000);
        QCOMPARE(h.site.requests(QStringLiteral("/")), 1);
        clock.advance(3590); // the audit is due in 10 s when the wait ends
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->lastWait(), SiteFeed::shortestWait, 30000);
        QCOMPARE(h.site.requests(QStringLiteral("/")), 1);
        clock.advance(20);
        QTRY_COMPARE_WITH_TIMEOUT(h.site.requests(QStringLiteral("/")), 2, 30000);
        QCOMPARE(h.asked(SiteFeedHarness::psiPath).size(), 2);

        // Not connected: Search Console's due time stays in the past, so 30 s.
        SiteFeedHarness alone;
        alone.feed->start();
        QTRY_VERIFY(alone.feed->audit());
        QTRY_COMPARE(alone.feed->lastWait(), SiteFeed::shortestWait);
    }

    void pageSpeedRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<LoopbackHttpStub::Answer>("desktop");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("authorised");
        QTest::addColumn<double>("timeScale"); // a 32 MiB answer takes a busy machine more than 0.9 s
        const auto quota = LoopbackHttpStub::json(R"({"error":{"message":"Quota exceeded"}})", 429);
        QTest::newRow("429 without a key") << "" << false << quota << "PageSpeed Insights: no requests left today. Add your own PageSpeed key." << false << 0.01;
        QTest::newRow("429 with a key") << " AIzaKey \n" << true << quota << "PageSpeed Insights: no requests left today." << false << 0.01;
        QTest::newRow("500 with Google's message") << "" << true << LoopbackHttpStub::json(R"({"error":{"message":"Lighthouse failed"}})", 500)
                                                   << "PageSpeed Insights answered 500: Lighthouse failed" << true << 0.01;
        QTest::newRow("200 that is no object") << "" << false << LoopbackHttpStub::json("[]") << "PageSpeed Insights answered 200" << false << 0.01;
        // An object that only a whole read would show to be one.
        const auto huge = LoopbackHttpStub::json("{" + QByteArray(SiteFeed::pageSpeedCap, ' ') + "}");
        QTest::newRow("200 past the cap") << "" << false << huge << "PageSpeed Insights' answer was larger than 32 MiB." << false << 0.3;
        // A byte every 10 ms: never idle long enough for the time-out between bytes.
        auto trickled = LoopbackHttpStub::json(R"({"lighthouseResult":{}})" + QByteArray(2000, ' '));
        trickled.trickle = 1;
        trickled.trickleMs = 10;
        QTest::newRow("trickled past the time-out") << "" << false << trickled << "PageSpeed Insights: The request timed out after 90 seconds." << false << 0.01;
    }
    // The desktop half failing keeps the last whole pair; a quota refusal without a key
    // tries again an hour later, with a key six hours later.
    void pageSpeedRefusals()
    {
        QFETCH(QString, key);
        QFETCH(bool, connected);
        QFETCH(LoopbackHttpStub::Answer, desktop);
        QFETCH(QString, sentence);
        QFETCH(bool, authorised);
        QFETCH(double, timeScale);
        const ScopedTimeScale scale(timeScale);
        FakeClock clock;
        SiteFeedHarness h(connected);
        h.secrets.insert(SiteFeed::pageSpeedKeyName, key);
        routeSearchConsole(h.google);
        h.feed->start();
        QTRY_COMPARE(h.asked(SiteFeedHarness::psiPath).size(), 2);
        QTRY_VERIFY(!h.feed->psi().isEmpty());
        const QJsonObject before = h.feed->psi();

        h.google.queue(SiteFeedHarness::psiPath, LoopbackHttpStub::json(R"({"lighthouseResult":{"categories":{"seo":{"score":0.5}}}})"));
        h.google.queue(SiteFeedHarness::psiPath, desktop);
        h.feed->refreshAll();
        // The answer past the cap is 32 MiB through the stub: room for a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->psiError(), OptionalText(sentence), 30000);
        QCOMPARE(h.feed->psi(), before);
        QCOMPARE(h.feed->snapshot().value("errors").toArray(), QJsonArray{sentence});
        const LoopbackHttpStub::Request last = h.asked(SiteFeedHarness::psiPath).last();
        QCOMPARE(last.header("Authorization").isEmpty(), !authorised);
        const QList<std::pair<QByteArray, QByteArray>> items = last.queryItems();
        const bool keyed = std::any_of(items.begin(), items.end(), [](const auto &item) { return item.first == "key"; });
        QCOMPARE(keyed, !key.trimmed().isEmpty());
        if (keyed)
            QVERIFY(items.contains(std::pair<QByteArray, QByteArray>("key", "AIzaKey")));
        // The card's "at" is the start of the failed attempt, back-dated after a quota
        // refusal without a key.
        const qint64 at = h.feed->snapshot().value("psi").toObject().value("at").toInteger();
        const bool backdated = sentence.endsWith(QLatin1String("key."));
        QCOMPARE(at, clock.now().toSecsSinceEpoch() - (backdated ? qint64(SiteFeed::quotaBackdate) : 0));

        // A new key clears the sentence at once and asks again.
        const int asked = h.asked(SiteFeedHarness::psiPath).size();
        h.feed->setPageSpeedKey(QStringLiteral("  fresh "));
        QCOMPARE(h.feed->psiError(), std::nullopt);
        QCOMPARE(h.secrets.value(SiteFeed::pageSpeedKeyName), QStringLiteral("fresh"));
        QTRY_COMPARE(h.asked(SiteFeedHarness::psiPath).size(), asked + 2);
    }

    // A Lighthouse answer of several MiB (screenshots and all) is read whole.
    void largeLighthouseAnswer()
    {
        const ScopedTimeScale scale(0.1); // a 9 s stretch for its pace, however busy the machine
        SiteFeedHarness h(false);
        const QByteArray padding(6 * 1024 * 1024, ' ');
        h.google.route(SiteFeedHarness::psiPath, LoopbackHttpStub::json(R"({"lighthouseResult":{"categories":{"seo":{"score":0.5}}}})" + padding));
        h.feed->start();
        QTRY_COMPARE(h.feed->psi().keys(), (QStringList{"desktop", "mobile"}));
        QCOMPARE(h.feed->psiError(), std::nullopt);
    }

    // A 401 forces one token refresh and the request again; a second 401 is a revoked grant.
    void searchConsoleRefusals()
    {
        FakeClock clock;
        SiteFeedHarness h(true);
        routeSearchConsole(h.google);
        h.google.route(SiteFeedHarness::tokenPath, LoopbackHttpStub::json(R"({"access_token":"a1","expires_in":3600})"));
        h.google.queue(SiteFeedHarness::sitesPath, LoopbackHttpStub::json("{}", 401));
        h.feed->start();
        QTRY_VERIFY(h.feed->gsc());
        QCOMPARE(h.feed->gscError(), std::nullopt);
        const QList<LoopbackHttpStub::Request> sites = h.asked(SiteFeedHarness::sitesPath);
        QCOMPARE(sites.size(), 2);
        QCOMPARE(sites.first().header("Authorization"), QByteArray("Bearer a0"));
        QCOMPARE(sites.last().header("Authorization"), QByteArray("Bearer a1"));
        QCOMPARE(h.asked(SiteFeedHarness::tokenPath).size(), 1);
        QCOMPARE(h.feed->tokens()->refresh, QStringLiteral("r0")); // kept: the answer named none

        const QString query = sentQueryPath();
        h.google.queue(query, LoopbackHttpStub::json("{}", 401));
        h.google.queue(query, LoopbackHttpStub::json("{}", 401));
        h.feed->refreshAll();
        QTRY_COMPARE(h.feed->gscError(), OptionalText("Google no longer accepts Quillmor's access. Connect again."));
        QVERIFY(h.feed->gsc()); // the last figures stay

        h.google.queue(query, LoopbackHttpStub::json(R"({"error":{"message":"Not allowed"}})", 403));
        h.feed->refreshAll();
        QTRY_COMPARE(h.feed->gscError(), OptionalText("Search Console answered 403: Not allowed"));
    }

    void noPropertyComesBackInHalfAnHour()
    {
        FakeClock clock;
        SiteFeedHarness h(true);
        h.google.route(SiteFeedHarness::sitesPath, LoopbackHttpStub::json(R"({"siteEntry":[{"siteUrl":"sc-domain:example.org"}]})"));
        h.feed->start();
        QTRY_COMPARE(h.feed->gscError(),
                     OptionalText("None of your Search Console properties covers this URL. Add the site at https://search.google.com/search-console."));
        // Due again in 1800 s: the audit's hour is later, so the wait is the clamp's 600 s.
        QTRY_COMPARE(h.feed->lastWait(), SiteFeed::longestWait);
        QCOMPARE(h.feed->property(), std::nullopt);
    }

    // A new address drops every result at the next pass; the old card shows until then.
    void addressChangeDropsResults()
    {
        FakeClock clock;
        SiteFeedHarness h(true);
        routeSearchConsole(h.google);
        h.feed->start();
        QTRY_VERIFY(h.feed->gsc());
        LoopbackHttpStub other;
        LoopbackHttpStub::Answer held{200, "text/html", "<title>x</title>", true, {}};
        other.route(QStringLiteral("/blog"), held);
        h.settings->setSeoURL(other.url(QStringLiteral("/blog")).toString());
        h.feed->wake()->signal(); // the bar's next fetch
        QTRY_COMPARE(other.requests(QStringLiteral("/blog")), 1);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("url").toString(), other.url(QStringLiteral("/blog")).toString());
        for (const char *gone : {"audit", "psi", "gsc", "errors"})
            QVERIFY2(!card.contains(QLatin1String(gone)), gone);
        QCOMPARE(h.feed->property(), std::nullopt);
        other.release(QStringLiteral("/blog"));
    }

    // refreshAll ends the wait at once; the bar's pokes leave an unchanged feed asleep.
    void refreshAllEndsTheWaitAndAPokeDoesNot()
    {
        FakeClock clock;
        SiteFeedHarness h(true);
        routeSearchConsole(h.google);
        h.feed->start();
        QTRY_COMPARE(h.feed->lastWait(), SiteFeed::longestWait);
        h.feed->wake()->signal();
        QTest::qWait(100);
        QCOMPARE(h.site.requests(QStringLiteral("/")), 1);
        h.feed->refreshAll();
        QTRY_COMPARE(h.site.requests(QStringLiteral("/")), 2);
        QTRY_COMPARE(h.asked(SiteFeedHarness::psiPath).size(), 4);
    }

    void unusableAddressAndUnwantedPage()
    {
        FakeClock clock;
        SiteFeedHarness h;
        h.settings->setSeoURL(QStringLiteral("not an address"));
        h.feed->start();
        QTRY_COMPARE(h.feed->lastWait(), SiteFeed::shortestWait);
        QCOMPARE(h.feed->snapshot(), (QJsonObject{{"url", ""}, {"host", ""}, {"at", clock.now().toSecsSinceEpoch()}, {"gscConnected", false}, {"gscClient", true}}));
        QCOMPARE(h.feed->homeLine(), std::nullopt);
        h.wanted = false;
        h.settings->setSeoURL(h.site.url(QStringLiteral("/")).toString());
        QTest::qWait(100);
        QCOMPARE(h.google.totalRequests() + h.site.totalRequests(), 0);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(SiteFeedTest)
#include "SiteFeedTest.moc"
