/*
 * Data-driven tests for WireLog. redact hides secret values in JSON, query strings, forms and
 * headers, and cuts coordinates to one decimal. forReport also replaces coordinates, the last two
 * IPv4 octets, long serials, places and network names, and with ReportMasks any given literal.
 * maskSSID shortens a network name to a prefix and its length.
 */
#include "support/TestMain.h"
#include "foundation/WireLog.h"

#include <QTest>

class RedactionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redact_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Rows are written as UTF-8 literals and turned into QString here.
        const auto row = [](const char *name, const char *in, const char *out) {
            QTest::newRow(name) << QString::fromUtf8(in) << QString::fromUtf8(out);
        };
        row("json token", R"j({"token":"abc123","name":"bar"})j", R"j({"token":"<redacted>","name":"bar"})j");
        row("json spaced password", R"j({"password" : "p w"})j", R"j({"password" : "<redacted>"})j");
        // The escaped quote does not end the value; everything up to the real closing quote is
        // replaced.
        row("json escaped quote", "{\"token\":\"ab\\\"cd\",\"x\":1}", "{\"token\":\"<redacted>\",\"x\":1}");
        // A key counts as secret when it ends in token, secret, apikey or password, in any case.
        row("json key ending in token", R"j({"id_token":"eyJ","csrfToken":"zz"})j", R"j({"id_token":"<redacted>","csrfToken":"<redacted>"})j");
        row("json key ending in secret any case", R"j({"webhookSECRET":"s"})j", R"j({"webhookSECRET":"<redacted>"})j");
        row("json key ending in apikey", R"j({"weatherApiKey":"k","myPassword":"p"})j", R"j({"weatherApiKey":"<redacted>","myPassword":"<redacted>"})j");
        row("query token", "GET /x?token=abc&page=2", "GET /x?token=<redacted>&page=2");
        row("query access_token", "https://h/p?a=1&access_token=xyz", "https://h/p?a=1&access_token=<redacted>");
        row("form refresh_token and client_secret", "grant_type=refresh_token&refresh_token=r1&client_secret=s1",
            "grant_type=refresh_token&refresh_token=<redacted>&client_secret=<redacted>");
        row("oauth code and verifier", "code=4%2F0Ab&code_verifier=v3r&redirect_uri=x",
            "code=<redacted>&code_verifier=<redacted>&redirect_uri=x");
        row("form password and api_key", "user=a&password=hunter2&api_key=k9", "user=a&password=<redacted>&api_key=<redacted>");
        // Keys merely containing "code", such as status_code and errorcode, are left alone.
        row("status_code is not a secret", "status_code=200&errorcode=5", "status_code=200&errorcode=5");
        row("bearer header", "Authorization: Bearer abc.def", "Authorization: <redacted>");
        row("basic header", "Authorization: Basic dXNlcjpwYXNz", "Authorization: <redacted>");
        // The header value is hidden up to the comma; what follows stays.
        row("token scheme header", "authorization: Token abc, next", "authorization: <redacted>, next");
        row("bare header value", "Authorization: abc123", "Authorization: <redacted>");
        row("quillmor key header", "X-Quillmor-Key: 0a1b2c", "X-Quillmor-Key: <redacted>");
        row("cookie header", "Cookie: sid=abc; theme=dark", "Cookie: <redacted>");
        row("set-cookie header", "Set-Cookie: sid=abc; HttpOnly", "Set-Cookie: <redacted>");
        row("api key headers", "API-Key: k1 API-Sign: s1 X-Api-Key: k2 app_key: k3 app_id: i4",
            "API-Key: <redacted> API-Sign: <redacted> X-Api-Key: <redacted> app_key: <redacted> app_id: <redacted>");
        // "data" is hidden only when "act" is exactly 100, wherever the two keys stand and however
        // they are spaced.
        row("auth act data", R"j({"act":100,"data":"tok","id":"1"})j", R"j({"act":100,"data":"<redacted>","id":"1"})j");
        row("other act data stays", R"j({"act":101,"data":"hello"})j", R"j({"act":101,"data":"hello"})j");
        row("auth act escaped data", "{\"act\":100,\"data\":\"t\\\"ok\"}", "{\"act\":100,\"data\":\"<redacted>\"}");
        // With propertyId 7, a value or result is hidden only when it is hex.
        row("property 7 hex value", R"j({"propertyId":7,"value":"0a1B2c"})j", R"j({"propertyId":7,"value":"<redacted>"})j");
        row("property 7 result", R"j({"propertyId":7,"result":"ff00"})j", R"j({"propertyId":7,"result":"<redacted>"})j");
        row("property 7 non-hex stays", R"j({"propertyId":7,"value":"hello"})j", R"j({"propertyId":7,"value":"hello"})j");
        row("property 6 stays", R"j({"propertyId":6,"value":"0a1b"})j", R"j({"propertyId":6,"value":"0a1b"})j");
        // Digits are cut, not rounded: 52.37403 becomes 52.3 and 4.89517 becomes 4.8, not 4.9.
        row("lat key", "lat=52.37403&lon=4.89517", "lat=52.3&lon=4.8");
        row("json latitude", R"j({"latitude":52.37403})j", R"j({"latitude":52.3})j");
        row("one decimal stays", "lat=52.3", "lat=52.3");
        // The pair is rewritten without its space: "(52.37403, 4.89517)" becomes "(52.3,4.8)".
        row("pair", "at (52.37403, 4.89517) now", "at (52.3,4.8) now");
        row("nothing to do", "plain text", "plain text");
        // Rules are skipped only when their words cannot occur; beyond ASCII every rule runs.
        row("beyond ASCII", "{\"naam\":\"Zo\u00eb\",\"token\":\"abc\"} lat=52.37403", "{\"naam\":\"Zo\u00eb\",\"token\":\"<redacted>\"} lat=52.3");
        row("auth act spaced out", "{\"data\":\"tok\",\"act\" :\t100 }", "{\"data\":\"<redacted>\",\"act\" :\t100 }");
        row("act 1000 is no auth", R"j({"act":1000,"data":"hello"})j", R"j({"act":1000,"data":"hello"})j");
        row("property 70 stays", R"j({"propertyId":70,"value":"0a1b"})j", R"j({"propertyId":70,"value":"0a1b"})j");
        row("a query key without a secret", "GET /x?serialNo=VC2&page=2", "GET /x?serialNo=VC2&page=2");
        // SESSIONTOKEN ends in TOKEN and is hidden; PWD matches no ending and stays.
        row("a key in capitals", R"j({"SESSIONTOKEN":"s","PWD":"p"})j", R"j({"SESSIONTOKEN":"<redacted>","PWD":"p"})j");
    }
    void redact()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(WireLog::redact(input), expected);
    }

    void forReport_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("expected");
        // In a report coordinates are replaced whole by "?", a pair by a single one.
        QTest::newRow("coordinates") << QStringLiteral("lat=52.37403 (52.37403, 4.89517)") << QStringList()
                                     << QStringLiteral("lat=? (?)");
        QTest::newRow("ipv4") << QStringLiteral("bar at 192.168.1.20") << QStringList() << QStringLiteral("bar at 192.168.x.x");
        // A serial longer than four characters shows only an ellipsis and its last four; the
        // four-character ABCD stays whole.
        QTest::newRow("serials") << QStringLiteral("ABCD and ABCDE12 and ABCDE12") << QStringList{QStringLiteral("ABCD"), QStringLiteral("ABCDE12")}
                                 << QStringLiteral("ABCD and \u2026DE12 and \u2026DE12");
        // The place name after the arrow is replaced together with the space before "(cached)".
        QTest::newRow("place") << QStringLiteral("weather: resolved \u2192 Amsterdam Centrum (cached)") << QStringList()
                               << QStringLiteral("weather: resolved \u2192 <place>(cached)");
        QTest::newRow("ssid") << QStringLiteral(R"j({"ssid":"Home Net"})j") << QStringList() << QStringLiteral(R"j({"ssid":"<ssid>"})j");
        QTest::newRow("still redacts") << QStringLiteral(R"j({"token":"x"})j") << QStringList() << QStringLiteral(R"j({"token":"<redacted>"})j");
    }
    void forReport()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, serials);
        QFETCH(QString, expected);
        QCOMPARE(WireLog::forReport(input, serials), expected);
    }

    // The literals a report knows to be private: the longest first, short names only in
    // quotes, one pass (a mask never lands in another's replacement), any case.
    void forReportMasks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("network in the doctor's words")
            << QStringLiteral("Connected to \u201CHomeNet\u201D.") << QStringLiteral("Connected to \u201C<ssid>\u201D.");
        // HomeNet5G is masked whole before the shorter HomeNet could match inside it.
        QTest::newRow("longest first") << QStringLiteral("HomeNet5G and HomeNet") << QStringLiteral("<ssid> and <ssid>");
        QTest::newRow("hotspot") << QStringLiteral("the DiveVez's hotspot (AndroidAP_1234)")
                                 << QStringLiteral("the DiveVez's hotspot (<ssid>)");
        QTest::newRow("place, any case") << QStringLiteral("-3°C Clear in Amsterdam; amsterdam") << QStringLiteral("-3°C Clear in <place>; <place>");
        QTest::newRow("secret") << QStringLiteral("key s3cr3tkey in a line") << QStringLiteral("key <redacted> in a line");
        // The two-letter "OK" is masked only inside quotes, so the bare word stays.
        QTest::newRow("short name only in quotes")
            << QStringLiteral("Joined \u201COK\u201D, OK then") << QStringLiteral("Joined \u201C<ssid>\u201D, OK then");
        // "ssid" is also a network name, yet the "<ssid>" just written is not masked again.
        QTest::newRow("a name that is a word of a mask") << QStringLiteral("ssid HomeNet") << QStringLiteral("<ssid> <ssid>");
        // The length of a refused password is hidden too.
        QTest::newRow("refused password length")
            << QStringLiteral("cube Wi-Fi: wrong password (12 characters sent)") << QStringLiteral("cube Wi-Fi: wrong password (\u2026 characters sent)");
    }
    void forReportMasks()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        WireLog::ReportMasks masks;
        // The empty entry must mask nothing.
        masks.networks = {QStringLiteral("HomeNet"), QStringLiteral("HomeNet5G"), QStringLiteral("AndroidAP_1234"), QStringLiteral("OK"),
                          QStringLiteral("ssid"), QString()};
        masks.places = {QStringLiteral("Amsterdam")};
        masks.secrets = {QStringLiteral("s3cr3tkey")};
        QCOMPARE(WireLog::forReport(input, {}, masks), expected);
    }

    void maskSSID_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Nine characters keep the first two; two characters keep none; the length always follows.
        QTest::newRow("nine") << QStringLiteral("HomeWiFi5") << QStringLiteral("Ho\u2026(9)");
        QTest::newRow("two") << QStringLiteral("ab") << QStringLiteral("\u2026(2)");
        QTest::newRow("empty") << QString() << QStringLiteral("\u2026(0)");
        // Lengths count graphemes: the flag (two code points), e with its accent, x and y make 4,
        // and the first two graphemes are kept.
        QTest::newRow("graphemes") << QStringLiteral("\U0001F1F3\U0001F1F1e\u0301xy") << QStringLiteral("\U0001F1F3\U0001F1F1e\u0301\u2026(4)");
    }
    void maskSSID()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(WireLog::maskSSID(name), expected);
    }
};

QUILLMOR_TEST(RedactionTest)
#include "RedactionTest.moc"
