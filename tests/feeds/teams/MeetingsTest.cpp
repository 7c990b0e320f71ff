#include "feeds/teams/Meetings.h"

#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using Meetings::Kind;

QString kindText(const std::optional<Meetings::Link> &link)
{
    return link ? Meetings::rawValue(link->kind) + QLatin1Char(' ') + link->url : QString();
}

const QString kTeamsJoin = QStringLiteral("https://teams.microsoft.com/l/meetup-join/19%3Ameeting_AbC%40thread.v2/0?context=%7B%7D");

} // namespace

class MeetingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts are the event's URL, location and notes, in that order.
    void joinLinks_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("found"); // kind, blank, the address; empty for none
        const QString zoom = QStringLiteral("https://us02web.zoom.us/j/81234567890?pwd=Ab1");
        QTest::newRow("teams in angle brackets") << QStringList{{}, {}, "Join:\n<" + kTeamsJoin + ">\nThanks"}
                                                 << "teams " + kTeamsJoin;
        QTest::newRow("zoom ends a sentence") << QStringList{{}, "Dial in at " + zoom + ".", {}} << "zoom " + zoom;
        QTest::newRow("trailing comma and semicolon") << QStringList{zoom + ",;"} << "zoom " + zoom;
        // Scheme and host match in any letter case; the link comes back as the text wrote it.
        QTest::newRow("capital scheme and host") << QStringList{"HTTPS://TEAMS.MICROSOFT.COM/l/meetup-join/AbC"}
                                                 << "teams HTTPS://TEAMS.MICROSOFT.COM/l/meetup-join/AbC";
        QTest::newRow("zoom in capitals") << QStringList{"Join: HTTPS://ZOOM.US/j/123."} << "zoom HTTPS://ZOOM.US/j/123";
        QTest::newRow("capitals inside a safe link")
            << QStringList{"https://eur01.safelinks.protection.outlook.com/?url=HTTPS%3A%2F%2FMeet.Google.com%2FAbc-Defg-Hij&data=1"}
            << "meet HTTPS://Meet.Google.com/Abc-Defg-Hij";
        QTest::newRow("plain http zoom") << QStringList{"http://zoom.us/j/1"} << QString();
        QTest::newRow("zoom /s/") << QStringList{"https://zoom.us/s/1"} << QString();
        QTest::newRow("zoom /my/ on a numbered subdomain") << QStringList{"https://us05web.zoom.us/my/room"}
                                                           << "zoom https://us05web.zoom.us/my/room";
        QTest::newRow("zoom's name inside another host") << QStringList{"https://zoom.us.evil.example/j/1 https://evilzoom.us/j/1"}
                                                         << QString();
        QTest::newRow("meet bare slash") << QStringList{"https://meet.google.com/"} << QString();
        QTest::newRow("meet slash and two") << QStringList{"https://meet.google.com/ab"} << QString();
        QTest::newRow("meet slash and three") << QStringList{"https://meet.google.com/abc"} << "meet https://meet.google.com/abc";
        QTest::newRow("meet code") << QStringList{"https://meet.google.com/abc-defg-hij"} << "meet https://meet.google.com/abc-defg-hij";
        QTest::newRow("teams channel link") << QStringList{"https://teams.microsoft.com/l/channel/19%3Ax/General"} << QString();
        QTest::newRow("teams for personal use") << QStringList{"https://teams.live.com/meet/9876"} << "teams https://teams.live.com/meet/9876";
        QTest::newRow("teams under another subdomain") << QStringList{"https://x.teams.microsoft.com/l/meetup-join/1"} << QString();
        QTest::newRow("safe link around teams")
            << QStringList{"https://eur01.safelinks.protection.outlook.com/?url=" + QString::fromLatin1(QUrl::toPercentEncoding(kTeamsJoin))
                           + "&data=1"}
            << "teams " + kTeamsJoin;
        QTest::newRow("safe link without url, then zoom")
            << QStringList{"https://eur01.safelinks.protection.outlook.com/?data=1 and " + zoom} << "zoom " + zoom;
        QTest::newRow("safe link around a web page, then meet")
            << QStringList{"https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fexample.org%2F", "https://meet.google.com/abc-defg-hij"}
            << "meet https://meet.google.com/abc-defg-hij";
        QTest::newRow("earlier text wins over earlier link") << QStringList{{}, zoom, kTeamsJoin} << "zoom " + zoom;
        QTest::newRow("within a text the earlier link") << QStringList{"https://meet.google.com/abc-defg-hij " + zoom}
                                                        << "meet https://meet.google.com/abc-defg-hij";
        // Invitations come from anyone: what would open somewhere else is no link.
        QTest::newRow("user info before a host") << QStringList{"https://teams.microsoft.com@evil.example/l/meetup-join/1"} << QString();
        QTest::newRow("user info on the real host") << QStringList{"https://me:pw@teams.microsoft.com/l/meetup-join/1"} << QString();
        QTest::newRow("backslash") << QStringList{"https://evil.example\\@zoom.us/j/1"} << QString();
        QTest::newRow("broken escape") << QStringList{"https://zoom.us/j/1%zz"} << QString();
        QTest::newRow("safe link around user info")
            << QStringList{"https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fzoom.us%40evil.example%2Fj%2F1"} << QString();
        QTest::newRow("nothing") << QStringList{{}, {}, {}} << QString();
    }
    void joinLinks()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, found);
        QCOMPARE(kindText(Meetings::joinLink(texts)), found);
    }

    void candidates()
    {
        QCOMPARE(Meetings::candidates(QStringLiteral("a https:// b HTTPS://x.y/z'q \"https://a.b/(c)\" [https://e.f]")),
                 (QStringList{"https://", "HTTPS://x.y/z", "https://a.b/(c", "https://e.f"}));
        QVERIFY(Meetings::candidates(QStringLiteral("http://zoom.us/j/1 ftp://x")).isEmpty());
    }

    void appLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("work join, installed") << kTeamsJoin << true
                                              << "msteams:/l/meetup-join/19%3Ameeting_AbC%40thread.v2/0?context=%7B%7D";
        QTest::newRow("work join, not installed") << kTeamsJoin << false << kTeamsJoin;
        QTest::newRow("work join in capitals, installed") << "HTTPS://TEAMS.MICROSOFT.COM/l/meetup-join/AbC" << true
                                                          << "msteams:/l/meetup-join/AbC";
        QTest::newRow("personal, installed") << "https://teams.live.com/meet/9876" << true << "https://teams.live.com/meet/9876";
        QTest::newRow("/meet/ on the work host") << "https://teams.microsoft.com/meet/123?p=x" << true
                                                 << "https://teams.microsoft.com/meet/123?p=x";
        QTest::newRow("zoom, installed") << "https://zoom.us/j/1" << true << "https://zoom.us/j/1";
    }
    void appLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, installed);
        QFETCH(QString, opened);
        const std::optional<Meetings::Link> found = Meetings::joinLink({link});
        QVERIFY(found);
        QCOMPARE(Meetings::appURL(*found, installed).toString(QUrl::FullyEncoded), opened);
    }

    void callLinks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("url"); // empty: none
        const QString tenant = QStringLiteral("72F988BF-86F1-41AF-91AB-2D7CD011DB47");
        QTest::newRow("audio, web, trimmed") << " Ann@Contoso.com \n" << "audio" << false << QString()
                                             << "https://teams.microsoft.com/l/call/0/0?users=Ann@Contoso.com";
        QTest::newRow("video, app, tenant lowered") << "ann@contoso.com" << "video" << true << tenant
                                                    << "msteams:/l/call/0/0?users=ann@contoso.com&withVideo=true&tenantId=72f988bf-86f1-41af-91ab-2d7cd011db47";
        QTest::newRow("chat never has video") << "ann@contoso.com" << "chat" << true << QString()
                                              << "msteams:/l/chat/0/0?users=ann@contoso.com";
        QTest::newRow("a tenant that is no GUID is left out") << "ann@contoso.com" << "audio" << false << "contoso"
                                                              << "https://teams.microsoft.com/l/call/0/0?users=ann@contoso.com";
        QTest::newRow("no dot in the domain") << "ann@contoso" << "audio" << false << QString() << QString();
        // A typed address cannot add parameters of its own.
        QTest::newRow("parameters in the address") << "a&attach=x?y#z=1+b@c.d" << "chat" << false << QString()
                                                   << "https://teams.microsoft.com/l/chat/0/0?users=a%26attach%3Dx%3Fy%23z%3D1+b@c.d";
    }
    void callLinks()
    {
        QFETCH(QString, email);
        QFETCH(QString, mode);
        QFETCH(bool, installed);
        QFETCH(QString, tenant);
        QFETCH(QString, url);
        const std::optional<QUrl> built = Meetings::callURL(email, *Meetings::callModeFromRaw(mode), installed,
                                                            tenant.isNull() ? std::nullopt : std::optional(tenant));
        QCOMPARE(built ? built->toString(QUrl::FullyEncoded) : QString(), url);
    }

    void emails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("email");
        QTest::newRow("shortest") << "a@b.c" << true;
        QTest::newRow("empty local part") << "@b.c" << false;
        QTest::newRow("no dot") << "a@b" << false;
        QTest::newRow("leading dot") << "a@.b.c" << false;
        QTest::newRow("trailing dot") << "a@b.c." << false;
        QTest::newRow("two at signs") << "a@b@c.d" << false;
        QTest::newRow("trailing blank") << "a@b.c " << false;
        QTest::newRow("colon") << "a:x@b.c" << false;
        QTest::newRow("backslash") << "a\\x@b.c" << false;
        QTest::newRow("254 characters") << QString(250, u'a') + "@b.c" << true;
        QTest::newRow("255 characters") << QString(251, u'a') + "@b.c" << false;
        // Counted as people count them: an accent that combines is part of its letter.
        QTest::newRow("254 with combining accents") << QString(125, u'e') + QString(125, QChar(0x301)) + "@b.c" << true;
    }
    void emails()
    {
        QFETCH(QString, text);
        QFETCH(bool, email);
        QCOMPARE(Meetings::isEmail(text), email);
    }

    void domainsAndTenants()
    {
        QCOMPARE(Meetings::domain(QStringLiteral(" Me@Fabrikam.COM \n")), std::optional<QString>(QStringLiteral("fabrikam.com")));
        QCOMPARE(Meetings::domain(QStringLiteral("me@fabrikam")), std::nullopt);
        QVERIFY(Meetings::isTenantID(QStringLiteral("72F988BF-86f1-41af-91ab-2d7cd011db47")));
        QVERIFY(!Meetings::isTenantID(QStringLiteral(" 72f988bf-86f1-41af-91ab-2d7cd011db47")));
        const auto tenantOf = [](const char *json) { return Meetings::tenantID(QByteArray(json)).value_or(QStringLiteral("-")); };
        QCOMPARE(tenantOf("{\"issuer\":\"https://login.microsoftonline.com/72F988BF-86F1-41AF-91AB-2D7CD011DB47/v2.0\"}"),
                 QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47"));
        QCOMPARE(tenantOf("{\"issuer\":\"https://login.microsoftonline.com.evil.example/72f988bf-86f1-41af-91ab-2d7cd011db47/v2.0\"}"),
                 QStringLiteral("-"));
        QCOMPARE(tenantOf("{\"issuer\":\"https://login.microsoftonline.com/{tenantid}/v2.0\"}"), QStringLiteral("-"));
        QCOMPARE(tenantOf("{\"issuer\":7}"), QStringLiteral("-"));
        QCOMPARE(tenantOf("[\"issuer\"]"), QStringLiteral("-"));
        QCOMPARE(tenantOf("not json"), QStringLiteral("-"));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first and family with particles") << "Jan van der Berg" << "JB";
        QTest::newRow("particle and family only") << "van Dijk" << "D";
        QTest::newRow("single name") << "anna" << "A";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("particles only") << "de la" << "?";
        QTest::newRow("accented first letter") << "émile zola" << "ÉZ";
        QTest::newRow("combining accent stays with its letter") << QString::fromUtf16(u"e\u0301mile") << QString::fromUtf16(u"E\u0301");
        QTest::newRow("sharp s grows") << "ßara" << "SS";
        QTest::newRow("blanks of any kind") << "\tAnn\u00a0 \nLee " << "AL";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, letters);
        QCOMPARE(Meetings::initials(name), letters);
    }

    void places_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("place"); // null: none
        QTest::newRow("link; room") << kTeamsJoin + "; Room 4.12" << "Room 4.12";
        QTest::newRow("label only, any case") << "MICROSOFT TEAMS MEETING" << QString();
        QTest::newRow("label, room") << "Microsoft Teams-vergadering, Zaal 3" << "Zaal 3";
        QTest::newRow("blank") << " \n " << QString();
        QTest::newRow("room kept as written") << "  <Room 1>  " << "Room 1";
    }
    void places()
    {
        QFETCH(QString, location);
        QFETCH(QString, place);
        QCOMPARE(Meetings::place(location).value_or(QString()), place);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty at 0") << "" << qint64(0) << "08e31007b58142b1";
        QTest::newRow("abc at 0") << "abc" << qint64(0) << "6363ea2d763a6b3f";
        QTest::newRow("abc within the same second") << "abc" << qint64(999) << "6363ea2d763a6b3f";
        QTest::newRow("before 1970, cut toward zero") << "Weekly sync" << qint64(-1500) << "b33b1180a9623b7d";
    }
    void keys()
    {
        QFETCH(QString, id);
        QFETCH(qint64, ms);
        QFETCH(QString, key);
        QCOMPARE(Meetings::key(id, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), key);
        QVERIFY(Meetings::key(id, QDateTime::fromMSecsSinceEpoch(ms + 1000, Qt::UTC)) != key);
    }

    void rawValues()
    {
        QCOMPARE(Meetings::kindFromRaw(QStringLiteral("zoom")), std::optional(Kind::zoom));
        QCOMPARE(Meetings::kindFromRaw(QStringLiteral("Zoom")), std::nullopt);
        for (const Meetings::CallMode mode : Meetings::allCallModes)
            QCOMPARE(Meetings::callModeFromRaw(Meetings::rawValue(mode)), std::optional(mode));
    }

    // Seeded damage of invitation text: whatever comes out is an https address on one of the
    // hosts, without user info; nothing crashes.
    void damagedTextGivesSoundLinks()
    {
        const QString seedText = QStringLiteral("Join <%1> or https://us02web.zoom.us/j/1?pwd=x, https://meet.google.com/abc-defg-hij; "
                                                "https://eur01.safelinks.protection.outlook.com/?url=%2 (Room 1)")
                                     .arg(kTeamsJoin, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://zoom.us/my/x"))));
        static const QString noise = QStringLiteral("@:/\\?#%&=. <>\"'),;]\n\u00e9xZ0");
        static const QStringList hosts{"teams.microsoft.com", "teams.live.com", "teams.cloud.microsoft", "meet.google.com"};
        for (quint32 seed = 1; seed <= 400; ++seed) {
            QRandomGenerator random(seed);
            QString text = seedText;
            for (int e = 1 + int(random.bounded(6)); e > 0; --e) {
                const qsizetype at = random.bounded(qint64(text.size()));
                if (random.bounded(2))
                    text[at] = noise.at(random.bounded(int(noise.size())));
                else
                    text.insert(at, noise.at(random.bounded(int(noise.size()))));
            }
            Meetings::place(text);
            Meetings::initials(text);
            Meetings::isEmail(text);
            Meetings::tenantID(text.toUtf8());
            const std::optional<Meetings::Link> link = Meetings::joinLink({text});
            if (!link)
                continue;
            const QUrl address = link->address();
            const QString host = address.host();
            QVERIFY2(address.scheme() == u"https" && address.userInfo().isEmpty()
                         && (hosts.contains(host) || host == u"zoom.us" || host.endsWith(u".zoom.us")),
                     qPrintable(QString::number(seed) + u' ' + link->url));
        }
    }
};

QUILLMOR_TEST(MeetingsTest)
#include "MeetingsTest.moc"
