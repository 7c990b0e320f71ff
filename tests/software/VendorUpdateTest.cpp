/*
 * Tests the bar software check and update of SoftwareArea end to end: VendorScene wraps a
 * SoftwareScene, points the release API at a LoopbackHttpStub over TLS with the test CA trusted,
 * and scripts the fake adb so dumpsys reports installed versions and install prints Success. Each
 * asset() call adds an APK built in the test under /dl/ and republishes the release JSON with
 * every asset so far, so the order of asset() calls is the order of the assets list. check() and
 * update() start the area's work and wait until barSoftwareBusy() clears. installs() reads back
 * from the adb argument lists which APK names were installed, in order.
 */
#include "protocol/FriendlyError.h"
#include "software/BinaryXml.h"
#include "software/SoftwareScene.h"
#include "vendor/VendorRelease.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// The adb rules below match commands that begin with "-s" and this target, the bar's loopback
// address on port 5555.
const QString vendorAdbTarget = QStringLiteral("127.0.0.1:5555");
// Matches the repository "vendor/bar" set on the hosts below, joined to the stub's root.
const QString releasePath = QStringLiteral("/repos/vendor/bar/releases/latest");
// Four-number versions, so the bridge's code is 11 and the launcher's 21 by split().
const QString bridgeName = QStringLiteral("bridge.1.0.0.11.apk");
const QString launcherName = QStringLiteral("DiviRO.V1.0.0.21.apk");

// Builds a real APK with a binary manifest for the package and code; the temporary folder goes
// away on return, and only the bytes are kept.
QByteArray vendorApkBytes(const QString &package, quint32 code)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.apk"));
    BinaryXml::writeApk(path, BinaryXml::manifest(package, code, QStringLiteral("1.0.0")));
    return Fixture::read(path);
}

