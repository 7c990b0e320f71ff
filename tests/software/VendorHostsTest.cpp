/*
 * Tests VendorHosts: the built-in values, which user-default overrides are accepted or dropped for
 * each host, the service addresses built from accepted values, and values set in code. Every test
 * runs between calls to forgetOverrides(), which removes each key VendorHosts::userDefaultKeys()
 * lists, so one test's stored values never reach the next. The data-driven userOverrides stores
 * one string under one host's key and compares the value fromUserDefaults() puts in force, an
 * empty string meaning no value.
 */
#include "core/shared/UserDefaults.h"
#include "core/shared/VendorHosts.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QTest>

// Needed so QTest::addColumn<Host> and QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(VendorHosts::Host)

namespace {
using Host = VendorHosts::Host;

void forgetOverrides()
{
    // Only the keys userDefaultKeys() lists are removed; other settings in this store stay.
    QSettings defaults(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"));
    for (const QString &key : VendorHosts::userDefaultKeys())
        defaults.remove(key);
}

QString urlOf(const VendorHosts::Address &address)
{
    // An address without a URL reads as an empty string, so comparisons stay plain string
    // comparisons.
    return address.url ? address.url->toString() : QString();
}
} // namespace

// The vendor's hosts: built in, overridden by the user's defaults only with values of their
// form, and a service without a value fails at once with its sentence.
class VendorHostsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and, for data-driven ones, before each row.
    void init() { forgetOverrides(); }
    void cleanup() { forgetOverrides(); }

    void builtInValues()
    {
        // With no overrides stored, every value comes from the built-in set.
        const VendorHosts hosts = VendorHosts::fromUserDefaults();
        QCOMPARE(hosts.value(Host::releaseAPI), QStringLiteral("https://api.github.com"));
        QCOMPARE(hosts.value(Host::releaseWebHost), QStringLiteral("github.com"));
        // Five keys, checked in this order.
        QCOMPARE(VendorHosts::userDefaultKeys(),
                 (QStringList{"vendorCatalogueBase", "vendorReleaseAPI", "vendorReleaseWebHost", "vendorReleaseRepo",
                              "vendorContentHost"}));

        // What we do not know is not set: no address, one sentence each, no icon address.
        for (const VendorHosts::Address &address : {hosts.catalogue(101), hosts.latestRelease(), hosts.releasesPage()})
            QVERIFY(!address.url);
        // The check of each address yields its own sentence when no URL can be built.
        QCOMPARE(hosts.catalogue(101).notSet, QStringLiteral("no address is set for the vendor's catalogue"));
        QCOMPARE(hosts.latestRelease().notSet, QStringLiteral("no address is set for the vendor's releases"));
        // Both release addresses share one sentence, since neither can be built without a
        // repository.
        QCOMPARE(hosts.releasesPage().notSet, QStringLiteral("no address is set for the vendor's releases"));
        // With no content host, the icon address is an empty string rather than a partial URL.
        QCOMPARE(hosts.standardPageIcon(), QString());
    }

