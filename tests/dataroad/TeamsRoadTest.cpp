#include "DataRoadBench.h"
#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/teams/TeamsFeed.h"
#include "foundation/TeamsContact.h"
#include "foundation/Timing.h"
#include "support/FakeSchemeHandlers.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QTest>

namespace {
const QByteArray kRoadTenant = "72f988bf-86f1-41af-91ab-2d7cd011db47";
const QString kRoadTeamsLink = QStringLiteral("https://teams.microsoft.com/l/meetup-join/19%3Ameeting_x%40thread.v2/0");

TeamsContact roadContact(const char *name, const char *email, const char *account = "")
{
    TeamsContact contact;
    contact.name = QString::fromUtf8(name);
    contact.email = QString::fromUtf8(email);
    contact.account = QString::fromUtf8(account);
    return contact;
}

// Two meetings five minutes from whenever the feed reads: one with a Teams link, one
// without a link but with a guest.
QCoro::Task<QList<CalOccurrence>> roadMeetings(QDateTime, QDateTime, QStringList)
{
    const QDateTime start = Timing::now().addSecs(300);
    CalOccurrence planning;
    planning.uid = QStringLiteral("planning");
    planning.summary = QStringLiteral("Planning");
    planning.start = start;
    planning.end = start.addSecs(1800);
    planning.url = kRoadTeamsLink;
    CalOccurrence offline = planning;
    offline.uid = QStringLiteral("offline");
    offline.summary = QStringLiteral("Offline");
    offline.url.clear();
    offline.attendees = {CalAttendee{QStringLiteral("ann@contoso.com"), QStringLiteral("ACCEPTED")}};
    co_return QList<CalOccurrence>{planning, offline};
}

QByteArray roadAnswer(const QByteArray &wire)
{
    return Wire::statusLine(wire).mid(9) + ' ' + Wire::body(wire);
}

} // namespace

// The Teams page's actions through the real data server to the real feed: this computer
// opens nothing here (the road has no opener), and the bar still hears ok.
class TeamsRoadTest : public QObject
{
    Q_OBJECT

    // One road for the tables: a Teams feed with a recording opener, fake URL handlers and
    // its tenant lookups at a stub, behind the real data server; four contacts (no "Call
    // from", an organisation found, a domain without one, an address that is none).
    std::unique_ptr<LoopbackHttpStub> m_signIn;
    std::unique_ptr<DataRoadBench> m_road;
    FakeSchemeHandlers m_handlers;
    QList<QUrl> m_opened;
    TeamsFeed *m_teams = nullptr;

