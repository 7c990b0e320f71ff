#include "feeds/FeedHosts.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QTest>

// The user defaults that point a feed at a stand-in, and what they may not do.
class FeedHostsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void overrides_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("base");
        const QString github = QStringLiteral("https://api.github.com");
        QTest::newRow("none") << QString() << github;
        QTest::newRow("https elsewhere") << "https://ghe.example.test/api/v3" << "https://ghe.example.test/api/v3";
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123";
        QTest::newRow("http to 127.9.9.9") << "http://127.9.9.9:8123" << "http://127.9.9.9:8123";
        QTest::newRow("http to localhost") << "http://LOCALHOST:9" << "http://LOCALHOST:9";
        QTest::newRow("http to ::1") << "http://[::1]:9" << "http://[::1]:9";
        // In the clear across the network a token could be read on the way.
        QTest::newRow("http elsewhere") << "http://api.example.test" << github;
        QTest::newRow("http to a LAN address") << "http://192.168.1.2:8080" << github;
        QTest::newRow("http to a name ending in localhost") << "http://evil.localhost.example.test" << github;
        QTest::newRow("wss for an https host") << "wss://api.example.test" << github;
        QTest::newRow("user part") << "https://me:pw@api.example.test" << github;
        QTest::newRow("a file") << "file:///etc/passwd" << github;
        QTest::newRow("no host") << "https://" << github;
        QTest::newRow("not an address") << "api.example.test" << github;
    }
    void overrides()
    {
        QFETCH(QString, stored);
        QFETCH(QString, base);
        QSettings defaults(TestEnvironment::root() + QStringLiteral("/feedhosts.ini"), QSettings::IniFormat);
        defaults.clear();
        if (!stored.isNull())
            defaults.setValue(FeedHosts::githubAPI.key, stored);
        QCOMPARE(FeedHosts::base(FeedHosts::githubAPI, defaults), QUrl(base));
    }

    void socketHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("wss") << "wss://stream.example.test" << true;
        QTest::newRow("ws to loopback") << "ws://127.0.0.1:9" << true;
        QTest::newRow("ws elsewhere") << "ws://stream.example.test" << false;
        QTest::newRow("https") << "https://stream.example.test" << false;
    }
    void socketHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(FeedHosts::acceptable(QUrl(url), QStringLiteral("wss")), accepted);
    }

    // tado's domain is replaced only by a bare host name.
    void domains_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("domain");
        QTest::newRow("none") << QString() << "tado.com";
        QTest::newRow("a test domain, lower-cased") << "Tado.TEST" << "tado.test";
        QTest::newRow("an address") << "https://tado.test" << "tado.com";
        QTest::newRow("no dot") << "localhost" << "tado.com";
        QTest::newRow("leading dot") << ".tado.test" << "tado.com";
        QTest::newRow("blank inside") << "tado .test" << "tado.com";
    }
    void domains()
    {
        QFETCH(QString, stored);
        QFETCH(QString, domain);
        QSettings defaults(TestEnvironment::root() + QStringLiteral("/feedhosts.ini"), QSettings::IniFormat);
        defaults.clear();
        if (!stored.isNull())
            defaults.setValue(QLatin1String(FeedHosts::tadoDomain.key), stored);
        QCOMPARE(FeedHosts::domain(FeedHosts::tadoDomain, defaults), domain);
    }
};

QUILLMOR_TEST(FeedHostsTest)
#include "FeedHostsTest.moc"
