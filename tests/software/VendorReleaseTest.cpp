/*
 * Tests VendorRelease: parse() choosing which assets of a GitHub release document fill the
 * launcher, bridge and firmware slots, split() of a version into name and code, sha256() and its
 * async forms against the sha256sum tool, and fetchLatest() over TLS against a LoopbackHttpStub
 * trusted through the test CA. The helpers build release documents: assetJson makes one asset with
 * a download URL on github.com unless one is given and a digest only when passed, releaseJson
 * wraps assets under tag v9 with a published time, and describeSlots flattens the three slots into
 * one comparable string. Async results are awaited through TestTask::finish.
 */
#include "protocol/DiderOroError.h"
#include "protocol/HttpTransportError.h"
#include "vendor/JsonReadError.h"
#include "vendor/VendorRelease.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The web host passed to parse(); assets whose download URL is on another host are dropped.
const QString releaseWebHost = QStringLiteral("github.com");
// Sixty-four hex digits, the length of a SHA-256 digest in hex.
const QString releaseHexA = QString(64, QLatin1Char('a'));

// The digest defaults to Undefined, which leaves the key out entirely, unlike an explicit null or
// string.
QJsonObject assetJson(const QString &name, const QString &url = {}, const QJsonValue &digest = QJsonValue::Undefined,
                      const QJsonValue &size = 1000)
{
    QJsonObject asset{{QStringLiteral("name"), name},
                      {QStringLiteral("browser_download_url"),
                       url.isEmpty() ? QStringLiteral("https://github.com/v/r/releases/download/t/") + name : url},
                      {QStringLiteral("size"), size}};
    if (!digest.isUndefined())
        asset.insert(QStringLiteral("digest"), digest);
    return asset;
}

// Callers pass odd published values to check that they read as no time.
QByteArray releaseJson(const QJsonArray &assets, const QJsonValue &published = QStringLiteral("2026-01-02T03:04:05Z"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("tag_name"), QStringLiteral("v9")},
                                     {QStringLiteral("published_at"), published},
                                     {QStringLiteral("assets"), assets}})
        .toJson();
}

// "slot name version code digest" of each slot, "-" for an empty one.
QString describeSlots(const VendorRelease::Release &release)
{
    QStringList parts;
    // Slots in the order launcher, bridge, firmware; an empty slot prints as "-".
    for (const auto &asset : {release.launcher, release.bridge, release.ruvuzIvodFirmware}) {
        // Prints version, versionCode() and the digest, "none" when the asset has none.
        parts << (asset ? asset->name + QLatin1Char(' ') + asset->version + QLatin1Char(' ') + QString::number(asset->versionCode())
                              + QLatin1Char(' ') + asset->sha256.value_or(QStringLiteral("none"))
                        : QStringLiteral("-"));
    }
    return parts.join(QStringLiteral(" / "));
}

QString sha256sumOf(const QString &path)
{
    // Runs the system tool, waiting up to 60 s; its output starts with the 64-digit hex digest
    // followed by the file name, so the first 64 characters are kept. If the tool cannot run, the
    // result is an empty string.
    QProcess tool;
    tool.start(QStringLiteral("sha256sum"), {path});
    tool.waitForFinished(60000);
    return QString::fromLatin1(tool.readAllStandardOutput().left(64));
}

} // namespace