QString vendorHexSha(const QByteArray &bytes)
{
    // Lower-case hex, the form the release lists after "sha256:".
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The vendor's releases on a loopback GitHub over TLS, the bar's versions through the fake
// adb, and the scene around them.
struct VendorScene {
    SoftwareScene scene;
    LoopbackHttpStub github{TestCertificates::loopbackServer()};
    QJsonArray assets;

    VendorScene()
    {
        // Copies the hosts SoftwareScene set, keeping its catalogue base, before adding the
        // release hosts.
        VendorHosts hosts = *scene.fixture.overrides.software.hosts;
        hosts.set(VendorHosts::Host::releaseAPI, github.url(QString()).toString());
        // The web host is the stub's address, so the download URLs on the stub pass the host check
        // parse() applies.
        hosts.set(VendorHosts::Host::releaseWebHost, QStringLiteral("127.0.0.1"));
        hosts.set(VendorHosts::Host::releaseRepo, QStringLiteral("vendor/bar"));
        scene.fixture.overrides.software.hosts = hosts;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The test CA is added to the default configuration, so the stub's certificate is trusted.
        tls.setCaCertificates({TestCertificates::loopbackServer().certificate});
        scene.fixture.overrides.software.tls = tls;
        scene.adb.healthyBar(QString::fromLatin1(SoftwareScene::ip));
        // Any install on the target prints Success.
        scene.adb.print(QStringLiteral("-s ") + vendorAdbTarget + QStringLiteral(" install *"), "Success\n");
        // The bar starts one version below the assets built in the tests, bridge 10 against 11 and
        // launcher 20 against 21, so both count as updates.
        installed(10, 20);
    }

    void installed(int bridgeCode, int launcherCode)
    {
        // Each package's dumpsys output carries a versionCode line, which is what the area reads
        // for the installed version.
        scene.adb.print(QStringLiteral("-s ") + vendorAdbTarget + QStringLiteral(" shell dumpsys package com.dideroro.hub*"),
                        QStringLiteral("    versionCode=%1 minSdk=21\n    versionName=1.0.0\n").arg(bridgeCode).toUtf8());
        scene.adb.print(QStringLiteral("-s ") + vendorAdbTarget + QStringLiteral(" shell dumpsys package diz.iruzirer.izuder*"),
                        QStringLiteral("    versionCode=%1 minSdk=21\n    versionName=1.0.0\n").arg(launcherCode).toUtf8());
    }

    // An asset served at its own path; `listed` overrides what the release says about it.
    void asset(const QString &name, const QByteArray &bytes, const QJsonObject &listed = {}, int status = 200, bool endless = false)
    {
        const QString path = QStringLiteral("/dl/") + name;
        // The answer fields follow VendorReleaseTest's with one more, endless, set for the
        // endless-body case.
        github.route(path, {status, "application/vnd.android.package-archive", bytes, false, {}, endless});
        // By default the listing carries the true size and digest of the bytes served.
        QJsonObject entry{{QStringLiteral("name"), name},
                          {QStringLiteral("browser_download_url"), github.url(path).toString()},
                          {QStringLiteral("size"), bytes.size()},
                          {QStringLiteral("digest"), QStringLiteral("sha256:") + vendorHexSha(bytes)}};
        // A null in listed removes that key from the entry, as in the no-digest case, and any
        // other value replaces it.
        for (auto it = listed.begin(); it != listed.end(); ++it) {
            if (it.value().isNull())
                entry.remove(it.key());
            else
                entry.insert(it.key(), it.value());
        }
        assets.append(entry);
        // The whole release is republished with every asset so far, so earlier assets stay listed.
        github.route(releasePath, LoopbackHttpStub::json(QJsonDocument(QJsonObject{{QStringLiteral("tag_name"), QStringLiteral("v1")},
                                                                                  {QStringLiteral("assets"), assets}})
                                                             .toJson()));
    }

    SoftwareArea &area() { return scene.area(); }
    // The same folder SoftwareScene gave as the vendor cache.
    QString cache() const { return scene.folders.filePath(QStringLiteral("vendor")); }
    QStringList installs() const
    {
        QStringList apks;
        for (const QStringList &arguments : scene.adb.argumentLists()) {
            if (arguments.contains(QStringLiteral("install")))
                apks.append(QFileInfo(arguments.last()).fileName().section(QLatin1Char('-'), 1));
        }
        return apks;
    }
    bool check()
    {
        area().checkBarSoftware();
        // qWaitFor returns false if the area is still busy after 10 s.
        return QTest::qWaitFor([&] { return !area().barSoftwareBusy(); }, 10000);
    }
    bool update()
    {
        area().updateBarSoftware();
        // An update downloads and installs, so it is given 20 s.
        return QTest::qWaitFor([&] { return !area().barSoftwareBusy(); }, 20000);
    }
};
} // namespace

