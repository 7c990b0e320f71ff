/*
 * Tests BarAppStore::fetch against a LoopbackHttpStub that serves the catalogue path over TLS with
 * a test certificate. VendorHosts points the catalogue base at the stub. The bodies table fixes
 * how each reply shape turns into StoreApp entries, flattened by describeStoreApps into one
 * comparable string. Each row also checks the single POST the fetch sends. Two further tests cover
 * a reply the transport rejects and a host with no catalogue address set.
 */
#include "core/shared/VendorHosts.h"
#include "protocol/HttpTransportError.h"
#include "software/BarAppStore.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "vendor/JsonReadError.h"

#include <QTest>

namespace {

const QString catalogueAppsPath = QStringLiteral("/api/v1/base-service/pub/apps/100/fetchListV2");

// "package name versionName code summary changeLog icon" per entry, ";" between entries.
QString describeStoreApps(const QList<BarAppStore::StoreApp> &apps)
{
    QStringList entries;
    for (const BarAppStore::StoreApp &app : apps) {
        entries << QStringList{app.package, app.name, app.versionName, QString::number(app.versionCode), app.summary,
                               app.changeLog, app.iconURL ? app.iconURL->toString() : QStringLiteral("-")}
                       .join(QLatin1Char(' '));
    }
    return entries.join(QStringLiteral("; "));
}

const QByteArray twoCatalogueEntries = "[{\"application\":\"com.a\",\"appName\":\"A\",\"versionName\":\"1.0\",\"versionCode\":12,\"desc\":\"d\",\"changeLog\":\"c\",\"icon\":\"http://img.example/a.png\"},{\"application\":\"com.b\"}]";
// The second entry has only a package, so its name falls back to the package, its versionCode is
// 0, and the other fields are empty. The first entry's http icon is expected as https.
const QString twoCatalogueDescribed = QStringLiteral("com.a A 1.0 12 d c https://img.example/a.png; com.b com.b  0   -");

} // namespace

// The vendor's catalogue: the request as sent and the reply in every shape it may take.
class BarAppStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "error" for a JSON failure

        // Each row gives the HTTP status, the body and the expected description. An empty string
        // means an empty list, and "error" means the fetch must throw JsonReadError.
        QTest::newRow("records") << 200 << ("{\"data\":{\"records\":" + twoCatalogueEntries + "}}") << twoCatalogueDescribed;
        QTest::newRow("array") << 200 << ("{\"data\":" + twoCatalogueEntries + "}") << twoCatalogueDescribed;
        // A body that parses is used even with status 500, so the status does not decide the
        // outcome.
        QTest::newRow("500 with entries") << 500 << ("{\"data\":" + twoCatalogueEntries + "}") << twoCatalogueDescribed;
        // One non-object entry empties the whole list rather than dropping just that entry.
        QTest::newRow("mixed array") << 200 << QByteArray("{\"data\":{\"records\":[{\"application\":\"com.a\"},\"text\"]}}") << QString();
        QTest::newRow("empty records") << 200 << QByteArray("{\"data\":{\"records\":[]}}") << QString();
        QTest::newRow("empty data") << 200 << QByteArray("{\"data\":{}}") << QString();
        QTest::newRow("no data") << 200 << QByteArray("{\"code\":0}") << QString();
        // Entries must sit under "data". A bare array at the top level gives no apps, not an
        // error.
        QTest::newRow("top-level array") << 200 << twoCatalogueEntries << QString();
        QTest::newRow("HTML, 200") << 200 << QByteArray("<html>busy</html>") << QStringLiteral("error");
        QTest::newRow("HTML, 502") << 502 << QByteArray("<html>bad gateway</html>") << QStringLiteral("error");
        QTest::newRow("missing or empty package dropped")
            << 200 << QByteArray("{\"data\":[{\"appName\":\"x\"},{\"application\":\"\"},{\"application\":\"com.c\"}]}")
            << QStringLiteral("com.c com.c  0   -");
        // Only the JSON integer 12 is taken. The string "12" and the fraction 12.5 both give 0.
        QTest::newRow("versionCode forms")
            << 200
            << QByteArray("{\"data\":[{\"application\":\"a\",\"versionCode\":\"12\"},{\"application\":\"b\",\"versionCode\":12.5},{\"application\":\"c\",\"versionCode\":12}]}")
            << QStringLiteral("a a  0   -; b b  0   -; c c  12   -");
        // An empty icon, or one that is not a single URL, shows as "-".
        QTest::newRow("icons")
            << 200
            << QByteArray("{\"data\":[{\"application\":\"a\",\"icon\":\"https://x.example/i\"},{\"application\":\"b\",\"icon\":\"HTTP://x.example/i\"},{\"application\":\"c\",\"icon\":\"\"},{\"application\":\"d\",\"icon\":\"a http://x and http://y\"}]}")
            << QStringLiteral("a a  0   https://x.example/i; b b  0   http://x.example/i; c c  0   -; d d  0   -");
    }

    void bodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const TestIdentity &identity = TestCertificates::loopbackServer();
        LoopbackHttpStub stub(identity);
        stub.route(catalogueAppsPath, {status, "application/json", body, false, {}});
        VendorHosts hosts;
        QVERIFY(hosts.set(VendorHosts::Host::catalogueBase, stub.url(QString()).toString()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The client trusts only the stub's certificate, so the fetch succeeds only against that
        // server.
        tls.setCaCertificates({identity.certificate});

        const auto done = TestTask::finish(BarAppStore::fetch(BarAppStore::appsType, hosts, tls));
        if (expected == QLatin1String("error")) {
            QVERIFY(done.threw<JsonReadError>());
        } else {
            QVERIFY(done.value);
            QCOMPARE(describeStoreApps(*done.value), expected);
        }
        // The request, byte for byte where it matters.
        QCOMPARE(stub.requests(catalogueAppsPath), 1);
        const LoopbackHttpStub::Request request = stub.received().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The body must be exactly the 17 bytes of {"pi":1,"ps":200}, with no spaces and no
        // trailing newline.
        QCOMPARE(request.body, QByteArray("{\"pi\":1,\"ps\":200}"));
        QCOMPARE(request.body.size(), 17);
    }

    void oversizeReply()
    {
        LoopbackHttpStub stub;
        stub.route(catalogueAppsPath, {200, "application/json", QByteArray(), false, {}, true});
        VendorHosts hosts;
        QVERIFY(hosts.set(VendorHosts::Host::catalogueBase, stub.url(QString()).toString()));
        // The wait is raised to 30 seconds for this test only.
        const auto done = TestTask::finish(BarAppStore::fetch(BarAppStore::appsType, hosts, {}), 30000);
        QVERIFY(done.threw<HttpTransportError>());
    }

    void noAddress()
    {
        // VendorHosts() has no catalogue base set. The fetch must fail with a transport error
        // before any connection is made.
        const auto done = TestTask::finish(BarAppStore::fetch(BarAppStore::screensaversType, VendorHosts(), {}));
        QVERIFY(done.threw<HttpTransportError>());
        try {
            // Rethrows the stored exception so its text can be checked.
            std::rethrow_exception(done.otherError);
        } catch (const HttpTransportError &error) {
            QCOMPARE(error.text(), QStringLiteral("no address is set for the vendor's catalogue"));
        }
    }
};

QUILLMOR_TEST(BarAppStoreTest)
#include "BarAppStoreTest.moc"
