#include "protocol/DiderOroError.h"
#include "vendor/ApkInfo.h"
#include "software/BinaryXml.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "foundation/ZipWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString apkOkPackage = QStringLiteral("com.example.app");

// Builds a sound manifest (versionCode 7, versionName "1.0" at string 5, package at string 4)
// followed by `chunk`. This tests what the walk does with bytes that come after the manifest
// element.
QByteArray withTrailingChunk(const QByteArray &chunk)
{
    return BinaryXml::document({BinaryXml::stringPool({QStringLiteral("versionCode"), QStringLiteral("versionName"), QStringLiteral("package"),
                                 QStringLiteral("manifest"), apkOkPackage, QStringLiteral("1.0")},
                                true),
                     BinaryXml::resourceMap({BinaryXml::versionCodeId, BinaryXml::versionNameId}),
                     BinaryXml::element(3, {{0, BinaryXml::noString, 7}, {1, 5, 0}, {2, 4, 0}}), chunk});
}

// A parse error is returned as its text, so failing rows compare the exact sentence.
QString apkWalkOutcome(const QByteArray &data)
{
    try {
        const ApkInfo info = ApkInfo::parseManifest(data);
        return info.package + QLatin1Char('|') + QString::number(info.versionCode) + QLatin1Char('|') + info.versionName;
    } catch (const DiderOroError &error) {
        return error.text();
    }
}

