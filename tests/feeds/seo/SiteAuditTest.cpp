#include "feeds/seo/SiteAudit.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QSslConfiguration>
#include <QTest>

namespace {

LoopbackHttpStub::Answer text(QByteArray body, int status = 200)
{
    return {status, "text/html", std::move(body), false, {}};
}

LoopbackHttpStub::Answer movedTo(const QUrl &to)
{
    LoopbackHttpStub::Answer a = text("moved", 301);
    a.headers.append({"Location", to.toEncoded()});
    return a;
}

// A page that passes every markup check.
const QByteArray kGoodPage = "<!doctype html><html lang=\"en-GB\"><head>\n"
                             "<title>Quillmor &amp; the bar</title>\n"
                             "<meta name=\"description\" content=\"Quillmor drives a DiderOro X from this computer: pages, cards and feeds for the bar.\">\n"
                             "<meta name=\"viewport\" content=\"width=device-width\">\n"
                             "<link rel=\"canonical\" href=\"/\">\n"
                             "<meta property=\"og:title\" content=\"Quillmor\"><meta content=\"/card.png\" property=\"og:image\">\n"
                             "</head><body><h1>Quillmor</h1></body></html>";

QSslConfiguration trusting(const TestIdentity &identity)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({identity.certificate});
    return tls;
}

std::optional<QJsonObject> audit(const QUrl &url, const SiteAudit::RunOptions &options = {})
{
    const auto outcome = TestTask::finish(SiteAudit::run(url.toString(), options));
    return outcome.value.value_or(std::nullopt);
}

// "id:state:detail" of every row, in the order the audit gives them.
QStringList rowsOf(const QJsonObject &result)
{
    QStringList rows;
    for (const QJsonValue &row : result.value("checks").toArray()) {
        const QJsonObject r = row.toObject();
        rows << r.value("id").toString() + u':' + r.value("state").toString() + u':' + r.value("detail").toString();
    }
    return rows;
}

QString stateOf(const QJsonObject &result, const QString &id)
{
    for (const QJsonValue &row : result.value("checks").toArray()) {
        if (row.toObject().value("id").toString() == id)
            return row.toObject().value("state").toString() + u':' + row.toObject().value("detail").toString();
    }
    return QStringLiteral("absent");
}

} // namespace

