#include "feeds/seo/GoogleTokens.h"
#include "feeds/seo/SiteAudit.h"
#include "foundation/TextCut.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>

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

// Every number in a JSON value is finite.
bool allFinite(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        return std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return allFinite(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue &v) { return allFinite(v); });
    }
    return true;
}

// A JSON value Google could send where a number belongs, the awkward ones among them.
QJsonValue oddValue(QRandomGenerator &random)
{
    static const QList<QJsonValue> values{0.875, 0.005, 0.5, 1.0, 0.0, -0.0, -1.0, 1e308, -1e308, 4.9e-324, 9.3e18, -9.3e18, 0.0625,
                                          QJsonValue(QJsonValue::Null), QStringLiteral("0.9"), true, QJsonArray{1}, QJsonObject{}};
    return random.bounded(3) ? QJsonValue(random.generateDouble() * 2) : values.at(random.bounded(int(values.size())));
}

// One to `most` pieces, each a whole character or more.
QString randomWord(QRandomGenerator &random, const QStringList &pieces, int most)
{
    QString word;
    for (int i = 0, n = 1 + int(random.bounded(most)); i < n; ++i)
        word += pieces.at(random.bounded(int(pieces.size())));
    return word;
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
        QTest::newRow("lab: a shift too large to round left out")
            << QByteArray(R"({"lighthouseResult":{"audits":{"cumulative-layout-shift":{"numericValue":1e308}}}})")
            << QByteArray(R"({"lab":{}})");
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

    // Answers in Google's shapes with odd values where numbers belong: the card's PageSpeed
    // dictionary holds only finite numbers, whole scores within 0..100 for scores within
    // 0..1, and "field" only when it has something.
    void fuzzedPageSpeed()
    {
        QRandomGenerator random(11202);
        const QStringList categories{"performance", "seo", "accessibility", "best-practices", "pwa"};
        const QStringList audits{"largest-contentful-paint", "cumulative-layout-shift", "total-blocking-time", "first-contentful-paint", "speed-index"};
        const QStringList metrics{"LARGEST_CONTENTFUL_PAINT_MS", "INTERACTION_TO_NEXT_PAINT", "CUMULATIVE_LAYOUT_SHIFT_SCORE", "FIRST_INPUT_DELAY_MS"};
        for (int round = 0; round < 1500; ++round) {
            QJsonObject categoryObject;
            QJsonObject auditObject;
            QJsonObject metricObject;
            for (const QString &category : categories) {
                if (random.bounded(4))
                    categoryObject.insert(category, random.bounded(5) ? QJsonValue(QJsonObject{{"score", oddValue(random)}}) : oddValue(random));
            }
            for (const QString &audit : audits) {
                if (random.bounded(4))
                    auditObject.insert(audit, QJsonObject{{"numericValue", random.bounded(2) ? QJsonValue(random.generateDouble() * 5000) : oddValue(random)}});
            }
            for (const QString &metric : metrics) {
                if (random.bounded(3))
                    metricObject.insert(metric, QJsonObject{{"percentile", oddValue(random)}, {"category", random.bounded(2) ? QJsonValue("FAST") : oddValue(random)}});
            }
            const QJsonObject answer{{"lighthouseResult", random.bounded(8) ? QJsonValue(QJsonObject{{"categories", categoryObject}, {"audits", auditObject}}) : oddValue(random)},
                                     {"loadingExperience", QJsonObject{{"metrics", random.bounded(8) ? QJsonValue(metricObject) : oddValue(random)}}}};
            const QJsonObject shaped = SiteAudit::pageSpeed(answer);
            const QByteArray shown = QJsonDocument(shaped).toJson(QJsonDocument::Compact);
            QVERIFY2(allFinite(shaped) && !shown.contains("null"), shown.constData());
            QVERIFY2(shaped.value("lab").isObject(), shown.constData());
            QVERIFY2(!shaped.contains("field") || !shaped.value("field").toObject().isEmpty(), shown.constData());
            for (auto category = categoryObject.constBegin(); category != categoryObject.constEnd(); ++category) {
                const QJsonValue score = category->toObject().value("score");
                const QString key = category.key() == u"best-practices" ? QStringLiteral("bestPractices") : category.key();
                if (!score.isDouble() || score.toDouble() < 0 || score.toDouble() > 1 || !shaped.contains(key))
                    continue;
                const double whole = shaped.value(key).toDouble();
                QVERIFY2(whole >= 0 && whole <= 100 && whole == std::trunc(whole), shown.constData());
            }
        }
    }

    // Rows written the way Search Console writes them read back as the same rows, the card's
    // figures made from rows of any magnitude are finite, and an error's message is cut to
    // 200 characters as people count them, never leaving half of one.
    void fuzzedRowsAndErrors()
    {
        QRandomGenerator random(11203);
        const QStringList alphabet{"a", "Z", "0", " ", "-", ".", "\"", "\\", "/", "\u00e9", "\u2028", "\U0001F600"};
        for (int round = 0; round < 1500; ++round) {
            QList<SiteAudit::Row> written;
            QJsonArray list;
            for (int i = 0, n = int(random.bounded(6)); i < n; ++i) {
                SiteAudit::Row row;
                for (int k = 0, keys = int(random.bounded(3)); k < keys; ++k)
                    row.keys.append(randomWord(random, alphabet, 12));
                row.clicks = std::trunc(random.generateDouble() * 1e6);
                row.impressions = std::trunc(random.generateDouble() * 1e9);
                row.ctr = random.generateDouble();
                row.position = 1 + random.generateDouble() * 99;
                written.append(row);
                QJsonObject object{{"clicks", row.clicks}, {"impressions", row.impressions}, {"ctr", row.ctr}, {"position", row.position}};
                if (!row.keys.isEmpty())
                    object.insert("keys", QJsonArray::fromStringList(row.keys));
                list.append(object);
            }
            const QByteArray body = QJsonDocument(QJsonObject{{"rows", list}, {"responseAggregationType", "byDay"}}).toJson();
            QCOMPARE(SiteAudit::rows(body), written);

            // The card's figures from rows with any magnitude Google's numbers can have.
            for (SiteAudit::Row &row : written) {
                for (double *figure : {&row.clicks, &row.impressions, &row.ctr, &row.position}) {
                    if (random.bounded(3) == 0)
                        *figure = oddValue(random).toDouble(*figure);
                }
            }
            const QDateTime at(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());
            const QJsonObject console = SiteAudit::searchConsole(written, written.value(0), written.value(1), written, at.addDays(-28), at);
            QVERIFY2(allFinite(console), QJsonDocument(console).toJson(QJsonDocument::Compact).constData());

            const QString message = randomWord(random, alphabet, 400);
            const QByteArray error = QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", 403}, {"message", message}}}}).toJson();
            const std::optional<QString> read = SiteAudit::googleError(error);
            QVERIFY(read);
            const qsizetype characters = TextCut::count(*read);
            QVERIFY2(characters <= 200 && message.startsWith(*read), qPrintable(*read));
            QVERIFY2(characters == 200 || *read == message, qPrintable(*read));
            QVERIFY2(QString::fromUtf8(read->toUtf8()) == *read, qPrintable(*read)); // no lone surrogate
        }
    }

    // A robots.txt means the same whatever line breaks, letter case and comments it is
    // written with; meta finds the one tag asked for among others in either attribute order.
    void fuzzedRobotsAndMeta()
    {
        QRandomGenerator random(11201);
        const QStringList robotLines{"User-agent: *", "User-agent: Googlebot", "Disallow: /", "Disallow: /private", "Disallow:", "Allow: /",
                                     "Sitemap: https://example.com/s.xml", "  Disallow :  /", "user-agent:*", "Crawl-delay: 5", ""};
        const QStringList breaks{"\n", "\r\n", "\r", "\u2028", "\u0085"};
        for (int round = 0; round < 1500; ++round) {
            QStringList picked;
            for (int i = 0, n = int(random.bounded(8)); i < n; ++i)
                picked.append(robotLines.at(random.bounded(int(robotLines.size()))));
            const bool blocks = SiteAudit::blocksEverything(picked.join(QLatin1Char('\n')));
            QStringList varied;
            for (const QString &line : std::as_const(picked))
                varied.append((random.bounded(2) ? line.toUpper() : line) + (random.bounded(3) ? QString() : QStringLiteral(" # note")));
            QString text;
            for (const QString &line : std::as_const(varied))
                text += line + breaks.at(random.bounded(int(breaks.size())));
            QVERIFY2(SiteAudit::blocksEverything(text) == blocks, qPrintable(picked.join(QStringLiteral(" | "))));
        }

        const QStringList valueAlphabet{"a", "b", " ", "c", "<", "=", "/", "\u00e9"};
        for (int round = 0; round < 500; ++round) {
            const QString value = randomWord(random, valueAlphabet, 30);
            QString head = QStringLiteral("<head>");
            const int before = int(random.bounded(5));
            for (int i = 0; i < before + 3; ++i) {
                if (i == before)
                    head += random.bounded(2) ? QStringLiteral("<meta name=\"description\" content=\"%1\">").arg(value)
                                              : QStringLiteral("<meta content='%1' name='description'>").arg(value);
                else
                    head += QStringLiteral("<meta name=\"%1\" content=\"x%2\">").arg(randomWord(random, {"d", "k"}, 6)).arg(i);
            }
            const QString page = head + QStringLiteral("</head>");
            const bool described = page.contains(QStringLiteral("name=\"description\"")) || page.contains(QStringLiteral("name='description'"));
            QVERIFY(described);
            QCOMPARE(SiteAudit::meta(QStringLiteral("description"), page, QStringLiteral("name")), std::optional<QString>(value));
            QCOMPARE(SiteAudit::meta(QStringLiteral("keywords"), page, QStringLiteral("property")), std::nullopt);
        }
    }

    // Addresses put together from parts: the tidy form is a fixed point, an http(s) address
    // with a dotted lower-case host and no fragment, the same for the upper-cased scheme and
    // host or with a fragment added.
    void fuzzedAddresses()
    {
        QRandomGenerator random(11205);
        const QStringList schemes{"", "http://", "https://", "HTTPS://", "ftp://", "file:///", "mailto:"};
        const QStringList hosts{"example.com", "Www.Example.COM", "sub.example.co.uk", "localhost", "192.168.1.10", "[::1]", "b\u00fccher.de",
                                "a..b", "-x.com", "exa mple.com", "", "host.", "xn--bcher-kva.de"};
        const QStringList tails{"", "/", "/path/a b", "/%zz", "?q=1&r=%20", ":8080/x", ":99999", "/\u00e9t\u00e9", "//double"};
        for (int round = 0; round < 1500; ++round) {
            const QString scheme = schemes.at(random.bounded(int(schemes.size())));
            const QString host = hosts.at(random.bounded(int(hosts.size())));
            const QString tail = tails.at(random.bounded(int(tails.size())));
            const QString typed = (random.bounded(4) ? QString() : QStringLiteral("  ")) + scheme + host + tail;
            const QString normal = SiteAudit::normalized(typed);
            if (normal.isEmpty())
                continue;
            QCOMPARE(SiteAudit::normalized(normal), normal);
            const QUrl url(normal);
            QVERIFY2(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https"), qPrintable(typed));
            QVERIFY2(url.host().contains(QLatin1Char('.')) && url.host() == url.host().toLower() && !url.hasFragment(), qPrintable(typed));
            QCOMPARE(SiteAudit::normalized(scheme.toUpper() + host.toUpper() + tail), normal);
            QCOMPARE(SiteAudit::normalized(typed + QStringLiteral("#top")), normal);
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