// A stand-in for unzip: a shell script with `body`.
QString fakeUnzip(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    // Returns an empty path if the script cannot be created.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/bash\n" + body + "\n");
    file.close();
    // Only the owner gets the execute bit, which is enough for the test process to run the script.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// The APK manifest reader: the binary XML walk on sound, odd and hostile manifests, and the
// extraction through unzip with its cap and time-out.
class ApkInfoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void walk_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");

        const QStringList names{QStringLiteral("versionCode"), QStringLiteral("versionName"), QStringLiteral("package"),
                                QStringLiteral("manifest"), apkOkPackage, QStringLiteral("2.1")};
        const QByteArray pool = BinaryXml::stringPool(names, true);
        const QByteArray ids = BinaryXml::resourceMap({BinaryXml::versionCodeId, BinaryXml::versionNameId});
        const QString notBinary = QStringLiteral("not a binary XML manifest");
        const QString incomplete = QStringLiteral("manifest without package or versionCode");

        QTest::newRow("sound, UTF-8") << BinaryXml::manifest(apkOkPackage, 42, QStringLiteral("2.1")) << apkOkPackage + QStringLiteral("|42|2.1");
        QTest::newRow("sound, UTF-16") << BinaryXml::manifest(apkOkPackage, 42, QStringLiteral("2.1"), false) << apkOkPackage + QStringLiteral("|42|2.1");
        // The result is just the 8-byte outer head with nothing inside.
        QTest::newRow("eight bytes") << BinaryXml::document({}) << notBinary;
        QTest::newRow("plain XML") << QByteArray("<manifest package=\"a\"/>") << notBinary;
        // Twelve bytes: the type-3 head followed by four zero bytes. It passes the format check
        // but holds no element, so it is reported as incomplete rather than as not binary.
        QByteArray twelve = BinaryXml::document({});
        twelve.append(4, '\0');
        QTest::newRow("twelve bytes of type 3") << twelve << incomplete;
        // Without the resource-id map the walk reports an incomplete manifest, even though the
        // string names match.
        QTest::newRow("no resource-id map") << BinaryXml::document({pool, BinaryXml::element(3, {{0, BinaryXml::noString, 42}, {1, 5, 0}, {2, 4, 0}})}) << incomplete;
        // The versionName attribute carries no string, only the number 42, and comes back as the
        // text "42".
        QTest::newRow("version name as a number")
            << BinaryXml::document({pool, ids, BinaryXml::element(3, {{0, BinaryXml::noString, 1}, {1, BinaryXml::noString, 42}, {2, 4, 0}})}) << apkOkPackage + QStringLiteral("|1|42");
        QTest::newRow("no version name") << BinaryXml::document({pool, ids, BinaryXml::element(3, {{0, BinaryXml::noString, 1}, {2, 4, 0}})}) << apkOkPackage + QStringLiteral("|1|");
        // 0xFFFFFFFF must read as 4294967295, not as -1.
        QTest::newRow("version code is unsigned")
            << BinaryXml::document({pool, ids, BinaryXml::element(3, {{0, BinaryXml::noString, 0xFFFFFFFF}, {2, 4, 0}})}) << apkOkPackage + QStringLiteral("|4294967295|");
        // The element's name is string 5 ("2.1"), not "manifest", so its attributes are ignored.
        QTest::newRow("only the manifest element counts")
            << BinaryXml::document({pool, ids, BinaryXml::element(5, {{0, BinaryXml::noString, 1}, {2, 4, 0}})}) << incomplete;
        // A second manifest element sets versionCode to 9. The versionName stays empty, because
        // neither element sets it.
        QTest::newRow("later element overwrites")
            << BinaryXml::document({pool, ids, BinaryXml::element(3, {{0, BinaryXml::noString, 1}, {2, 4, 0}}), BinaryXml::element(3, {{0, BinaryXml::noString, 9}})})
            << apkOkPackage + QStringLiteral("|9|");
        // The pool claims 1000 strings but its size allows fewer: index 60 is not a string.
        QTest::newRow("string count beyond the chunk")
            << BinaryXml::document({BinaryXml::stringPool(names, true, 1000), ids, BinaryXml::element(3, {{0, BinaryXml::noString, 1}, {2, 60, 0}})}) << incomplete;
        // A size-4 chunk after the element is found does not spoil the result already read.
        QTest::newRow("size-4 chunk after the finding stops harmlessly") << withTrailingChunk(QByteArray::fromHex("0100000004000000"))
                                                                       << apkOkPackage + QStringLiteral("|7|1.0");
        QByteArray pastEnd = QByteArray::fromHex("01020000ffffff00");
        QTest::newRow("chunk past the end after the finding") << withTrailingChunk(pastEnd) << apkOkPackage + QStringLiteral("|7|1.0");
        // The same size-4 chunk placed before the element ends the walk, so the element is never
        // reached.
        QTest::newRow("size-4 chunk before the element stops the walk")
            << BinaryXml::document({pool, ids, QByteArray::fromHex("0100000004000000"), BinaryXml::element(3, {{0, BinaryXml::noString, 1}, {2, 4, 0}})})
            << incomplete;

        // The name has 204 characters, more than 0x7F, so both UTF-8 lengths take the two-byte
        // form: 0x80, 0xCC.
        const QString longName = QStringLiteral("com.") + QString(200, QLatin1Char('a'));
        QTest::newRow("UTF-8 two-byte lengths") << BinaryXml::manifest(longName, 3, QStringLiteral("x")) << longName + QStringLiteral("|3|x");
        // The name has 40004 UTF-16 units, more than 0x7FFF, so the length takes two 16-bit words
        // with the 0x8000 flag on the first.
        const QString hugeName = QStringLiteral("com.") + QString(40000, QLatin1Char('b'));
        QTest::newRow("UTF-16 long form") << BinaryXml::manifest(hugeName, 3, QStringLiteral("y"), false) << hugeName + QStringLiteral("|3|y");
        QByteArray invalid = BinaryXml::manifest(QStringLiteral("com.xample"), 5, QStringLiteral("1"));
        // The 'x' byte is replaced in place, so the encoded length stays the same. Only the
        // decoding sees the bad byte.
        invalid[invalid.indexOf("xample")] = char(0xFF);
        QTest::newRow("invalid UTF-8 becomes U+FFFD") << invalid << QStringLiteral("com.\uFFFDample|5|1");
    }

    void walk()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QCOMPARE(apkWalkOutcome(data), expected);
    }

    // A pool of size/4 strings, each claiming the rest of 4 MB: located on demand, never
    // decoded, so the walk stays small and quick.
    void hostilePool()
    {
        // The pool chunk is 3,999,000 bytes with a 28-byte header. It claims size/4 = 999,750
        // strings and its flags at byte 16 are left at zero, so it is read as UTF-16. The strings
        // begin at byte 28.
        QByteArray pool(3'999'000, '\0');
        BinaryXml::put16(pool, 0, 0x0001);
        BinaryXml::put16(pool, 2, 28);
        BinaryXml::put32(pool, 4, quint32(pool.size()));
        BinaryXml::put32(pool, 8, quint32(pool.size() / 4));
        BinaryXml::put32(pool, 20, 28);
        // Bytes 28 to 31 are written as a long-form UTF-16 length with every length bit set, which
        // points far beyond the chunk.
        BinaryXml::put16(pool, 28, 0x8000 | 0x7FFF); // every offset is 0: all strings start here
        BinaryXml::put16(pool, 30, 0xFFFF);
        // The element's attribute 1 points at string 2, which sends the reader into that oversized
        // pool.
        const QByteArray data = BinaryXml::document({pool, BinaryXml::resourceMap({BinaryXml::versionCodeId}), BinaryXml::element(0, {{0, BinaryXml::noString, 1}, {1, 2, 0}})});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(apkWalkOutcome(data), QStringLiteral("manifest without package or versionCode"));
        // The 5-second bound is what catches a walk that decodes the claimed length instead of
        // only locating it.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // Random, truncated and bit-flipped manifests: the walk always ends in a result or a
    // sentence, never a read outside the data (run under the sanitizer build as well).
    void fuzz()
    {
        const QByteArray sound = BinaryXml::manifest(apkOkPackage, 12, QStringLiteral("1.2.3"));
        // A fixed seed makes every run try the same inputs.
        QRandomGenerator random(20261213);
        int results = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray data;
            switch (round % 3) {
            case 0:
                data.resize(random.bounded(0, 600));
                for (char &c : data)
                    c = char(random.bounded(256));
                // On every other random round (round 3, 9, ...) the type-3 head is forced, so the
                // bytes get past the first check and into the chunk walk.
                if (data.size() >= 2 && round % 2)
                    BinaryXml::put16(data, 0, 0x0003);
                break;
            case 1:
                // The cut length runs from 0 to the full size, so the intact manifest can come up
                // too.
                data = sound.left(random.bounded(sound.size() + 1));
                break;
            default:
                data = sound;
                for (int flips = random.bounded(1, 8); flips > 0; --flips) {
                    const int at = random.bounded(int(data.size()));
                    data[at] = char(data[at] ^ (1 << random.bounded(8)));
                }
            }
            // Both a parsed result and an error text are non-empty. The loop mainly has to finish
            // without a crash or an out-of-range read.
            results += apkWalkOutcome(data).isEmpty() ? 0 : 1;
        }
        QVERIFY(results > 0);
    }

    void readsAnApk()
    {
        QTemporaryDir dir;
        const QString apk = dir.filePath(QStringLiteral("good.apk"));
        QVERIFY(BinaryXml::writeApk(apk, BinaryXml::manifest(QStringLiteral("com.dideroro.hub"), 301, QStringLiteral("3.0.1"))));
        // TestTask::finish waits for the asynchronous read and holds either its value or its
        // error.
        const auto done = TestTask::finish(ApkInfo::read(apk));
        QVERIFY2(done.value, qPrintable(done.errorText()));
        QCOMPARE(*done.value, (ApkInfo{QStringLiteral("com.dideroro.hub"), 301, QStringLiteral("3.0.1")}));
    }

    void extractionFailures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: the real unzip on an APK without a manifest
        QTest::addColumn<QString>("expected");
        // Every way the extraction can fail ends in the same "no AndroidManifest.xml" sentence.
        QTest::newRow("no manifest in the APK") << QByteArray() << QStringLiteral("Protocol error: no AndroidManifest.xml in odd.apk");
        QTest::newRow("non-zero exit") << QByteArray("echo partial; exit 9") << QStringLiteral("Protocol error: no AndroidManifest.xml in odd.apk");
        QTest::newRow("no output") << QByteArray("exit 0") << QStringLiteral("Protocol error: no AndroidManifest.xml in odd.apk");
        QTest::newRow("hangs past its time") << QByteArray("exec sleep 600") << QStringLiteral("Protocol error: no AndroidManifest.xml in odd.apk");
    }

    void extractionFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        // Only the tool that hangs is meant to run out of time; the others get the full wait.
        std::optional<ScopedWorkScale> fast;
        if (script.startsWith("exec sleep"))
            fast.emplace(0.001);
        QTemporaryDir dir;
        const QString apk = dir.filePath(QStringLiteral("odd.apk"));
        // The APK holds only classes.dex, so the standard unzip runs normally but finds no
        // manifest.
        const std::optional<QByteArray> empty = ZipWriter::archive({{QStringLiteral("classes.dex"), QByteArray("x")}});
        QFile file(apk);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*empty) == empty->size());
        file.close();
        const QString tool = script.isEmpty() ? ApkInfo::standardUnzip() : fakeUnzip(dir, QStringLiteral("unzip"), script);
        const auto done = TestTask::finish(ApkInfo::read(apk, tool));
        QCOMPARE(done.errorText(), expected);
    }

    // Past the cap the tool is stopped and gone; exactly at the cap the manifest is read.
    void outputCap()
    {
        QTemporaryDir dir;
        QByteArray padded = BinaryXml::manifest(apkOkPackage, 4, QStringLiteral("4"));
        padded.append(ApkInfo::maxManifestBytes - padded.size(), '\0');
        const QString manifestPath = Fixture::write(dir.path(), QStringLiteral("manifest.bin"), padded);
        const QString pidPath = dir.filePath(QStringLiteral("pid"));

        const QString exact = fakeUnzip(dir, QStringLiteral("exact"), "cat '" + manifestPath.toUtf8() + "'");
        auto read = TestTask::finish(ApkInfo::read(dir.filePath(QStringLiteral("x.apk")), exact));
        QVERIFY2(read.value, qPrintable(read.errorText()));
        QCOMPARE(read.value->package, apkOkPackage);

        const QString flood = fakeUnzip(dir, QStringLiteral("flood"),
                                       "echo $$ > '" + pidPath.toUtf8() + "'; head -c 4000001 /dev/zero; exec sleep 600");
        read = TestTask::finish(ApkInfo::read(dir.filePath(QStringLiteral("big.apk")), flood));
        QCOMPARE(read.errorText(), QStringLiteral("Protocol error: AndroidManifest.xml in big.apk is too large"));
        const qint64 pid = Fixture::read(pidPath).trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY2(::kill(pid_t(pid), 0) != 0, "the unzip stand-in is still running");
    }

    void noTool()
    {
        // Only checks that a missing tool gives an error and no value. The wording of the error is
        // not fixed.
        const auto done = TestTask::finish(ApkInfo::read(QStringLiteral("/tmp/a.apk"), QStringLiteral("/nonexistent/unzip")));
        QVERIFY(done.error);
        QVERIFY(!done.value);
    }
};

QUILLMOR_TEST(ApkInfoTest)
#include "ApkInfoTest.moc"