    QByteArray post(const QByteArray &path)
    {
        return roadAnswer(RoadWire::get(m_road->port(), path, "POST", {"X-Quillmor: action"}));
    }
    void useTeams(bool installed)
    {
        m_handlers.schemes = installed ? QSet<QString>{QStringLiteral("msteams")} : QSet<QString>{};
        m_opened.clear();
        m_road->said.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_signIn = std::make_unique<LoopbackHttpStub>();
        m_signIn->route("/fabrikam.com/v2.0/.well-known/openid-configuration",
                        LoopbackHttpStub::json("{\"issuer\":\"https://login.microsoftonline.com/" + kRoadTenant.toUpper() + "/v2.0\"}"));
        m_signIn->route("/northwind.com/v2.0/.well-known/openid-configuration", LoopbackHttpStub::json("{}", 404));
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"))
            .setValue(QLatin1String(FeedHosts::microsoftSignIn.key), m_signIn->url(QString()));
        m_road = std::make_unique<DataRoadBench>(QStringList{QStringLiteral("chess")}, std::function<void(HubFeedSeams &)>(), QStringList(),
                                                 [this](QList<PageInfo> &catalogue) {
            for (PageInfo &page : catalogue) {
                if (page.id != QLatin1String("teams"))
                    continue;
                page.feed = [this](const FeedContext &hubs) {
                    FeedContext context = hubs;
                    context.openUrl = [this](const QUrl &url) {
                        m_opened.append(url);
                        return true;
                    };
                    TeamsFeed::Seams seams;
                    seams.calendarAccess = [] { return true; };
                    seams.occurrences = &roadMeetings;
                    seams.handlers = &m_handlers;
                    return std::unique_ptr<Feed>(std::make_unique<TeamsFeed>(context, seams));
                };
            }
        });
        m_road->settings->setTeamsContacts({roadContact("Ann", "ann@contoso.com"), roadContact("Bo", "bo@fabrikam.com", " me@FABRIKAM.com "),
                                            roadContact("Cy", "cy@northwind.com", "me@northwind.com"), roadContact("Di", "di at home")});
        m_road->hub->startBarDataServer();
        m_teams = qobject_cast<TeamsFeed *>(m_road->hub->feed(QStringLiteral("teams")));
        QVERIFY(m_teams);
        m_teams->resolveTenants();
        QTRY_COMPARE(m_teams->tenants().size(), 2);
    }
    void cleanupTestCase()
    {
        m_road.reset();
        m_signIn.reset();
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).remove(QLatin1String(FeedHosts::microsoftSignIn.key));
    }

    // What the bar's Call, Video and Chat do for every place of the speed dial, with and
    // without Teams on this computer: the link this computer opens, the bar's answer and
    // the sentence reported.
    void callsOverHttp_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("opened"); // empty: nothing opens, nothing is said
        QTest::addColumn<QString>("sentence");
        struct Mode {
            const char *raw;
            const char *path;
            const char *query;
            const char *words;
        };
        const Mode modes[] = {{"audio", "call", "", "Call to"}, {"video", "call", "&withVideo=true", "Video call to"}, {"chat", "chat", "", "Chat with"}};
        struct Person {
            const char *position;
            const char *name;
            const char *users; // null: no call
            QByteArray tenant;
        };
        const Person people[] = {{"0", "Ann", "ann@contoso.com", {}},
                                 {"1", "Bo", "bo@fabrikam.com", "&tenantId=" + kRoadTenant},
                                 {"2", "Cy", "cy@northwind.com", {}},
                                 {"3", "Di", nullptr, {}},
                                 {"7", "past the list", nullptr, {}}};
        const QByteArray ok = "200 OK {\"ok\":true}";
        const QByteArray missing = "404 Not Found no such contact";
        for (const bool installed : {false, true}) {
            const QString base = installed ? QStringLiteral("msteams:/l/") : QStringLiteral("https://teams.microsoft.com/l/");
            for (const Mode &mode : modes) {
                for (const Person &person : people) {
                    const QByteArray path = QByteArray("/teams/call/") + person.position + '/' + mode.raw;
                    const char *tag = installed ? "app" : "web";
                    if (!person.users) {
                        QTest::addRow("%s %s %s", person.name, mode.raw, tag) << path << installed << missing << QString() << QString();
                        continue;
                    }
                    QTest::addRow("%s %s %s", person.name, mode.raw, tag)
                        << path << installed << ok
                        << base + QLatin1String(mode.path) + QStringLiteral("/0/0?users=") + QLatin1String(person.users)
                               + QLatin1String(mode.query) + QString::fromLatin1(person.tenant)
                        << QStringLiteral("Teams: %1 %2 from the bar.").arg(QLatin1String(mode.words), QLatin1String(person.name));
                }
            }
            // Shapes the bar never sends: the hub refuses them before the feed.
            for (const char *wrong : {"/teams/call/8/audio", "/teams/call/-1/audio", "/teams/call/0/voice", "/teams/call/0"})
                QTest::addRow("%s %s", wrong, installed ? "app" : "web") << QByteArray(wrong) << installed
                                                                         << QByteArray("400 Bad Request not a Teams request") << QString() << QString();
        }
    }
    void callsOverHttp()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, installed);
        QFETCH(QByteArray, answer);
        QFETCH(QString, opened);
        QFETCH(QString, sentence);
        useTeams(installed);
        QCOMPARE(post(path), answer);
        QStringList urls;
        for (const QUrl &url : std::as_const(m_opened))
            urls << url.toString(QUrl::FullyEncoded);
        QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(m_road->said, sentence.isEmpty() ? QStringList() : QStringList{sentence});
    }

    // Join from the bar with the key the card gives: the app link with Teams, the meeting's
    // own https link without; a listed meeting without a link is no meeting to join.
    void joinOverHttp()
    {
        QJsonArray meetings;
        const auto card = [this] {
            return QJsonDocument::fromJson(Wire::body(RoadWire::get(m_road->port(), "/teams/data.json"))).object();
        };
        // The fetch makes the page wanted; its loop then reads the calendars.
        QTRY_VERIFY((meetings = card().value(QLatin1String("meetings")).toArray()).size() == 2);
        const QByteArray planning = meetings.at(0).toObject().value(QLatin1String("key")).toString().toLatin1();
        const QByteArray offline = meetings.at(1).toObject().value(QLatin1String("key")).toString().toLatin1();
        QCOMPARE(meetings.at(0).toObject().value(QLatin1String("kind")).toString(), QStringLiteral("teams"));

        useTeams(false);
        QCOMPARE(post("/teams/join/" + planning), QByteArray("200 OK {\"ok\":true}"));
        QCOMPARE(m_opened, QList<QUrl>{QUrl(kRoadTeamsLink)});
        QCOMPARE(m_road->said, QStringList{QStringLiteral("Teams: Joined Planning from the bar.")});

        useTeams(true);
        QCOMPARE(post("/teams/join/" + planning), QByteArray("200 OK {\"ok\":true}"));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().toString(QUrl::FullyEncoded), QStringLiteral("msteams:/l/meetup-join/19%3Ameeting_x%40thread.v2/0"));

        useTeams(true);
        QCOMPARE(post("/teams/join/" + offline), QByteArray("404 Not Found no such meeting"));
        QVERIFY(m_opened.isEmpty() && m_road->said.isEmpty());
    }

    void actionsOverHttp()
    {
        DataRoadBench bench(QStringList{QStringLiteral("chess")});
        TeamsContact ann;
        ann.name = QStringLiteral("Ann");
        ann.email = QStringLiteral("ann@contoso.com");
        bench.settings->setTeamsContacts({ann});
        bench.hub->startBarDataServer();
        const auto post = [&bench](const QByteArray &path) {
            return roadAnswer(RoadWire::get(bench.port(), path, "POST", {"X-Quillmor: action"}));
        };
        QCOMPARE(post("/teams/call/0/video"), QByteArray("200 OK {\"ok\":true}"));
        QVERIFY2(bench.said.contains(QStringLiteral("Teams: Could not open Teams for Ann from the bar.")), qPrintable(bench.said.join(u'|')));
        QCOMPARE(post("/teams/call/1/chat"), QByteArray("404 Not Found no such contact"));
        QCOMPARE(post("/teams/join/0123456789abcdef"), QByteArray("404 Not Found no such meeting"));
        QCOMPARE(post("/teams/join/0123456789ABCDEF"), QByteArray("400 Bad Request not a Teams request"));
        const QJsonObject card = QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/teams/data.json"))).object();
        QCOMPARE(card.value(QLatin1String("contacts")).toArray().size(), 1);
        QCOMPARE(card.value(QLatin1String("authorized")), QJsonValue(false));
    }
};

QUILLMOR_TEST(TeamsRoadTest)
#include "TeamsRoadTest.moc"
