#include "feeds/seo/GoogleTokens.h"
#include "feeds/seo/SiteAudit.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(std::optional<GoogleTokens>)
Q_DECLARE_METATYPE(SiteAudit::Row)

namespace {
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

SiteAudit::Row row(const QString &key, double clicks, double impressions = 0, double ctr = 0, double position = 0)
{
    return SiteAudit::Row{key.isEmpty() ? QStringList() : QStringList{key}, clicks, impressions, ctr, position};
}
} // namespace

// Google's answers shaped for the card, the property chosen for a site, Search Console's
// days, the glance line's counts and the stored token records.
class SiteResultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageSpeed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("scores round halves away from zero; null and missing left out")
            << QByteArray(R"({"lighthouseResult":{"categories":{"performance":{"score":0.875},"seo":{"score":0.005},
                           "accessibility":{"score":null},"best-practices":{"score":0.5}}}})")
            << QByteArray(R"({"performance":88,"seo":1,"bestPractices":50,"lab":{}})");
        QTest::newRow("lab: times cut, cls to three places")
            << QByteArray(R"({"lighthouseResult":{"audits":{"largest-contentful-paint":{"numericValue":2512.9},
                           "cumulative-layout-shift":{"numericValue":0.0625},"total-blocking-time":{"numericValue":99.99},
                           "first-contentful-paint":{"numericValue":"fast"}}}})")
            << QByteArray(R"({"lab":{"lcp":2512,"cls":0.063,"tbt":99}})");
        QTest::newRow("field: cls percentile over 100, category lower-cased or empty")
            << QByteArray(R"({"loadingExperience":{"metrics":{"CUMULATIVE_LAYOUT_SHIFT_SCORE":{"percentile":7,"category":"FAST"},
                           "INTERACTION_TO_NEXT_PAINT":{"percentile":180},"LARGEST_CONTENTFUL_PAINT_MS":{"category":"SLOW"}}}})")
            << QByteArray(R"({"lab":{},"field":{"cls":{"p75":0.07,"cat":"fast"},"inp":{"p75":180,"cat":""}}})");
        QTest::newRow("nothing of either") << QByteArray(R"({"lighthouseResult":[],"loadingExperience":{"metrics":{}}})")
                                           << QByteArray(R"({"lab":{}})");
    }
    void pageSpeed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        QCOMPARE(SiteAudit::pageSpeed(objectOf(answer)), objectOf(expected));
    }

    void googleError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString long300 = QString(299, u'x') + QStringLiteral("y");
        QTest::newRow("message cut to 200") << (R"({"error":{"message":")" + long300.toUtf8() + R"("},"error_description":"d"})")
                                            << std::optional<QString>(long300.left(200));
        QTest::newRow("description before a text error") << QByteArray(R"({"error":"invalid_grant","error_description":"Bad Request"})")
                                                         << std::optional<QString>(QStringLiteral("Bad Request"));
        QTest::newRow("only a text error") << QByteArray(R"({"error":"invalid_client"})") << std::optional<QString>(QStringLiteral("invalid_client"));
        QTest::newRow("object error without message") << QByteArray(R"({"error":{"code":403}})") << std::optional<QString>();
        QTest::newRow("a list") << QByteArray(R"([{"error":"x"}])") << std::optional<QString>();
        QTest::newRow("not JSON") << QByteArray("<html>") << std::optional<QString>();
    }
    void googleError()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SiteAudit::googleError(body), expected);
    }

    void matchProperty_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<std::optional<QString>>("expected");
        const QStringList prefixes{"https://example.com/", "https://example.com/blog/"};
        QTest::newRow("longest prefix") << "https://example.com/blog/post" << prefixes << std::optional<QString>("https://example.com/blog/");
        QTest::newRow("domain before prefixes") << "https://example.com/blog/post" << (prefixes + QStringList{"sc-domain:example.com"})
                                                << std::optional<QString>("sc-domain:example.com");
        QTest::newRow("www. and its whole host") << "https://www.example.com/" << QStringList{"sc-domain:www.example.com"}
                                                 << std::optional<QString>("sc-domain:www.example.com");
        QTest::newRow("www. to the bare domain") << "https://WWW.Example.com/" << QStringList{"sc-domain:EXAMPLE.com"}
                                                 << std::optional<QString>("sc-domain:EXAMPLE.com");
        QTest::newRow("parent domain of a subdomain") << "https://shop.example.com/" << QStringList{"sc-domain:example.com"}
                                                      << std::optional<QString>("sc-domain:example.com");
        QTest::newRow("same letters, no dot") << "https://myexample.com/" << QStringList{"sc-domain:example.com"} << std::optional<QString>();
        QTest::newRow("another domain only") << "https://example.com/" << QStringList{"sc-domain:example.org"} << std::optional<QString>();
        QTest::newRow("earliest of equal length") << "https://example.com/a" << QStringList{"HTTPS://example.com/", "https://EXAMPLE.com/"}
                                                  << std::optional<QString>("HTTPS://example.com/");
        QTest::newRow("no host") << "example" << prefixes << std::optional<QString>();
    }
    void matchProperty()
    {
        QFETCH(QString, site);
        QFETCH(QStringList, properties);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SiteAudit::matchProperty(site, properties), expected);
    }

    // Search Console counts days in Los Angeles: a morning in Europe is still yesterday there.
    void day_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        const auto utc = [](const char *text) { return QDateTime::fromString(QLatin1String(text), Qt::ISODate); };
        QTest::newRow("06:30 UTC in winter") << utc("2026-01-15T06:30:00Z") << "2026-01-14";
        QTest::newRow("06:30 UTC in summer") << utc("2026-07-15T06:30:00Z") << "2026-07-14";
        QTest::newRow("07:00 UTC in summer") << utc("2026-07-15T07:00:00Z") << "2026-07-15";
        QTest::newRow("07:59 UTC in winter") << utc("2026-01-15T07:59:59Z") << "2026-01-14";
        QTest::newRow("08:00 UTC in winter") << utc("2026-01-15T08:00:00Z") << "2026-01-15";
        QTest::newRow("spring forward, before") << utc("2026-03-08T09:59:00Z") << "2026-03-08";
        QTest::newRow("fall back, the repeated hour") << utc("2026-11-01T08:30:00Z") << "2026-11-01";
        QTest::newRow("fall back, before midnight") << utc("2026-11-02T07:59:00Z") << "2026-11-01";
        QTest::newRow("from another zone") << QDateTime(QDate(2026, 7, 15), QTime(8, 0), QTimeZone("Europe/Amsterdam")) << "2026-07-14";
    }
    void day()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        QCOMPARE(SiteAudit::day(at), expected);
    }

    void rows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<SiteAudit::Row>>("expected");
        QTest::newRow("keys and numbers") << QByteArray(R"({"rows":[{"keys":["2026-01-02"],"clicks":3,"impressions":40,"ctr":0.075,"position":4.5}]})")
                                          << QList<SiteAudit::Row>{row("2026-01-02", 3, 40, 0.075, 4.5)};
        QTest::newRow("missing and mistyped give zeros") << QByteArray(R"({"rows":[{"keys":[1],"clicks":"3"},{}]})")
                                                         << QList<SiteAudit::Row>{row(QString(), 0), row(QString(), 0)};
        QTest::newRow("a row that is no object") << QByteArray(R"({"rows":[{"clicks":1},2]})") << QList<SiteAudit::Row>();
        QTest::newRow("no rows") << QByteArray(R"({"responseAggregationType":"byProperty"})") << QList<SiteAudit::Row>();
        QTest::newRow("not an object") << QByteArray(R"([{"rows":[]}])") << QList<SiteAudit::Row>();
    }
    void rows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<SiteAudit::Row>, expected);
        QCOMPARE(SiteAudit::rows(body), expected);
    }

    void searchConsoleShape()
    {
        const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
        const QDateTime end = QDateTime::fromString(QStringLiteral("2026-03-28T12:00:00Z"), Qt::ISODate);
        const QJsonObject shaped = SiteAudit::searchConsole({row("2026-03-02", 2.9, 10), row("2026-03-01", 1, 5), row(QString(), 7)},
                                                            row(QString(), 1234.9, 5000.2, 0.01234, 7.25), std::nullopt,
                                                            {row("quillmor", 9, 90, 0, 3.04)}, start, end);
        QCOMPARE(shaped, objectOf(R"({"clicks":1234,"impressions":5000,"ctr":1.2,"position":7.3,
            "prev":{"clicks":0,"impressions":0,"ctr":0,"position":0},
            "days":[{"d":"","c":7,"i":0},{"d":"2026-03-01","c":1,"i":5},{"d":"2026-03-02","c":2,"i":10}],
            "queries":[{"q":"quillmor","clicks":9,"impressions":90,"position":3}],
            "from":"2026-03-01","to":"2026-03-28"})"));
    }

    void shortCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        for (const auto &[count, text] : std::initializer_list<std::pair<qint64, const char *>>{
                 {0, "0"}, {999, "999"}, {1000, "1.0k"}, {1234, "1.2k"}, {1250, "1.2k"}, {1350, "1.4k"}, {9999, "10.0k"},
                 {10000, "10k"}, {12345, "12k"}, {12999, "12k"}, {-5, "-5"}})
            QTest::newRow(text) << count << QString::fromLatin1(text);
    }
    void shortCount()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(SiteAudit::shortCount(count), expected);
    }

    void tokenRecords_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<GoogleTokens>>("expected");
        QTest::newRow("whole") << QByteArray(R"({"access":"a","refresh":"r","expiresAt":1700000000,"extra":1})")
                               << std::optional<GoogleTokens>(GoogleTokens{"a", "r", 1700000000});
        QTest::newRow("expiresAt as text") << QByteArray(R"({"access":"a","refresh":"r","expiresAt":"1700000000"})") << std::optional<GoogleTokens>();
        QTest::newRow("no refresh") << QByteArray(R"({"access":"a","expiresAt":1})") << std::optional<GoogleTokens>();
        QTest::newRow("expiresAt 1e300") << QByteArray(R"({"access":"a","refresh":"r","expiresAt":1e300})") << std::optional<GoogleTokens>();
        QTest::newRow("expiresAt with a fraction") << QByteArray(R"({"access":"a","refresh":"r","expiresAt":1.5})") << std::optional<GoogleTokens>();
        QTest::newRow("empty") << QByteArray() << std::optional<GoogleTokens>();
    }
    void tokenRecords()
    {
        QFETCH(QByteArray, stored);
        QFETCH(std::optional<GoogleTokens>, expected);
        QCOMPARE(GoogleTokens::fromJson(stored), expected);
        if (expected)
            QCOMPARE(GoogleTokens::fromJson(expected->toJson()), expected);
    }

    void tokenAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<qint64>("expiresAt"); // at 1000000, keeping "kept"
        const qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("with a refresh token") << QByteArray(R"({"access_token":"a","expires_in":3599,"refresh_token":"new","scope":"x"})")
                                              << true << "new" << qint64(1003599);
        QTest::newRow("without keeps the old") << QByteArray(R"({"access_token":"a","expires_in":3599})") << true << "kept" << qint64(1003599);
        QTest::newRow("a long life saturates") << QByteArray(R"({"access_token":"a","expires_in":9223372036854774784})") << true << "kept" << most;
        QTest::newRow("no expires_in") << QByteArray(R"({"access_token":"a"})") << false << "" << qint64(0);
        QTest::newRow("expires_in as text") << QByteArray(R"({"access_token":"a","expires_in":"3599"})") << false << "" << qint64(0);
        QTest::newRow("expires_in 1e300") << QByteArray(R"({"access_token":"a","expires_in":1e300})") << false << "" << qint64(0);
        QTest::newRow("access_token a number") << QByteArray(R"({"access_token":5,"expires_in":1})") << false << "" << qint64(0);
    }
    void tokenAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        QFETCH(QString, refresh);
        QFETCH(qint64, expiresAt);
        const std::optional<GoogleTokenResponse> answer = GoogleTokenResponse::fromJson(body);
        QCOMPARE(answer.has_value(), reads);
        if (!answer)
            return;
        const GoogleTokens tokens = answer->tokens(1000000, QStringLiteral("kept"));
        QCOMPARE(tokens.refresh, refresh);
        QCOMPARE(tokens.expiresAt, expiresAt);
    }

    // Whatever Google or a page sends, the readers answer without crashing (the sanitizer
    // build checks their memory use on the same inputs).
    void fuzzedInputs()
    {
        QRandomGenerator random(20261214);
        const QList<QByteArray> pieces{"{", "}", "[", "]", "\"error\"", "\"message\"", ":", ",", "\"rows\"", "\"keys\"", "1e308", "-0",
                                       "null", "\"lighthouseResult\"", "\"categories\"", "\"score\"", "<meta ", "name=\"", "content='",
                                       ">", "user-agent: *", "\ndisallow: /", "#", "\r", "\xF0\x9F", "https://", "Example.COM", "%zz", " "};
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            const int length = int(random.bounded(40));
            for (int i = 0; i < length; ++i)
                bytes += pieces.at(random.bounded(int(pieces.size())));
            const QString text = QString::fromUtf8(bytes);
            SiteAudit::normalized(text);
            SiteAudit::meta(QStringLiteral("description"), text, QStringLiteral("name"));
            SiteAudit::blocksEverything(text);
            SiteAudit::pageSpeed(QJsonDocument::fromJson(bytes).object());
            SiteAudit::rows(bytes);
            SiteAudit::googleError(bytes);
            const QString normal = SiteAudit::normalized(text);
            QVERIFY2(normal.isEmpty() || SiteAudit::normalized(normal) == normal, qPrintable(text));
        }
    }

    // 200 KB of "<meta" without ">": the meta patterns end in the matcher's limit as no
    // match, quickly, rather than trying every start for ever.
    void hostileHead()
    {
        const QString head = QStringLiteral("<meta name=\"description\" ").repeated(200'000 / 26);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SiteAudit::meta(QStringLiteral("description"), head, QStringLiteral("name")), std::nullopt);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        // A real head with many tags stays well inside the limit.
        QString real;
        for (int i = 0; i < 2000; ++i)
            real += QStringLiteral("<meta name=\"k%1\" content=\"v%1\">\n").arg(i);
        real += QStringLiteral("<meta content=\"found\" name=\"description\">");
        QCOMPARE(SiteAudit::meta(QStringLiteral("description"), real, QStringLiteral("name")), std::optional<QString>("found"));
    }
};

QUILLMOR_TEST(SiteResultsTest)
#include "SiteResultsTest.moc"