// The vendor's release: which files of a release are trusted, version splitting, hashing
// and the fetch over TLS from a loopback stand-in of GitHub.
class VendorReleaseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const QString upperDigest = QStringLiteral("SHA256:") + QString(64, QLatin1Char('A'));

        // A two-number version keeps its full string and code 0, as split() gives for "2.0".
        QTest::newRow("launcher two numbers") << releaseJson({assetJson(QStringLiteral("DiviRO.V2.0.apk"))})
                                              << QStringLiteral("DiviRO.V2.0.apk 2.0 0 none / - / -");
        // With four numbers, the asset's version stays whole while the code is the last number,
        // 45; the "sha256:" prefix is stripped from the digest.
        QTest::newRow("launcher four numbers, digest")
            << releaseJson({assetJson(QStringLiteral("DiviRO.V1.2.3.45.apk"), {}, QStringLiteral("sha256:") + releaseHexA)})
            << QStringLiteral("DiviRO.V1.2.3.45.apk 1.2.3.45 45 ") + releaseHexA + QStringLiteral(" / - / -");
        // A single number, a lower-case prefix and five numbers are all rejected, although split()
        // itself handles five numbers.
        QTest::newRow("names that do not fit")
            << releaseJson({assetJson(QStringLiteral("DiviRO.V1.apk")), assetJson(QStringLiteral("diviro.V1.2.apk")),
                            assetJson(QStringLiteral("DiviRO.V1.2.3.4.5.apk"))})
            << QStringLiteral("- / - / -");
        // Plain http, another host and a subdomain of the web host all leave the slots empty: the
        // URL must be https on the web host itself.
        QTest::newRow("plain http and other hosts")
            << releaseJson({assetJson(QStringLiteral("DiviRO.V1.2.apk"), QStringLiteral("http://github.com/x/DiviRO.V1.2.apk")),
                            assetJson(QStringLiteral("bridge.1.2.apk"), QStringLiteral("https://evil.example/bridge.1.2.apk")),
                            assetJson(QStringLiteral("bridge.1.3.apk"), QStringLiteral("https://x.github.com/bridge.1.3.apk"))})
            << QStringLiteral("- / - / -");
        // An upper-case prefix and digits are accepted and the digest is kept in lower case, equal
        // to releaseHexA.
        QTest::newRow("upper-case digest accepted")
            << releaseJson({assetJson(QStringLiteral("bridge.1.2.apk"), {}, upperDigest)})
            << QStringLiteral("- / bridge.1.2.apk 1.2 0 ") + releaseHexA + QStringLiteral(" / -");
        // A digest of 63 digits or of another algorithm is dropped while the asset itself is kept,
        // with "none" as its digest.
        QTest::newRow("63 digits, other algorithm")
            << releaseJson({assetJson(QStringLiteral("bridge.1.2.apk"), {}, QStringLiteral("sha256:") + QString(63, QLatin1Char('a'))),
                            assetJson(QStringLiteral("DiviRO.V1.2.apk"), {}, QStringLiteral("sha512:") + releaseHexA)})
            << QStringLiteral("DiviRO.V1.2.apk 1.2 0 none / bridge.1.2.apk 1.2 0 none / -");
        // The firmware slot has an empty version, hence the double space, and code 0; its listed
        // digest is not kept.
        QTest::newRow("firmware without digest")
            << releaseJson({assetJson(QStringLiteral("Sense_CUBE_v3_OTA.BIN"), {}, QStringLiteral("sha256:") + releaseHexA)})
            << QStringLiteral("- / - / Sense_CUBE_v3_OTA.BIN  0 none");
        // Of two bridges, the one later in the list fills the slot.
        QTest::newRow("the later bridge wins")
            << releaseJson({assetJson(QStringLiteral("bridge.1.2.apk")), assetJson(QStringLiteral("bridge.1.3.apk"))})
            << QStringLiteral("- / bridge.1.3.apk 1.3 0 none / -");
        // A single non-object entry empties every slot, even the valid bridge before it.
        QTest::newRow("assets with a non-object") << releaseJson({assetJson(QStringLiteral("bridge.1.2.apk")), 3})
                                                  << QStringLiteral("- / - / -");
    }

    void parse()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        const VendorRelease::Release release = VendorRelease::parse(document, releaseWebHost);
        // The tag is read whichever assets are kept.
        QCOMPARE(release.tag, QStringLiteral("v9"));
        QCOMPARE(describeSlots(release), expected);
    }

    void parseFields()
    {
        // The size is given as the string "12" to check that a non-number size reads as 0.
        const auto release = VendorRelease::parse(releaseJson({assetJson(QStringLiteral("bridge.1.2.apk"), {}, {}, QStringLiteral("12"))}), releaseWebHost);
        // The Z suffix is read as UTC.
        QCOMPARE(release.published, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(release.bridge->size, 0); // a size that is not a number
        // Free text, fractional seconds and a number all leave the published time unset rather
        // than failing the parse.
        for (const QJsonValue &odd : {QJsonValue(QStringLiteral("yesterday")), QJsonValue(QStringLiteral("2026-01-02T03:04:05.5Z")), QJsonValue(5)})
            QCOMPARE(VendorRelease::parse(releaseJson({}, odd), releaseWebHost).published, std::nullopt);
    }

    void parseFailures()
    {
        // Text that is not JSON throws JsonReadError, a different type from the DiderOroError
        // thrown for valid JSON of the wrong shape below.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, VendorRelease::parse("<html>", releaseWebHost));
        // An array, a non-string tag and a missing tag all fail with the same sentence.
        for (const QByteArray &bad : {QByteArray("[1,2]"), QByteArray("{\"tag_name\":5}"), QByteArray("{}")}) {
            try {
                VendorRelease::parse(bad, releaseWebHost);
                QFAIL("parsed");
            } catch (const DiderOroError &error) {
                QCOMPARE(error.message(), QStringLiteral("Protocol error: not a GitHub release"));
            }
        }
    }

    void split_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("code");
        // With four pieces the last is the code and the first three are the name.
        QTest::newRow("four") << "1.2.3.45" << "1.2.3" << qint64(45);
        // With three pieces or fewer there is no code: it is 0 and the name is the whole version.
        QTest::newRow("three") << "1.2.3" << "1.2.3" << qint64(0);
        QTest::newRow("two") << "2.0" << "2.0" << qint64(0);
        // Empty pieces are dropped first: "3..0.1.52" splits into 3, 0, 1, 52, giving name "3.0.1"
        // and code 52.
        QTest::newRow("empty pieces") << "3..0.1.52" << "3.0.1" << qint64(52);
        // A last piece that is not decimal leaves the whole string as the name with code 0.
        QTest::newRow("last not decimal") << "1.2.3.x" << "1.2.3.x" << qint64(0);
        // Five pieces still give the last as the code and the first four as the name.
        QTest::newRow("five") << "1.2.3.4.5" << "1.2.3.4" << qint64(5);
    }

    void split()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QFETCH(qint64, code);
        QCOMPARE(VendorRelease::split(version), (VendorRelease::Split{name, code}));
    }

    void sha256()
    {
        QTemporaryDir dir;
        const QString empty = Fixture::write(dir.path(), QStringLiteral("empty"), {});
        // Three whole hash blocks plus 17 bytes, so reading spans several blocks and ends on a
        // partial one.
        QByteArray bytes(3 * VendorRelease::hashBlockBytes + 17, '\0');
        // char(i * 7) wraps past 255, giving varied bytes rather than a repeated value.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QString some = Fixture::write(dir.path(), QStringLiteral("some"), bytes);
        // An empty file must hash to the same digest as the system tool gives for it.
        QCOMPARE(VendorRelease::sha256(empty), sha256sumOf(empty));
        QCOMPARE(VendorRelease::sha256(some), sha256sumOf(some));
        // A missing file gives no digest instead of throwing.
        QCOMPARE(VendorRelease::sha256(dir.filePath(QStringLiteral("missing"))), std::nullopt);
        QCOMPARE(VendorRelease::sha256(dir.path()), std::nullopt); // a folder, even for root
        // The async form must give the same digest as the tool.
        QCOMPARE(*TestTask::finish(VendorRelease::sha256Async(some)).value, sha256sumOf(some));

        VendorRelease::Asset asset;
        // An asset without a digest never matches, whatever the file holds.
        QVERIFY(!*TestTask::finish(VendorRelease::matches(some, asset)).value); // no digest
        asset.sha256 = sha256sumOf(some);
        QVERIFY(*TestTask::finish(VendorRelease::matches(some, asset)).value);
        // The same digest against another file does not match.
        QVERIFY(!*TestTask::finish(VendorRelease::matches(empty, asset)).value);
    }

    void fetchLatest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QString>("failure");
        QTest::newRow("release") << 200 << releaseJson({assetJson(QStringLiteral("DiviRO.V1.2.3.4.apk"))}) << false << QString();
        // A non-200 status fails with a sentence naming the status, whatever the body.
        QTest::newRow("404") << 404 << QByteArray("{}") << false << QStringLiteral("Protocol error: GitHub answered 404");
        QTest::newRow("array") << 200 << QByteArray("[]") << false << QStringLiteral("Protocol error: not a GitHub release");
        // Matched either by "json" in the error text or by the error being a JsonReadError, as the
        // check at the end allows.
        QTest::newRow("bad JSON") << 200 << QByteArray("{nope") << false << QStringLiteral("json");
        // The stub holds the answer, so the client's own time-out ends the fetch.
        QTest::newRow("time-out") << 200 << QByteArray("{}") << true << QStringLiteral("timed out");
    }

    void fetchLatest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hold);
        QFETCH(QString, failure);
        // Only the held answer waits for the 15-s time-out (1.5 s: the handshake before the
        // request fits in it on a busy machine); the others keep it whole.
        const ScopedTimeScale fast(hold ? 0.1 : 1.0);
        const TestIdentity &identity = TestCertificates::loopbackServer();
        LoopbackHttpStub github(identity);
        const QString path = QStringLiteral("/repos/vendor/bar/releases/latest");
        // The answer fields are status, content type, body and whether to hold it.
        github.route(path, {status, "application/json", body, hold, {}});

        VendorRelease::Source source;
        source.latest = github.url(path);
        source.webHost = releaseWebHost;
        // Only the test CA is trusted, so the handshake succeeds against the stub's certificate.
        source.tls.setCaCertificates({identity.certificate});
        source.userAgent = "Quillmor (+https://example.invalid/q)";
        const auto done = TestTask::finish(VendorRelease::fetchLatest(source));
        // Exactly one request reached the path, so a failure is not retried.
        QCOMPARE(github.requests(path), 1);
        const LoopbackHttpStub::Request request = github.received().constLast();
        QCOMPARE(request.method, QByteArray("GET"));
        // The request asks for GitHub's JSON media type and sends the configured User-Agent
        // unchanged.
        QCOMPARE(request.header("Accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Quillmor (+https://example.invalid/q)"));
        if (failure.isEmpty()) {
            QVERIFY2(done.value, qPrintable(done.errorText()));
            QCOMPARE(done.value->launcher->versionCode(), 4);
            return;
        }
        QVERIFY(!done.value);
        QString text = done.errorText();
        // When the task failed with another exception, it is rethrown so what() can be read as the
        // text to match.
        try {
            if (done.otherError)
                std::rethrow_exception(done.otherError);
        } catch (const std::exception &error) {
            text = QString::fromUtf8(error.what());
        }
        QVERIFY2(text.contains(failure, Qt::CaseInsensitive) || (failure == QLatin1String("json") && done.threw<JsonReadError>()),
                 qPrintable(text));
    }

    // Certificate checks hold: the stub's certificate is not trusted without the seam.
    void untrustedServer()
    {
        // No CA is set on the source, so the stub's certificate is checked against the default
        // trust and the fetch fails.
        LoopbackHttpStub github(TestCertificates::loopbackServer());
        github.route(QStringLiteral("/r"), LoopbackHttpStub::json(releaseJson({})));
        VendorRelease::Source source;
        source.latest = github.url(QStringLiteral("/r"));
        source.webHost = releaseWebHost;
        const auto done = TestTask::finish(VendorRelease::fetchLatest(source));
        QVERIFY(!done.value);
        // The failure is a transport error, not a protocol one.
        QVERIFY(done.threw<HttpTransportError>());
    }
};

QUILLMOR_TEST(VendorReleaseTest)
#include "VendorReleaseTest.moc"
