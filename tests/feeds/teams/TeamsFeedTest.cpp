#include "feeds/teams/TeamsFeed.h"

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/CalendarSource.h"
#include "feeds/FeedHosts.h"
#include "feeds/teams/TeamsPage.h"
#include "foundation/WakeSignal.h"
#include "support/FakeSchemeHandlers.h"
#include "support/IcsFixtures.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

namespace Ics = IcsFixtures;

QCoro::Task<QList<CalOccurrence>> teamsRead(QDateTime from, QDateTime to, QStringList ids, QStringList locations, int *reads)
{
    ++*reads;
    co_return CalendarSource::occurrences(from, to, ids, locations);
}

QString teamsStamp(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral(":yyyyMMdd'T'hhmmss'Z'"));
}

const QString kTeamsLink = QStringLiteral("https://teams.microsoft.com/l/meetup-join/19%3Ameeting_x%40thread.v2/0");
const QString kTenant = QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47");

// A Teams feed over a temporary vdir (the account "me@example.org" is the user's own
// address), a recording opener and fake handlers, at 09:26:53 UTC on 14 March.
struct TeamsHarness {
    FakeClock clock;
    QTemporaryDir dir;
    QString work;
    std::unique_ptr<AppSettings> settings;
    FakeSchemeHandlers handlers;
    WakeSignal hits;
    bool wanted = true;
    bool access = true;
    int reads = 0;
    QList<QUrl> opened;
    std::function<bool(const QUrl &)> opens = [](const QUrl &) { return true; };
    QStringList said;
    std::unique_ptr<TeamsFeed> feed;

    TeamsHarness()
    {
        work = Ics::vdir(dir.path(), QStringLiteral("me@example.org"), QStringLiteral("work"), QStringLiteral("Work"),
                         QStringLiteral("#3a87ad"));
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, dir.filePath(QStringLiteral("settings")));
        FeedContext context;
        context.pageId = QStringLiteral("teams");
        context.settings = [this] { return settings.get(); };
        context.pageWanted = [this] { return wanted; };
        context.hits = &hits;
        TeamsFeed::Seams seams;
        seams.calendarAccess = [this] { return access; };
        const QStringList locations{dir.path()};
        seams.occurrences = [this, locations](QDateTime from, QDateTime to, QStringList ids) {
            return teamsRead(from, to, ids, locations, &reads);
        };
        seams.handlers = &handlers;
        context.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return opens(url);
        };
        context.say = [this](const QString &text) { said.append(text); };
        feed = std::make_unique<TeamsFeed>(context, seams);
        IcsCalendarStore::clearCache();
    }
    ~TeamsHarness() { QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).remove(QLatin1String(FeedHosts::microsoftSignIn.key)); }
    // The tenant lookups go to `base`.
    void signInAt(const QUrl &base)
    {
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).setValue(QLatin1String(FeedHosts::microsoftSignIn.key), base);
    }
    QDateTime now() const { return clock.now(); }
    // An event `minutes` from now lasting `length` minutes.
    QByteArray event(const QString &uid, const QString &title, int minutes, int length, const QStringList &extra = {}) const
    {
        return Ics::event(uid, title, teamsStamp(now().addSecs(60 * minutes)), teamsStamp(now().addSecs(60 * (minutes + length))), extra);
    }
    void write(const QByteArray &events, const QString &name = QStringLiteral("a.ics"))
    {
        Fixture::write(work, name, Ics::calendar(events));
        IcsCalendarStore::clearCache();
    }
    QList<CalOccurrence> occurrences() const
    {
        return CalendarSource::occurrences(now().addSecs(-TeamsFeed::lookBackSeconds), now().addSecs(TeamsFeed::lookAheadSeconds), {},
                                           {dir.path()});
    }
    void refreshOnce()
    {
        const int before = reads;
        feed->start();
        QTRY_VERIFY(reads > before && feed->updatedAt());
        feed->stop();
    }
    void contacts(const QList<TeamsContact> &list) { settings->setTeamsContacts(list); }
};

QStringList teamsTitles(const QList<TeamsFeed::Meeting> &meetings)
{
    QStringList titles;
    for (const TeamsFeed::Meeting &m : meetings)
        titles << m.title;
    return titles;
}

TeamsContact teamsContact(const QString &name, const QString &email, const QString &account = {})
{
    TeamsContact contact;
    contact.name = name;
    contact.email = email;
    contact.account = account;
    return contact;
}

} // namespace

class TeamsFeedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which events are meetings, with and without "all meetings".
    void queryRules()
    {
        TeamsHarness h;
        const QString link = QStringLiteral("DESCRIPTION:Join: ") + kTeamsLink;
        const QString busyWithOthers = QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@example.org");
        h.write(h.event("run", "Running", -180, 200, {link})  // began three hours ago
                + h.event("over", "Over", -60, 59, {link})
                + Ics::event("day", "Holiday", ";VALUE=DATE:20260314", ";VALUE=DATE:20260315", {link})
                + h.event("c1", "Cancelled: Sync", 10, 30, {link}) + h.event("c2", "GEANNULEERD: Sync", 10, 30, {link})
                + h.event("c3", "Re: cancelled: Sync", 20, 30, {link})
                + h.event("c4", "Status cancelled", 20, 30, {link, QStringLiteral("STATUS:CANCELLED")})
                + h.event("d1", "Declined", 30, 30, {link, QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:ME@example.org")})
                + h.event("d2", "Tentative", 30, 30, {link, QStringLiteral("ATTENDEE;PARTSTAT=TENTATIVE:mailto:me@example.org")})
                + h.event("d3", "Someone else declined", 35, 30, {link, QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:bob@example.org")})
                + h.event("o1", "Busy hour", 40, 60, {busyWithOthers})
                + h.event("o2", "Free hour", 40, 60, {busyWithOthers, QStringLiteral("TRANSP:TRANSPARENT")})
                + h.event("o3", "Workshop", 50, 7 * 60, {busyWithOthers}) + h.event("o4", "Alone", 50, 60)
                + h.event("dup", "Twice", 60, 30, {link}));
        Fixture::write(Ics::vdir(h.dir.path(), QStringLiteral("me@example.org"), QStringLiteral("shared"), QStringLiteral("Shared")),
                       QStringLiteral("b.ics"), Ics::calendar(h.event("dup2", "Twice", 60, 30, {link})));
        IcsCalendarStore::clearCache();

        const QStringList online{"Running", "Re: cancelled: Sync", "Tentative", "Someone else declined", "Twice"};
        QCOMPARE(teamsTitles(TeamsFeed::query(h.occurrences(), false, h.now())), online);
        const QList<TeamsFeed::Meeting> all = TeamsFeed::query(h.occurrences(), true, h.now());
        QCOMPARE(teamsTitles(all), (QStringList{"Running", "Re: cancelled: Sync", "Tentative", "Someone else declined", "Busy hour", "Twice"}));
        const TeamsFeed::Meeting &running = all.first();
        QCOMPARE(running.key, Meetings::key(QStringLiteral("run"), running.start));
        QCOMPARE(running.link->kind, Meetings::Kind::teams);
        QCOMPARE(running.calendar, QStringLiteral("Work"));
        QCOMPARE(running.color, QStringLiteral("#3a87ad"));
        QVERIFY(!all.at(4).link);
        QCOMPARE(TeamsFeed::homeLineOf(all, h.now())->line, QStringLiteral("Now: Running"));
        QCOMPARE(TeamsFeed::homeLineOf(all, h.now())->tone, std::optional<QString>(QStringLiteral("live")));
    }

    // Without UID the key comes from the title and start, the same on every pass; the
    // place and the colour without one.
    void keysWithoutUid()
    {
        TeamsHarness h;
        QByteArray noUid = h.event("x", "Weekly sync", 30, 30, {QStringLiteral("LOCATION:") + kTeamsLink + QStringLiteral("; Room 2")});
        noUid.replace("UID:x\r\n", "");
        h.write(noUid);
        Fixture::write(h.work, QStringLiteral("color"), "nonsense\n");
        IcsCalendarStore::clearCache();
        const QList<TeamsFeed::Meeting> first = TeamsFeed::query(h.occurrences(), true, h.now());
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().key, Meetings::key(QStringLiteral("Weekly sync"), first.first().start));
        QCOMPARE(first.first().place, std::optional<QString>(QStringLiteral("Room 2")));
        QCOMPARE(first.first().color, QStringLiteral("#60a5fa"));
        IcsCalendarStore::clearCache();
        QCOMPARE(TeamsFeed::query(h.occurrences(), true, h.now()).first().key, first.first().key);
    }

    // Of 15 meetings the 12 earliest are kept and the first 8 not yet over are carded.
    void keepsTwelveCardsEight()
    {
        TeamsHarness h;
        QByteArray events;
        for (int i = 14; i >= 0; --i)
            events += h.event(QStringLiteral("m%1").arg(i), QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), 5 + 10 * i, 5,
                              {QStringLiteral("URL:https://zoom.us/j/%1").arg(i)});
        h.write(events);
        h.contacts({teamsContact("Ann de Vries", "ann@contoso.com"), teamsContact("Bob", "not an address")});
        h.refreshOnce();
        QCOMPARE(h.feed->meetings().size(), 12);
        QCOMPARE(h.feed->meetings().last().title, QStringLiteral("M11"));
        // The first meeting ends: the card moves on, the list stays until the next pass.
        h.clock.advance(11 * 60);
        const QJsonObject card = h.feed->snapshot();
        const QJsonArray meetings = card.value(QLatin1String("meetings")).toArray();
        QCOMPARE(meetings.size(), 8);
        QCOMPARE(meetings.first().toObject().value(QLatin1String("title")).toString(), QStringLiteral("M01"));
        QCOMPARE(meetings.first().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("zoom"));
        QVERIFY(!meetings.first().toObject().contains(QLatin1String("place")));
        QCOMPARE(card.value(QLatin1String("at")).toInteger(), h.now().toSecsSinceEpoch());
        QCOMPARE(card.value(QLatin1String("authorized")), QJsonValue(true));
        const QJsonArray contacts = card.value(QLatin1String("contacts")).toArray();
        QCOMPARE(contacts.at(0).toObject(), (QJsonObject{{"i", 0}, {"name", "Ann de Vries"}, {"initials", "AV"}, {"ok", true}}));
        QCOMPARE(contacts.at(1).toObject().value(QLatin1String("ok")), QJsonValue(false));
        h.access = false;
        QCOMPARE(h.feed->snapshot().value(QLatin1String("authorized")), QJsonValue(false));
    }

    void glance_data()
    {
        QTest::addColumn<qint64>("seconds"); // to the start
        QTest::addColumn<QString>("line");    // null: none
        QTest::addColumn<QString>("tone");
        QTest::newRow("30 s") << qint64(30) << "Standup in 1 min" << "warn";
        QTest::newRow("10 min") << qint64(600) << "Standup in 10 min" << "warn";
        QTest::newRow("11 min") << qint64(660) << "Standup in 11 min" << "";
        QTest::newRow("60 min") << qint64(3600) << "Standup 10:26" << "";
        QTest::newRow("719 min") << qint64(719 * 60) << "Standup 21:25" << "";
        QTest::newRow("720 min") << qint64(720 * 60) << QString() << QString();
    }
    void glance()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        const QDateTime now(QDate(2026, 3, 14), QTime(9, 26, 0), Qt::UTC);
        const TeamsFeed::Meeting meeting{QStringLiteral("0123456789abcdef"), QStringLiteral("Standup"), now.addSecs(seconds),
                                         now.addSecs(seconds + 900), std::nullopt, std::nullopt, {}, TeamsFeed::defaultColor};
        const QList<TeamsFeed::Meeting> list{meeting};
        const std::optional<Feed::HomeLine> got = TeamsFeed::homeLineOf(list, now);
        QCOMPARE(got ? got->line : QString(), line);
        if (got)
            QCOMPARE(got->tone.value_or(QStringLiteral("-")), tone);
    }

    // A wanted page is read at once and every minute; an unwanted one is not read, and a
    // fetch that makes it wanted ends the ten-minute wait.
    void loop()
    {
        const ScopedTimeScale scale(0.005); // a minute is 300 ms, ten are 3 s
        TeamsHarness h;
        QVERIFY(!h.feed->homeLine());
        h.wanted = false;
        h.feed->start();
        QTest::qWait(400);
        QCOMPARE(h.reads, 0);
        QVERIFY(!h.feed->updatedAt());
        h.wanted = true;
        h.hits.signal();
        QTRY_VERIFY_WITH_TIMEOUT(h.reads >= 1, 2500);
        QTRY_VERIFY_WITH_TIMEOUT(h.reads >= 3, 5000);
        h.feed->stop();
    }

    // Joining: the app link with Teams, the web link without; when Teams does not take the
    // app link, its https form; when nothing opens, the sentence says so and the bar still
    // hears ok.
    void join()
    {
        TeamsHarness h;
        h.write(h.event("j", "Planning", 5, 30, {QStringLiteral("URL:") + kTeamsLink})
                + h.event("n", "No link", 6, 30, {QStringLiteral("ATTENDEE:mailto:ann@example.org")}));
        h.refreshOnce();
        const QString key = h.feed->meetings().first().key;
        const auto act = [&h](const QStringList &pieces) { return h.feed->act(Feed::Action{pieces}); };

        QCOMPARE(act({"join", key})->status, QStringLiteral("200 OK"));
        QCOMPARE(h.opened, QList<QUrl>{QUrl(kTeamsLink)});
        QCOMPARE(h.feed->lastOpened(), std::optional<QString>(QStringLiteral("Joined Planning from the bar.")));
        QCOMPARE(h.said.last(), QStringLiteral("Teams: Joined Planning from the bar."));

        h.handlers.schemes = {QStringLiteral("msteams")};
        h.opened.clear();
        QCOMPARE(act({"join", key})->body, QByteArray("{\"ok\":true}"));
        QCOMPARE(h.opened.size(), 1);
        QCOMPARE(h.opened.first().scheme(), QStringLiteral("msteams"));

        h.opened.clear();
        h.opens = [](const QUrl &url) { return url.scheme() == u"https"; };
        QCOMPARE(act({"join", key})->status, QStringLiteral("200 OK"));
        QCOMPARE(h.opened.size(), 2);
        QCOMPARE(h.opened.last(), QUrl(kTeamsLink));

        h.opens = [](const QUrl &) { return false; };
        QCOMPARE(act({"join", key})->body, QByteArray("{\"ok\":true}"));
        QCOMPARE(h.feed->lastOpened(), std::optional<QString>(QStringLiteral("Could not open Planning from the bar.")));

        QCOMPARE(h.feed->meetings().size(), 2);
        const QString noLink = h.feed->meetings().last().key;
        QCOMPARE(act({"join", noLink})->status, QStringLiteral("404 Not Found"));
        QCOMPARE(act({"join", "0123456789abcdef"})->body, QByteArray("no such meeting"));
    }

    // Every position, mode, tenant and Teams-installed combination opens the link it should.
    void calls_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("opened");   // empty: 404
        QTest::addColumn<QString>("sentence");
        const QString web = QStringLiteral("https://teams.microsoft.com/l/");
        for (const bool installed : {false, true}) {
            const QString base = installed ? QStringLiteral("msteams:/l/") : web;
            const QString tag = installed ? QStringLiteral(" app") : QStringLiteral(" web");
            QTest::addRow("%s", qPrintable("audio, no account" + tag))
                << 0 << "audio" << installed << base + "call/0/0?users=ann@contoso.com" << "Call to Ann from the bar.";
            QTest::addRow("%s", qPrintable("video, tenant" + tag))
                << 1 << "video" << installed << base + "call/0/0?users=bo@fabrikam.com&withVideo=true&tenantId=" + kTenant
                << "Video call to Bo from the bar.";
            QTest::addRow("%s", qPrintable("chat, no organisation" + tag))
                << 2 << "chat" << installed << base + "chat/0/0?users=cy@northwind.com" << "Chat with Cy from the bar.";
            QTest::addRow("%s", qPrintable("not an address" + tag)) << 3 << "audio" << installed << QString() << QString();
            QTest::addRow("%s", qPrintable("past the list" + tag)) << 4 << "chat" << installed << QString() << QString();
        }
    }
    void calls()
    {
        QFETCH(int, position);
        QFETCH(QString, mode);
        QFETCH(bool, installed);
        QFETCH(QString, opened);
        QFETCH(QString, sentence);
        TeamsHarness h;
        LoopbackHttpStub stub;
        h.signInAt(stub.url(QString()));
        stub.route("/fabrikam.com/v2.0/.well-known/openid-configuration",
                   LoopbackHttpStub::json("{\"issuer\":\"https://login.microsoftonline.com/72F988BF-86F1-41AF-91AB-2D7CD011DB47/v2.0\"}"));
        stub.route("/northwind.com/v2.0/.well-known/openid-configuration", LoopbackHttpStub::json("{}", 404));
        h.contacts({teamsContact("Ann", "ann@contoso.com"), teamsContact("Bo", "bo@fabrikam.com", " me@FABRIKAM.com "),
                    teamsContact("Cy", "cy@northwind.com", "me@northwind.com"), teamsContact("Di", "di at home")});
        if (installed)
            h.handlers.schemes = {QStringLiteral("msteams")};
        h.feed->resolveTenants();
        QTRY_COMPARE(h.feed->tenants().size(), 2);
        QCOMPARE(h.feed->tenants().value(QStringLiteral("northwind.com")), QString());
        const std::optional<MonitorServer::Response> answer =
            h.feed->act(Feed::Action{{QStringLiteral("call"), QString::number(position), mode}});
        QVERIFY(answer);
        if (opened.isEmpty()) {
            QCOMPARE(answer->status, QStringLiteral("404 Not Found"));
            QCOMPARE(answer->body, QByteArray("no such contact"));
            QVERIFY(h.opened.isEmpty());
            return;
        }
        QCOMPARE(answer->body, QByteArray("{\"ok\":true}"));
        QCOMPARE(h.opened.size(), 1);
        QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), opened);
        QCOMPARE(h.feed->lastOpened().value_or(QString()), sentence);
        // Teams does not take the app link: the web one; nothing opens: the sentence says so.
        h.opened.clear();
        h.opens = [](const QUrl &url) { return url.scheme() == u"https"; };
        h.feed->act(Feed::Action{{QStringLiteral("call"), QString::number(position), mode}});
        QCOMPARE(h.opened.last().scheme(), QStringLiteral("https"));
        h.opens = [](const QUrl &) { return false; };
        QCOMPARE(h.feed->act(Feed::Action{{QStringLiteral("call"), QString::number(position), mode}})->status, QStringLiteral("200 OK"));
        QCOMPARE(h.feed->lastOpened().value_or(QString()), "Could not open Teams for " + h.settings->teamsContacts().at(position).name
                                                               + " from the bar.");
    }

    // One lookup per domain while it runs; only the domain goes out, as one path segment;
    // a refused port leaves no entry and is asked again; a wrong issuer host counts as none.
    void tenantLookups()
    {
        TeamsHarness h;
        LoopbackHttpStub stub;
        h.signInAt(stub.url(QString()));
        const QString path = QStringLiteral("/fabrikam.com/v2.0/.well-known/openid-configuration");
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{\"issuer\":\"https://login.microsoftonline.com/" + kTenant.toLatin1() + "\"}");
        held.hold = true;
        stub.route(path, held);
        stub.route("/evil.com/v2.0/.well-known/openid-configuration",
                   LoopbackHttpStub::json("{\"issuer\":\"https://login.example.com/" + kTenant.toLatin1() + "\"}"));
        h.contacts({teamsContact("A", "a@x.com", "me@Fabrikam.com "), teamsContact("B", "b@x.com", "other@fabrikam.com"),
                    teamsContact("C", "c@x.com", "me@evil.com"), teamsContact("D", "d@x.com", "me@bad_host.com"),
                    teamsContact("E", "e@x.com", "")});
        h.feed->resolveTenants();
        QTRY_COMPARE(stub.requests(path), 1);
        QVERIFY(h.feed->isLooking(QStringLiteral("fabrikam.com")));
        h.feed->resolveTenants();
        stub.release(path);
        QTRY_VERIFY(h.feed->tenants().contains(QStringLiteral("fabrikam.com")));
        QCOMPARE(stub.requests(path), 1);
        QCOMPARE(h.feed->tenants().value(QStringLiteral("fabrikam.com")), kTenant);
        QTRY_VERIFY(h.feed->tenants().contains(QStringLiteral("evil.com")));
        QCOMPARE(h.feed->tenants().value(QStringLiteral("evil.com")), QString());
        // Not a host name: never sent, known as none.
        QCOMPARE(h.feed->tenants().value(QStringLiteral("bad_host.com"), QStringLiteral("-")), QString());
        QCOMPARE(stub.totalRequests(), 2);
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY(request.header("Cookie").isEmpty() && request.header("Authorization").isEmpty());
            QVERIFY(!request.target.contains("me") && !request.target.contains('?'));
            QVERIFY(request.header("User-Agent").startsWith("Quillmor (+"));
        }
        // Once known, never asked again in this run.
        h.feed->resolveTenants();
        QTest::qWait(50);
        QCOMPARE(stub.totalRequests(), 2);

        // Refused: no entry, asked again at the next call.
        h.signInAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())));
        h.contacts({teamsContact("F", "f@x.com", "me@contoso.com")});
        h.feed->resolveTenants();
        QTRY_VERIFY(!h.feed->isLooking(QStringLiteral("contoso.com")));
        QVERIFY(!h.feed->tenants().contains(QStringLiteral("contoso.com")));
        h.signInAt(stub.url(QString()));
        stub.route("/contoso.com/v2.0/.well-known/openid-configuration", LoopbackHttpStub::json("{}", 404));
        h.feed->resolveTenants();
        QTRY_VERIFY(h.feed->tenants().contains(QStringLiteral("contoso.com")));
    }
};

QUILLMOR_TEST(TeamsFeedTest)
#include "TeamsFeedTest.moc"