    void userOverrides_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("inForce");
        const QString api = QStringLiteral("https://api.github.com");
        // Catalogue rows: only https with a host and no query or user info is taken; a trailing
        // path keeps its slash. Plain http is refused from user defaults even on loopback, unlike
        // set() in setInCode.
        QTest::newRow("catalogue over https") << Host::catalogueBase << "https://gw.vendor.example" << "https://gw.vendor.example";
        QTest::newRow("catalogue under a path") << Host::catalogueBase << "https://vendor.example/gw/" << "https://vendor.example/gw/";
        QTest::newRow("catalogue over plain http") << Host::catalogueBase << "http://gw.vendor.example" << "";
        QTest::newRow("catalogue on loopback over http") << Host::catalogueBase << "http://127.0.0.1:8080" << "";
        QTest::newRow("catalogue with a query") << Host::catalogueBase << "https://gw.vendor.example/?a=1" << "";
        QTest::newRow("catalogue with a password") << Host::catalogueBase << "https://me:pw@gw.vendor.example" << "";
        QTest::newRow("catalogue without a host") << Host::catalogueBase << "https:///path" << "";
        // API rows: empty, blank or non-http values leave the built-in API in force instead of
        // unsetting it; surrounding blanks are trimmed.
        QTest::newRow("API: empty keeps GitHub") << Host::releaseAPI << "" << api;
        QTest::newRow("API: blanks keep GitHub") << Host::releaseAPI << "   " << api;
        QTest::newRow("API: another scheme") << Host::releaseAPI << "ftp://api.github.com" << api;
        QTest::newRow("API: trimmed") << Host::releaseAPI << " https://ghe.example/api/v3 " << "https://ghe.example/api/v3";
        // A full address is reduced to its host, while a value with a blank inside is dropped and
        // the built-in host stays.
        QTest::newRow("web host") << Host::releaseWebHost << "ghe.example" << "ghe.example";
        QTest::newRow("web host as an address") << Host::releaseWebHost << "https://github.com" << "github.com";
        QTest::newRow("web host with a blank") << Host::releaseWebHost << "git hub.com" << "github.com";
        // A repository must be exactly owner/name; a single piece, a ".." piece or a third piece
        // leaves it unset.
        QTest::newRow("repository") << Host::releaseRepo << "vendor/bar-software" << "vendor/bar-software";
        QTest::newRow("repository without owner") << Host::releaseRepo << "bar-software" << "";
        QTest::newRow("repository climbing") << Host::releaseRepo << "vendor/.." << "";
        QTest::newRow("repository too deep") << Host::releaseRepo << "vendor/bar/extra" << "";
        // A content host may carry a port from 1 to 65535, but no scheme or path, and an overlong
        // value is refused.
        QTest::newRow("content host") << Host::contentHost << "cdn.vendor.example" << "cdn.vendor.example";
        QTest::newRow("content host and port") << Host::contentHost << "10.0.0.5:8080" << "10.0.0.5:8080";
        QTest::newRow("content port 0") << Host::contentHost << "cdn.vendor.example:0" << "";
        QTest::newRow("content port too large") << Host::contentHost << "cdn.vendor.example:65536" << "";
        QTest::newRow("content as an address") << Host::contentHost << "http://cdn.vendor.example" << "";
        QTest::newRow("content with a path") << Host::contentHost << "cdn.vendor.example/x" << "";
        QTest::newRow("content far too long") << Host::contentHost << QString(600, QLatin1Char('a')) << "";
    }

    void userOverrides()
    {
        QFETCH(Host, host);
        QFETCH(QString, stored);
        QFETCH(QString, inForce);
        // Stored through UserDefaults under the host's own key, then read back by a fresh
        // fromUserDefaults().
        UserDefaults::setString(VendorHosts::userDefaultKey(host), stored);
        QCOMPARE(VendorHosts::fromUserDefaults().value(host), inForce);
    }

    // The addresses the services are fetched from, once their hosts are set.
    void addresses()
    {
        // The base ends with a slash, yet the catalogue address below has a single slash before
        // "api".
        UserDefaults::setString(QStringLiteral("vendorCatalogueBase"), QStringLiteral("https://gw.vendor.example/"));
        UserDefaults::setString(QStringLiteral("vendorReleaseRepo"), QStringLiteral("vendor/bar-software"));
        UserDefaults::setString(QStringLiteral("vendorContentHost"), QStringLiteral("cdn.vendor.example:8080"));
        const VendorHosts hosts = VendorHosts::fromUserDefaults();
        QCOMPARE(urlOf(hosts.catalogue(101)),
                 QStringLiteral("https://gw.vendor.example/api/v1/base-service/pub/apps/101/fetchListV2"));
        // The repository alone is enough: the API and web host come from the built-in values.
        QCOMPARE(urlOf(hosts.latestRelease()), QStringLiteral("https://api.github.com/repos/vendor/bar-software/releases/latest"));
        QCOMPARE(urlOf(hosts.releasesPage()), QStringLiteral("https://github.com/vendor/bar-software/releases"));
        // The icon is fetched over plain http from the content host, with its port kept.
        QCOMPARE(hosts.standardPageIcon(), QStringLiteral("http://cdn.vendor.example:8080/dideroro/desktop/default.png"));
        // The sentence is empty once an address is built.
        QVERIFY(hosts.catalogue(101).notSet.isEmpty());
    }

    // What tests point at their loopback stubs; plain http reaches nothing but loopback.
    void setInCode()
    {
        VendorHosts hosts;
        // set() returns true when the value is taken; plain http is accepted here because the host
        // is loopback.
        QVERIFY(hosts.set(Host::catalogueBase, QStringLiteral("http://127.0.0.1:4321")));
        QCOMPARE(urlOf(hosts.catalogue(7)), QStringLiteral("http://127.0.0.1:4321/api/v1/base-service/pub/apps/7/fetchListV2"));
        // IPv6 loopback in brackets is accepted too.
        QVERIFY(hosts.set(Host::releaseAPI, QStringLiteral("http://[::1]:4321")));
        // Plain http to a non-loopback host is refused, and the earlier value stays in force, as
        // the next line shows.
        QVERIFY(!hosts.set(Host::catalogueBase, QStringLiteral("http://gw.vendor.example")));
        QCOMPARE(hosts.value(Host::catalogueBase), QStringLiteral("http://127.0.0.1:4321"));

        // Emptied, the service is not set again; GitHub's API too.
        QVERIFY(hosts.set(Host::catalogueBase, QString()));
        // The sentence matches the one catalogueNotSet() returns.
        QCOMPARE(hosts.catalogue(7).notSet, VendorHosts::catalogueNotSet());
        QVERIFY(hosts.set(Host::releaseRepo, QStringLiteral("vendor/bar-software")));
        QVERIFY(hosts.latestRelease().url);
        // Emptying the API in code unsets it, whereas an empty user default keeps the built-in
        // API.
        QVERIFY(hosts.set(Host::releaseAPI, QString()));
        QCOMPARE(hosts.latestRelease().notSet, VendorHosts::releasesNotSet());
    }
};

QUILLMOR_TEST(VendorHostsTest)
#include "VendorHostsTest.moc"