// The vendor's launcher and bridge: the check and the verified update, over TLS from a
// loopback GitHub, with APKs built in the test.
class VendorUpdateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bridgeBeforeLauncherThenCacheReused()
    {
        // Quarters the app's time-outs for this test.
        const ScopedTimeScale fast(0.25);
        VendorScene vendor;
        vendor.asset(launcherName, vendorApkBytes(QStringLiteral("diz.iruzirer.izuder"), 21));
        vendor.asset(bridgeName, vendorApkBytes(QStringLiteral("com.dideroro.hub"), 11));
        QVERIFY(vendor.check());
        // An empty message means the check found nothing to report; otherwise the message is
        // printed.
        QVERIFY2(!vendor.area().barSoftware().message, qPrintable(vendor.area().barSoftware().message.value_or(QString())));
        // Both assets are newer than the installed 10 and 20, so both are updates.
        QCOMPARE(vendor.area().barSoftware().updates().size(), 2);
        QCOMPARE(vendor.github.received().constLast().header("User-Agent"),
                 QByteArray("Quillmor (+https://github.com/tavelmoor/quillmor)"));

        QStringList busy;
        // Records each busy text as it changes, with no busy state written as "-".
        QObject::connect(&vendor.area(), &SoftwareArea::barSoftwareBusyChanged, &vendor.area(),
                         [&] { busy << vendor.area().barSoftwareBusy().value_or(QStringLiteral("-")); });
        QVERIFY(vendor.update());
        // The bridge is installed first although the launcher was listed first in the release.
        QCOMPARE(vendor.installs(), (QStringList{bridgeName, launcherName}));
        // The test APKs are small enough that their size shows as 0 MB.
        QCOMPARE(busy, (QStringList{QStringLiteral("Starting…"), QStringLiteral("Downloading ") + bridgeName + QStringLiteral(" (0 MB)…"),
                                    QStringLiteral("Installing ") + bridgeName + QStringLiteral(" on the bar… (a minute or two)"),
                                    QStringLiteral("Downloading ") + launcherName + QStringLiteral(" (0 MB)…"),
                                    QStringLiteral("Installing ") + launcherName + QStringLiteral(" on the bar… (the launcher restarts)"),
                                    QStringLiteral("Checking…"), QStringLiteral("-")}));
        QCOMPARE(vendor.scene.model().statusLine(), QStringLiteral("Bar: bridge 1.0.0 and launcher 1.0.0 installed."));
        // Masking with 0x0077 keeps only the group and other bits, so the cache folder must be
        // readable by its owner alone.
        QCOMPARE(QFileInfo(vendor.cache()).permissions() & 0x0077, QFileDevice::Permissions());

        // Again, with the bar still on the old versions: the cached files serve.
        const int requests = vendor.github.totalRequests();
        busy.clear();
        QVERIFY(vendor.update());
        // A second update makes no request at all, not even for the release.
        QCOMPARE(vendor.github.totalRequests(), requests);
        QVERIFY(!busy.join(u'|').contains(QStringLiteral("Downloading")));
        // Two installs from each of the two updates.
        QCOMPARE(vendor.installs().size(), 4);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no digest") << "no digest" << "Protocol error: GitHub lists no SHA-256 for " + bridgeName + ", so Quillmor cannot check it; not installed.";
        QTest::newRow("wrong digest") << "wrong digest" << "Protocol error: " + bridgeName + ": the download does not match the SHA-256 GitHub lists; not installed.";
        QTest::newRow("wrong package") << "wrong package" << "Protocol error: " + bridgeName + " is not com.dideroro.hub but diz.iruzirer.izuder; not installed.";
        QTest::newRow("not newer") << "not newer" << "Protocol error: " + bridgeName + " is version 1.0.0 (10), not newer than what the bar has; not installed.";
        QTest::newRow("404") << "404" << "Protocol error: GitHub answered 404 for " + bridgeName;
        // Only prefixes are compared here, since the byte counts in these messages are not fixed
        // by the test.
        QTest::newRow("size mismatch") << "size mismatch" << "Protocol error: " + bridgeName + ": got ";
        QTest::newRow("endless body") << "endless" << "Protocol error: " + bridgeName + ": got more than ";
        // A release server that trickles is given up at its time-out, worded as every failure is.
        QTest::newRow("trickled") << "trickled" << *FriendlyError::sentenceFor(QNetworkReply::TimeoutError);
    }

    void failures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // A trickle ends by its pace: a stretch of the 300 s time-out is 6 s at this scale.
        const ScopedTimeScale fast(failure == QLatin1String("trickled") ? 0.02 : 0.25);
        VendorScene vendor;
        // The wrong-package case serves the launcher's package under the bridge's name; the
        // not-newer case serves code 10, equal to what the bar has.
        QByteArray bytes = vendorApkBytes(failure == QLatin1String("wrong package") ? QStringLiteral("diz.iruzirer.izuder") : QStringLiteral("com.dideroro.hub"),
                                    failure == QLatin1String("not newer") ? 10 : 11);
        QJsonObject listed;
        int status = 200;
        bool endless = false;
        // Each case alters one thing about the bridge: a removed digest, an all-zero digest, a 404
        // status, a listed size 5 bytes over the true one, or an endless body.
        if (failure == QLatin1String("no digest"))
            listed.insert(QStringLiteral("digest"), QJsonValue::Null);
        else if (failure == QLatin1String("wrong digest"))
            listed.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + QString(64, QLatin1Char('0')));
        else if (failure == QLatin1String("404"))
            status = 404;
        else if (failure == QLatin1String("size mismatch"))
            listed.insert(QStringLiteral("size"), bytes.size() + 5);
        else if (failure == QLatin1String("endless"))
            endless = true;
        vendor.asset(bridgeName, bytes, listed, status, endless);
        // The trickling answer replaces the route after asset() listed it, so the listing keeps
        // the true size and digest.
        if (failure == QLatin1String("trickled")) {
            LoopbackHttpStub::Answer drip{200, "application/vnd.android.package-archive", bytes, false, {}};
            drip.trickle = 1;
            drip.trickleMs = 20;
            vendor.github.route(QStringLiteral("/dl/") + bridgeName, drip);
        }
        // The launcher is valid, so any failure comes from the bridge.
        vendor.asset(launcherName, vendorApkBytes(QStringLiteral("diz.iruzirer.izuder"), 21));
        QVERIFY(vendor.check());
        // The check still finds both updates; the failures show only during the update.
        QCOMPARE(vendor.area().barSoftware().updates().size(), 2);
        QVERIFY(vendor.update());
        QVERIFY2(vendor.area().barSoftware().message.value_or(QString()).startsWith(message),
                 qPrintable(vendor.area().barSoftware().message.value_or(QStringLiteral("none"))));
        // The model's status line repeats the area's message after a fixed prefix.
        QCOMPARE(vendor.scene.model().statusLine(), QStringLiteral("Bar software update stopped: ") + *vendor.area().barSoftware().message);
        QCOMPARE(vendor.installs(), QStringList()); // the launcher is not tried
        // No temporary file is left, and nothing unverified sits in the cache.
        const QStringList left = QDir(vendor.cache()).entryList(QDir::Files | QDir::Hidden);
        const bool verifiedOnly = std::all_of(left.begin(), left.end(), [](const QString &name) { return !name.startsWith(u'.'); });
        QVERIFY2(verifiedOnly, qPrintable(left.join(u' ')));
        // These two cases fail after the digest check, so a verified file may stay in the cache;
        // every other failure must leave the folder empty.
        if (failure != QLatin1String("wrong package") && failure != QLatin1String("not newer"))
            QCOMPARE(left, QStringList());
    }

    void checkWithoutTheBridgeStillReadsTheRelease()
    {
        VendorScene vendor;
        // With no adb rules, the bar's versions cannot be read.
        vendor.scene.adb.clearRules();
        vendor.asset(bridgeName, vendorApkBytes(QStringLiteral("com.dideroro.hub"), 11));
        QVERIFY(vendor.check());
        QCOMPARE(vendor.area().barSoftware().message,
                 QStringLiteral("The bar's versions need the debug bridge: finish its three steps in Settings → Debug Bridge first."));
        // The release is read even though the bar's versions are not.
        QVERIFY(vendor.area().barSoftware().release->bridge);
        QCOMPARE(vendor.area().barSoftware().updates().size(), 0); // nothing installed to update
    }

    void releasesNotSet()
    {
        // A plain SoftwareScene sets no release repository, so no release address can be built.
        SoftwareScene scene;
        scene.area().checkBarSoftware();
        // Polls until the check finishes and the busy state clears.
        QTRY_COMPARE(scene.area().barSoftwareBusy(), std::nullopt);
        QVERIFY(scene.area().barSoftware().message->endsWith(
            QStringLiteral("Could not read the vendor's releases on GitHub: no address is set for the vendor's releases")));
    }
};

QUILLMOR_TEST(VendorUpdateTest)
#include "VendorUpdateTest.moc"