// The page audit: the address tidier, what the markup and robots.txt say, and whole runs
// against our own pages on the loopback stub, plain and over TLS.
class SiteAuditTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void normalized_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << "Example.COM" << "https://example.com/";
        QTest::newRow("spaces, fragment, path kept") << "  www.Example.com/blog?a=1#top\n" << "https://www.example.com/blog?a=1";
        QTest::newRow("upper-case scheme") << "HTTPS://example.com" << "https://example.com/";
        QTest::newRow("plain http and a port") << "http://example.com:8080" << "http://example.com:8080/";
        QTest::newRow("no dot") << "localhost" << "";
        QTest::newRow("other scheme") << "ftp://example.com" << "";
        QTest::newRow("file address") << "file:///etc/passwd" << "";
        QTest::newRow("empty") << "  " << "";
        QTest::newRow("space in host") << "exa mple.com" << "";
    }
    void normalized()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(SiteAudit::normalized(typed), expected);
    }

    void clean_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entities and runs of space") << " A &amp; B\n\t&#39;C&#39; " << "A & B 'C'";
        QTest::newRow("&amp; first makes a quote") << "say &amp;quot;hi&quot;" << "say \"hi\"";
    }
    void clean()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(SiteAudit::clean(title), expected);
    }

    void meta_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("name before content") << R"(<META NAME="Description" content='Hi there'>)" << "description" << std::optional<QString>("Hi there");
        QTest::newRow("content before name") << R"(<meta content="wide" name="viewport">)" << "viewport" << std::optional<QString>("wide");
        QTest::newRow("empty content is present") << R"(<meta name="viewport" content="">)" << "viewport" << std::optional<QString>("");
        QTest::newRow("key is literal") << R"(<meta name="oxg:title" content="x">)" << "o.g:title" << std::optional<QString>();
        QTest::newRow("absent") << R"(<meta name="robots" content="noindex">)" << "description" << std::optional<QString>();
    }
    void meta()
    {
        QFETCH(QString, markup);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SiteAudit::meta(key, markup, QStringLiteral("name")), expected);
    }

    void blocksEverything_data()
    {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<bool>("blocks");
        QTest::newRow("all crawlers, /") << "User-agent: *\nDisallow: /\n" << true;
        QTest::newRow("CRLF and spaces") << "USER-AGENT:  * \r\n\r\n  Disallow:\t/ \r\n" << true;
        QTest::newRow("a longer path") << "User-agent: *\nDisallow: /private\n" << false;
        QTest::newRow("the last user-agent decides") << "User-agent: *\nUser-agent: Googlebot\nDisallow: /\n" << false;
        QTest::newRow("behind a comment") << "User-agent: *\n# Disallow: /\n" << false;
        QTest::newRow("a named crawler only") << "User-agent: Bingbot\nDisallow: /\n" << false;
    }
    void blocksEverything()
    {
        QFETCH(QString, robots);
        QFETCH(bool, blocks);
        QCOMPARE(SiteAudit::blocksEverything(robots), blocks);
    }

    void markupRows_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        const QString tenChars = QStringLiteral("<title>0123456789</title>");
        QTest::newRow("title of 9") << "<title>012345678</title>" << "title" << "warn:9 characters";
        QTest::newRow("title of 10") << tenChars << "title" << "ok:10 characters";
        QTest::newRow("title of 65") << "<title>" + QString(65, u'x') + "</title>" << "title" << "ok:65 characters";
        QTest::newRow("title of 66") << "<title>" + QString(66, u'x') + "</title>" << "title" << "warn:66 characters";
        QTest::newRow("title after the head") << "<head></head><title>0123456789</title>" << "title" << "fail:missing";
        QTest::newRow("accents count once") << QString::fromUtf8("<title>cafe\xCC\x81 cafe\xCC\x81</title>") << "title" << "warn:9 characters";
        QTest::newRow("empty description") << R"(<meta name="description" content="">)" << "description" << "fail:missing";
        QTest::newRow("two h1") << "<h1>a</h1><H1 class=x>b</h1>" << "h1" << "warn:2 found";
        QTest::newRow("no h1, an h10") << "<h10>a</h10>" << "h1" << "fail:0 found";
        QTest::newRow("noindex") << R"(<meta name="robots" content="NoIndex, follow">)" << "indexable" << "fail:noindex";
        QTest::newRow("no lang") << "<html><head>" << "lang" << "warn:";
        QTest::newRow("canonical") << R"(<link href="/" rel=canonical>)" << "canonical" << "ok:";
        QTest::newRow("social needs both") << R"(<meta property="og:title" content="x">)" << "social" << "warn:";
    }
    void markupRows()
    {
        QFETCH(QString, page);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QString found = QStringLiteral("absent");
        for (const QJsonObject &row : SiteAudit::markup(page).checks) {
            if (row.value("id").toString() == id)
                found = row.value("state").toString() + u':' + row.value("detail").toString();
        }
        QCOMPARE(found, expected);
    }

    void certDays_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<qint64>("days");
        QTest::newRow("14 days 23 hours") << qint64(14 * 86400 + 23 * 3600) << qint64(14);
        QTest::newRow("expired an hour ago") << qint64(-3600) << qint64(0);
        QTest::newRow("expired a day and a half ago") << qint64(-36 * 3600) << qint64(-1);
    }
    void certDays()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(qint64, days);
        const QSslCertificate certificate = TestCertificates::loopbackServer().certificate;
        QCOMPARE(SiteAudit::certDays(certificate, certificate.expiryDate().addSecs(-secondsLeft)), std::optional<qint64>(days));
    }

    // Over TLS with a certificate only the run's own set-up trusts; plain http on a second
    // port sends the browser to it; robots.txt names the sitemap.
    void wholeRunOverTLS()
    {
        ScopedTimeScale realTime(1); // nothing here waits out a time-out: a busy machine keeps them whole
        const TestIdentity &identity = TestCertificates::loopbackServer30Days();
        LoopbackHttpStub site(identity);
        LoopbackHttpStub plain;
        site.route("/", text(kGoodPage));
        site.route("/robots.txt", text("User-agent: *\nDisallow: /private\n  Sitemap: /ignored.xml\nSitemap: " + site.url("/maps/all.xml").toEncoded()
                                       + "\nSitemap: /second.xml\n"));
        site.route("/maps/all.xml", text("<urlset><url><loc>a</loc></url><LOC>b</LOC><loc>c</loc></urlset>"));
        plain.route("/", movedTo(site.url("/")));
        const std::optional<QJsonObject> result = audit(site.url("/"), {trusting(identity), plain.port()});
        QVERIFY(result);
        // The response time is the real one: a busy machine can push a loopback handshake
        // past 800 ms, so the row's level is checked against the time it reports.
        const qint64 ms = result->value("ms").toInteger();
        const QString speed = ms < 800 ? "ok" : ms < 1800 ? "warn" : "fail";
        const int slow = speed == "ok" ? 0 : 1;
        QCOMPARE(rowsOf(*result), (QStringList{"status:ok:HTTP 200", "speed:" + speed + ":" + QString::number(ms) + " ms",
                                               "title:ok:18 characters", "description:ok:84 characters", "h1:ok:", "indexable:ok:",
                                               "canonical:ok:", "lang:ok:", "viewport:ok:", "social:ok:", "https:ok:", "redirect:ok:",
                                               "cert:ok:29 days left", "robots:ok:", "sitemap:ok:3 addresses"}));
        QCOMPARE(result->value("certDays").toInteger(), 29);
        QCOMPARE(result->value("title").toString(), QStringLiteral("Quillmor & the bar"));
        QCOMPARE(result->value("ok").toInteger(), 15 - slow);
        QCOMPARE(result->value("fail").toInteger() + result->value("warn").toInteger(), slow);
        QCOMPARE(result->value("status").toInteger(), 200);
        QCOMPARE(site.received().first().header("User-Agent"),
                 QByteArray("Mozilla/5.0 (Macintosh) Quillmor-SEO/1.0 (+https://github.com/tavelmoor/quillmor)"));
        QCOMPARE(site.requests("/sitemap.xml"), 0);
        QCOMPARE(plain.requests("/"), 1);
    }

    // A plain page that answers 404, a robots.txt that shuts every crawler out and names a
    // local file as its sitemap: the file is "not found" and nothing asks for it.
    void plainPageAndHostileRobots()
    {
        LoopbackHttpStub site;
        site.route("/", text("<html><head><title>Gone</title></head></html>", 404));
        site.route("/robots.txt", text("User-agent: *\nDisallow: /\nSitemap: file:///etc/passwd\n"));
        site.route("/sitemap.xml", text("<loc>x</loc>"));
        const std::optional<QJsonObject> result = audit(site.url("/"));
        QVERIFY(result);
        const QStringList rows = rowsOf(*result);
        QCOMPARE(rows.first(), QStringLiteral("status:fail:HTTP 404"));
        QCOMPARE(stateOf(*result, "https"), QStringLiteral("fail:"));
        QCOMPARE(stateOf(*result, "redirect"), QStringLiteral("absent"));
        QCOMPARE(stateOf(*result, "cert"), QStringLiteral("absent"));
        QCOMPARE(stateOf(*result, "robots"), QStringLiteral("fail:blocks every crawler"));
        QCOMPARE(stateOf(*result, "sitemap"), QStringLiteral("warn:not found"));
        QCOMPARE(site.requests("/sitemap.xml"), 0);
        QVERIFY(result->value("certDays").isNull());
        // Fails first, then warnings, then the rest, each in table order.
        QStringList states;
        for (const QString &row : rows)
            states << row.section(u':', 1, 1);
        QStringList sorted = states;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            const QStringList order{"fail", "warn", "ok"};
            return order.indexOf(a) < order.indexOf(b);
        });
        QCOMPARE(states, sorted);
        QCOMPARE(result->value("ok").toInteger() + result->value("warn").toInteger() + result->value("fail").toInteger(), rows.size());
    }

    // Bodies are cut while they arrive: what came before the cap is used, and a server that
    // never ends its page, robots.txt or sitemap cannot fill memory.
    void bodiesAreCut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("endless page") << "/" << "h1" << "ok:";
        QTest::newRow("endless robots.txt") << "/robots.txt" << "robots" << "ok:";
        QTest::newRow("endless sitemap") << "/sitemap.xml" << "sitemap" << "ok:1 addresses";
    }
    void bodiesAreCut()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        ScopedTimeScale realTime(1); // megabytes take real time, even on loopback
        LoopbackHttpStub site;
        site.route("/", text("<html><head></head><h1>x</h1>"));
        site.route("/robots.txt", text("User-agent: *\n"));
        site.route("/sitemap.xml", text("<loc>x</loc>"));
        LoopbackHttpStub::Answer endless = text(path == u"/" ? QByteArray("<h1>x</h1>") : path == u"/sitemap.xml" ? QByteArray("<loc>x</loc>")
                                                                                                                   : QByteArray("User-agent: *\n"));
        endless.endless = true;
        site.route(path, endless);
        const std::optional<QJsonObject> result = audit(site.url("/"));
        QVERIFY(result);
        QCOMPARE(stateOf(*result, id), expected);
    }

    void bigPageReadToTheCap()
    {
        ScopedTimeScale realTime(1);
        LoopbackHttpStub site;
        // An H1 inside the first 2,000,000 bytes and one after it.
        site.route("/", text("<html><head></head><h1>in</h1>" + QByteArray(2'100'000, ' ') + "<h1>out</h1>" + QByteArray(900'000, ' ')));
        const std::optional<QJsonObject> result = audit(site.url("/"));
        QVERIFY(result);
        QCOMPARE(stateOf(*result, "h1"), QStringLiteral("ok:"));
    }

    void stalledRobotsAndSitemapTimeOut()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.05); // 15 s each: 750 ms, the sitemap's request reaches the stub first
        LoopbackHttpStub site;
        site.route("/", text(kGoodPage));
        LoopbackHttpStub::Answer held = text("never");
        held.hold = true;
        site.route("/robots.txt", held);
        site.route("/sitemap.xml", held);
        const std::optional<QJsonObject> result = audit(site.url("/"));
        QVERIFY(result);
        QCOMPARE(stateOf(*result, "robots"), QStringLiteral("warn:missing"));
        QCOMPARE(stateOf(*result, "sitemap"), QStringLiteral("warn:not found"));
        QCOMPARE(site.requests("/sitemap.xml"), 1);
    }

    // Trust is the platform's: an expired certificate fails the page, so there is no audit.
    void expiredCertificateGivesNothing()
    {
        const TestIdentity &identity = TestCertificates::expiredLoopbackServer();
        LoopbackHttpStub site(identity);
        site.route("/", text(kGoodPage));
        QCOMPARE(audit(site.url("/"), {trusting(identity), std::nullopt}), std::nullopt);
        QCOMPARE(audit(QUrl(QStringLiteral("https://")), {}), std::nullopt);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(SiteAuditTest)
#include "SiteAuditTest.moc"
