/*
 * Tests DiveVezSession's property reads and writes against a PairedBar fixture. Its fake bar
 * either answers with scripted JSON replies or serves its own property table. Each data-driven
 * slot fetches a row from its _data table and runs the session call to completion with
 * TestTask::finish. It then compares the doubly optional result: in every row here the outer layer
 * is filled, and the inner layer is empty when no usable value came back. The file also checks the
 * exact request frames, the Wi-Fi hex encoding and decoding, state labels, the order of sensor
 * reads, layer and widget packing, and the redaction of Wi-Fi secrets in the wire log.
 */
#include "protocol/SessionFixture.h"

#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>

namespace {
using ModuleWiFi = DiveVezSession::ModuleWiFi;
using SenseReading = DiveVezSession::SenseReading;
using CubeWiFiState = DiveVezSession::CubeWiFiState;

// Serial numbers placed in serialNo; the expected frames below contain these exact strings, so
// changing them breaks the byte-exact frame comparisons.
const QString kCube = QStringLiteral("VC1");
const QString kSense = QStringLiteral("SC1");

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every length byte of an encoded value equals the number of bytes after it.
bool lengthsAreTrue(const QString &hex)
{
    // Assumes exactly two fields, the name and the password, each a length byte followed by that
    // many bytes. For example, "02486900" jumps from 0 to 3 and then to 4, which equals the size,
    // so it returns true.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    qsizetype at = 0;
    for (int field = 0; field < 2; ++field) {
        // A missing length byte means the value is cut short.
        if (at >= bytes.size())
            return false;
        // The quint8 cast reads bytes of 0x80 and above as 128 to 255 rather than as negative
        // lengths.
        at += 1 + quint8(bytes.at(at));
    }
    // Trailing bytes after the second field make this false as well as a short value.
    return at == bytes.size();
}
} // namespace

// Qt Test runs each private slot as a test; a slot X_data fills rows whose columns X then reads
// with QFETCH.
class SessionPropertiesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows for how data.result in the reply becomes a qint64, and for which replies yield no value
    // at all.
    void readProperty_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<qint64>>("value");
        const auto result = [](const char *json) {
            // Wraps a JSON literal as the result of an accepted reply with code 200.
            return QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{\"result\":") + json + "}}";
        };
        QTest::newRow("number") << result("215") << std::optional<qint64>(215);
        // Text is parsed as a number too, but strictly: a leading sign is allowed, while spaces,
        // empty text, a bare sign and overflow give no value.
        QTest::newRow("text") << result("\"215\"") << std::optional<qint64>(215);
        QTest::newRow("negative text") << result("\"-7\"") << std::optional<qint64>(-7);
        QTest::newRow("text with plus") << result("\"+7\"") << std::optional<qint64>(7);
        QTest::newRow("text with space") << result("\" 7\"") << std::optional<qint64>();
        QTest::newRow("empty text") << result("\"\"") << std::optional<qint64>();
        QTest::newRow("sign alone") << result("\"-\"") << std::optional<qint64>();
        // This is one more than the largest qint64, so it must be refused rather than wrapped.
        QTest::newRow("text past 64 bits") << result("\"9223372036854775808\"") << std::optional<qint64>();
        // Fractions are cut toward zero: 21.9 becomes 21 and -21.9 becomes -21.
        QTest::newRow("fraction cut") << result("21.9") << std::optional<qint64>(21);
        QTest::newRow("negative fraction cut") << result("-21.9") << std::optional<qint64>(-21);
        // Out of qint64 range, so no value, rather than a clamped one.
        QTest::newRow("huge number") << result("1e300") << std::optional<qint64>();
        // 2^53 + 1 cannot be held exactly by a double, so this row requires the integer to come
        // through without rounding.
        QTest::newRow("large exact integer") << result("9007199254740993") << std::optional<qint64>(9007199254740993);
        QTest::newRow("null") << result("null") << std::optional<qint64>();
        QTest::newRow("object") << result("{}") << std::optional<qint64>();
        QTest::newRow("list") << result("[1]") << std::optional<qint64>();
        // Any code other than 200, or no code, discards the result even when one is present.
        QTest::newRow("code 500") << QByteArray("{\"id\":\"$ID\",\"code\":500,\"data\":{\"result\":215}}") << std::optional<qint64>();
        QTest::newRow("no code") << QByteArray("{\"id\":\"$ID\",\"data\":{\"result\":215}}") << std::optional<qint64>();
        QTest::newRow("no result") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{}}") << std::optional<qint64>();
        QTest::newRow("no reply") << QByteArray() << std::optional<qint64>();
    }
    void readProperty()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<qint64>, value);
        // Shrinks waits so that the "no reply" row reaches its time-out quickly.
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(Proto::actReadProp, reply);
        const auto read = TestTask::finish(paired.session.readProperty(kSense, 11, 1, 8));
        QCOMPARE(read.value, std::optional<std::optional<qint64>>(value));
        // The request must match byte for byte, including key order and the explicit extra null.
        QCOMPARE(paired.sentFrame(Proto::actReadProp),
                 QByteArray("{\"act\":30200,\"data\":{\"deviceId\":11,\"extra\":null,\"propertyId\":1,\"serialNo\":\"SC1\"},\"id\":\"ID\"}"));
        // Every connection opened for the read must be closed, including after a time-out.
        QTRY_VERIFY(paired.allClosed());
    }

    // readPropertyRaw hands back the JSON result untouched. Text keeps its leading zero, and null
    // counts as a value (the inner layer is filled). A refused code such as 404 leaves the inner
    // layer empty.
    void readPropertyRawKeepsTheValue_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<QJsonValue>>("value");
        QTest::newRow("text unchanged") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{\"result\":\"0241\"}}")
                                        << std::optional<QJsonValue>(QJsonValue("0241"));
        QTest::newRow("null is a value") << QByteArray("{\"id\":\"$ID\",\"code\":200,\"data\":{\"result\":null}}")
                                         << std::optional<QJsonValue>(QJsonValue(QJsonValue::Null));
        QTest::newRow("refused") << QByteArray("{\"id\":\"$ID\",\"code\":404,\"data\":{\"result\":1}}") << std::optional<QJsonValue>();
    }
    void readPropertyRawKeepsTheValue()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<QJsonValue>, value);
        PairedBar paired;
        paired.reply(Proto::actReadProp, reply);
        const auto read = TestTask::finish(paired.session.readPropertyRaw(kCube, Proto::deviceMain, 7, 8));
        QCOMPARE(read.value, std::optional<std::optional<QJsonValue>>(value));
    }

    // With a revoked token no read frame reaches the bar, yet neither call reports an error. The
    // property read yields an empty inner value, and readRuvuzIvod yields a default SenseReading.
    void readsNeverFail()
    {
        PairedBar paired;
        paired.bar.setToken(QStringLiteral("revoked"));
        const auto read = TestTask::finish(paired.session.readProperty(kCube, Proto::deviceMain, 4, 8));
        QVERIFY(!read.error);
        QCOMPARE(read.value, std::optional<std::optional<qint64>>(std::in_place));
        const auto sense = TestTask::finish(paired.session.readRuvuzIvod(kSense));
        QCOMPARE(sense.value, std::optional<SenseReading>(SenseReading{}));
        QCOMPARE(paired.bar.received(Proto::actReadProp).size(), 0);
    }

    // Writes report the reply's code as an integer, with fractions cut. Unlike read results, a
    // code given as text is not accepted.
    void writeProperty_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<qint64>>("code");
        QTest::newRow("taken") << QByteArray("{\"id\":\"$ID\",\"code\":200}") << std::optional<qint64>(200);
        QTest::newRow("refused") << QByteArray("{\"id\":\"$ID\",\"code\":500}") << std::optional<qint64>(500);
        QTest::newRow("fraction cut") << QByteArray("{\"id\":\"$ID\",\"code\":200.9}") << std::optional<qint64>(200);
        QTest::newRow("code as text") << QByteArray("{\"id\":\"$ID\",\"code\":\"200\"}") << std::optional<qint64>();
        QTest::newRow("no code") << QByteArray("{\"id\":\"$ID\"}") << std::optional<qint64>();
        QTest::newRow("no reply") << QByteArray() << std::optional<qint64>();
    }
    void writeProperty()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<qint64>, code);
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.reply(Proto::actWriteProp, reply);
        // The expected frame shows that setScreen writes property 4 of device 256, with true sent
        // as 1.
        const auto written = TestTask::finish(paired.session.setScreen(kCube, true));
        QCOMPARE(written.value, std::optional<std::optional<qint64>>(code));
        QCOMPARE(paired.sentFrame(Proto::actWriteProp),
                 QByteArray("{\"act\":30201,\"data\":{\"deviceId\":256,\"propertyId\":4,\"serialNo\":\"VC1\",\"value\":1},\"id\":\"ID\"}"));
        QTRY_VERIFY(paired.allClosed());
    }

    // Each high-level write must land on its own property of the main device in the served table:
    // 4 for the screen, 9 for layer and widget, 7 for Wi-Fi and 5 for restart.
    void writesOfTheModule_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<qint64>("propertyId");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("screen off") << "screen off" << qint64(4) << QJsonValue(0);
        // 65637 is layer 1 shifted up by 16 bits plus widget 101: 65536 + 101.
        QTest::newRow("layer and widget") << "layer" << qint64(9) << QJsonValue(65637);
        // The hex form of {"Hi", ""} from encodeWiFi, as in the first encodeWiFi_data row.
        QTest::newRow("Wi-Fi") << "wifi" << qint64(7) << QJsonValue("02486900");
        QTest::newRow("restart") << "reboot" << qint64(5) << QJsonValue(true);
    }
    void writesOfTheModule()
    {
        QFETCH(QString, operation);
        QFETCH(qint64, propertyId);
        QFETCH(QJsonValue, value);
        PairedBar paired;
        // The bar answers reads and writes from its own table, so propertyValue can check what was
        // stored.
        paired.bar.servePropertyTable();
        const DiveVezSession &session = paired.session;
        if (operation == "screen off")
            QCOMPARE(TestTask::finish(session.setScreen(kCube, false)).value, std::optional<std::optional<qint64>>(200));
        if (operation == "layer")
            QCOMPARE(TestTask::finish(session.setLayer(kCube, 1, 101)).value, std::optional<std::optional<qint64>>(200));
        if (operation == "wifi")
            QCOMPARE(TestTask::finish(session.writeModuleWiFi(kCube, {"Hi", ""})).value, std::optional<std::optional<qint64>>(200));
        if (operation == "reboot")
            QVERIFY(TestTask::finish(session.reboot(kCube)).value);
        QCOMPARE(paired.bar.propertyValue(kCube, Proto::deviceMain, propertyId), std::optional<QJsonValue>(value));
    }

    // The bar never answers writes, yet reboot still succeeds. It takes at least about 300 ms, but
    // returns well before any reply time-out, and sends its write only once.
    void rebootDoesNotWaitForTheModule()
    {
        PairedBar paired;
        paired.bar.silence(Proto::actWriteProp);
        QElapsedTimer clock;
        clock.start();
        const auto rebooted = TestTask::finish(paired.session.reboot(kCube));
        QVERIFY(rebooted.value);
        QVERIFY2(clock.elapsed() >= 295 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(paired.bar.received(Proto::actWriteProp).size(), 1);
    }

    // The name and password include non-ASCII letters to exercise UTF-8 both ways. A stored
    // number, or the hex "FF" (a length byte of 255 with nothing after it), decodes to an empty
    // inner value instead of failing.
    void wifiRoundTripThroughTheModule()
    {
        PairedBar paired;
        paired.bar.servePropertyTable();
        const ModuleWiFi wifi{QStringLiteral("Café net"), QStringLiteral("s3cr\u00e9t")};
        QCOMPARE(TestTask::finish(paired.session.writeModuleWiFi(kCube, wifi)).value, std::optional<std::optional<qint64>>(200));
        QCOMPARE(TestTask::finish(paired.session.readModuleWiFi(kCube)).value, std::optional<std::optional<ModuleWiFi>>(wifi));
        paired.bar.setPropertyValue(kCube, Proto::deviceMain, 7, 42);
        QCOMPARE(TestTask::finish(paired.session.readModuleWiFi(kCube)).value, std::optional<std::optional<ModuleWiFi>>(std::in_place));
        paired.bar.setPropertyValue(kCube, Proto::deviceMain, 7, "FF");
        QCOMPARE(TestTask::finish(paired.session.readModuleWiFi(kCube)).value, std::optional<std::optional<ModuleWiFi>>(std::in_place));
    }

    // The bar's reply does not say which property it answers; the request's id does.
    void wifiSecretsStayOutOfTheWireLog()
    {
        // Capture starts before the session exists so that every frame of the exchange is logged.
        WireLogCapture wire;
        PairedBar paired;
        const QString secret = DiveVezSession::encodeWiFi({QStringLiteral("Home"), QStringLiteral("hunter22")});
        paired.reply(Proto::actReadProp, "{\"act\":30200,\"id\":\"$ID\",\"code\":200,\"data\":{\"result\":\"" + secret.toLatin1() + "\"}}");
        // The write reply echoes the encoded value under data.value, which must be redacted too.
        paired.reply(Proto::actWriteProp, "{\"act\":30201,\"id\":\"$ID\",\"code\":200,\"data\":{\"value\":\"" + secret.toLatin1() + "\"}}");
        QCOMPARE(TestTask::finish(paired.session.readModuleWiFi(kCube)).value,
                 std::optional<std::optional<ModuleWiFi>>(ModuleWiFi{QStringLiteral("Home"), QStringLiteral("hunter22")}));
        QVERIFY(TestTask::finish(paired.session.writeModuleWiFi(kCube, {QStringLiteral("Home"), QStringLiteral("hunter22")})).value);
        // Another property's reply on the same kind of request stays readable.
        paired.reply(Proto::actReadProp, "{\"act\":30200,\"id\":\"$ID\",\"code\":200,\"data\":{\"result\":\"0A0B\"}}");
        // Property 6 uses the same act as the Wi-Fi read; its result must stay visible, which
        // shows redaction follows the request rather than the act.
        QVERIFY(TestTask::finish(paired.session.readPropertyRaw(kCube, Proto::deviceMain, 6, 8)).value);

        const QStringList lines = wire.lines();
        // The encoded secret may not appear anywhere in the captured log, in either direction.
        QVERIFY(!lines.join('\n').contains(secret));
        // Exactly one reply line of each kind shows the redaction marker, and the property 6
        // result is logged in full.
        QCOMPARE(wire.lines("<<").filter(QStringLiteral("\"result\":\"<redacted>\"")).size(), 1);
        QCOMPARE(wire.lines("<<").filter(QStringLiteral("\"value\":\"<redacted>\"")).size(), 1);
        QCOMPARE(wire.lines("<<").filter(QStringLiteral("\"result\":\"0A0B\"")).size(), 1);
    }

    // Each field is a length byte followed by its UTF-8 bytes, written in upper-case hex. The rows
    // show the name capped at 255 bytes without splitting a character.
    void encodeWiFi_data()
    {
        QTest::addColumn<ModuleWiFi>("wifi");
        QTest::addColumn<QString>("hex");
        // The length byte 02 and the two bytes of Hi come first, then length 00 for the empty
        // password.
        QTest::newRow("two letters, no password") << ModuleWiFi{"Hi", ""} << "02486900";
        QTest::newRow("both empty") << ModuleWiFi{"", ""} << "0000";
        // é takes two UTF-8 bytes, so its length byte is 02.
        QTest::newRow("accented name") << ModuleWiFi{QStringLiteral("\u00e9"), "pw"} << "02C3A9027077";
        // 300 one-byte letters are cut to 255, so the length byte is FF.
        QTest::newRow("255 letters kept whole") << ModuleWiFi{repeated("a", 300), ""} << "FF" + repeated("61", 255) + "00";
        // 200 two-byte letters make 400 bytes. 127 letters fill 254 bytes, and a 128th would reach
        // 256, so the length byte is FE.
        QTest::newRow("two-byte letters cut to 127")
            << ModuleWiFi{repeated(QStringLiteral("\u00e9"), 200), ""} << "FE" + repeated("C3A9", 127) + "00";
        // 254 bytes plus a two-byte é would make 256, so é is dropped. The password "x" still
        // follows as length 01.
        QTest::newRow("a letter that would pass 255 bytes is left out")
            << ModuleWiFi{repeated("a", 254) + QStringLiteral("\u00e9"), "x"} << "FE" + repeated("61", 254) + "0178";
        // e plus a combining accent is one character of three bytes. 253 + 3 = 256 is over the
        // cap, so the whole character goes rather than leaving a bare e.
        QTest::newRow("a character of several code points stays whole")
            << ModuleWiFi{repeated("a", 253) + QStringLiteral("e\u0301"), ""} << "FD" + repeated("61", 253) + "00";
        // 252 + 3 = 255 fits exactly, so the full character is kept and the length byte is FF.
        QTest::newRow("a character of several code points that fits")
            << ModuleWiFi{repeated("a", 252) + QStringLiteral("e\u0301"), ""} << "FF" + repeated("61", 252) + "65CC8100";
    }
    void encodeWiFi()
    {
        QFETCH(ModuleWiFi, wifi);
        QFETCH(QString, hex);
        const QString encoded = DiveVezSession::encodeWiFi(wifi);
        QCOMPARE(encoded, hex);
        // Checks both length bytes against the actual field sizes, beyond the exact hex match.
        QVERIFY(lengthsAreTrue(encoded));
    }

    // Decoding accepts either letter case, allows a missing password and ignores fields past the
    // second. It replaces invalid UTF-8, and it refuses empty, odd-length or non-hex text and
    // lengths running past the end.
    void decodeWiFi_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<std::optional<ModuleWiFi>>("wifi");
        QTest::newRow("upper case") << "024869027077" << std::optional<ModuleWiFi>(ModuleWiFi{"Hi", "pw"});
        QTest::newRow("lower-case digits") << "02c3a9027077" << std::optional<ModuleWiFi>(ModuleWiFi{QStringLiteral("\u00e9"), "pw"});
        QTest::newRow("name field only") << "024869" << std::optional<ModuleWiFi>(ModuleWiFi{"Hi", ""});
        // Two adjacent literals concatenate; the trailing third field is ignored.
        QTest::newRow("three fields keep two") << "02486902707701" "41" << std::optional<ModuleWiFi>(ModuleWiFi{"Hi", "pw"});
        QTest::newRow("invalid UTF-8 replaced") << "01FF00" << std::optional<ModuleWiFi>(ModuleWiFi{QStringLiteral("\uFFFD"), ""});
        QTest::newRow("empty") << "" << std::optional<ModuleWiFi>();
        QTest::newRow("odd length") << "02486" << std::optional<ModuleWiFi>();
        QTest::newRow("letter beyond F") << "0248G9" << std::optional<ModuleWiFi>();
        QTest::newRow("length past the end") << "054869" << std::optional<ModuleWiFi>();
        QTest::newRow("second length past the end") << "02486903" << std::optional<ModuleWiFi>();
    }
    void decodeWiFi()
    {
        QFETCH(QString, hex);
        QFETCH(std::optional<ModuleWiFi>, wifi);
        QCOMPARE(DiveVezSession::decodeWiFi(hex), wifi);
    }

    // The rows show that case matters and that the text must lead the name for it to count as the
    // hotspot.
    void hotspotIsRecognised()
    {
        QVERIFY((ModuleWiFi{"AndroidAP_1234", ""}.isDiveVezHotspot()));
        QVERIFY(!(ModuleWiFi{"androidap", ""}.isDiveVezHotspot()));
        QVERIFY(!(ModuleWiFi{"Home AndroidAP", ""}.isDiveVezHotspot()));
    }

    // The rows show that only raw state 1 counts as connected. An unread state has its own label,
    // and any value outside 0 to 3 is labelled with its number.
    void wifiStateLabels_data()
    {
        QTest::addColumn<std::optional<qint64>>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("connected");
        QTest::newRow("not read") << std::optional<qint64>() << "not read yet" << false;
        QTest::newRow("0") << std::optional<qint64>(0) << "not configured" << false;
        QTest::newRow("1") << std::optional<qint64>(1) << "connected" << true;
        QTest::newRow("2") << std::optional<qint64>(2) << "not connected" << false;
        QTest::newRow("3") << std::optional<qint64>(3) << "still connecting" << false;
        QTest::newRow("7") << std::optional<qint64>(7) << "unknown state 7" << false;
        QTest::newRow("-1") << std::optional<qint64>(-1) << "unknown state -1" << false;
    }
    void wifiStateLabels()
    {
        QFETCH(std::optional<qint64>, raw);
        QFETCH(QString, label);
        QFETCH(bool, connected);
        QCOMPARE(CubeWiFiState::label(raw), label);
        QCOMPARE(CubeWiFiState::isConnected(raw), connected);
        // Only 0 to 3 map to enum values; 4 has none.
        QCOMPARE(CubeWiFiState::from(3), std::optional<CubeWiFiState::Value>(CubeWiFiState::connecting));
        QCOMPARE(CubeWiFiState::from(4), std::optional<CubeWiFiState::Value>());
    }

    // readRuvuzIvod reads property 1 of devices 11, 12 and 10, in that order. A device that gives
    // no answer leaves only its own field empty.
    void senseReading_data()
    {
        QTest::addColumn<bool>("humidityAnswers");
        QTest::addColumn<SenseReading>("reading");
        QTest::newRow("all three") << true << SenseReading{21.5, 47.3, 120};
        QTest::newRow("humidity missing") << false << SenseReading{21.5, std::nullopt, 120};
    }
    void senseReading()
    {
        QFETCH(bool, humidityAnswers);
        QFETCH(SenseReading, reading);
        PairedBar paired;
        paired.bar.servePropertyTable();
        // Device 11's raw 215 appears as 21.5 in the reading.
        paired.bar.setPropertyValue(kSense, 11, 1, 215);
        if (humidityAnswers)
            paired.bar.setPropertyValue(kSense, 12, 1, "473");
        paired.bar.setPropertyValue(kSense, 10, 1, 120);
        const auto read = TestTask::finish(paired.session.readRuvuzIvod(kSense));
        QCOMPARE(read.value, std::optional<SenseReading>(reading));
        QList<qint64> devices;
        // Collects the deviceId of each read frame the bar received, to check the order of the
        // reads.
        for (const QJsonObject &frame : paired.bar.received(Proto::actReadProp))
            devices.append(frame.value("data").toObject().value("deviceId").toInteger());
        QCOMPARE(devices, (QList<qint64>{11, 12, 10}));
    }

    // The packed value is the layer times 65536 plus the low 16 bits of the widget. For example,
    // layer 2 with widget 65541 keeps widget 5 and gives 131077.
    void layerWidget_data()
    {
        QTest::addColumn<qint64>("layer");
        QTest::addColumn<qint64>("widget");
        QTest::addColumn<qint64>("value");
        QTest::newRow("layer 1, widget 101") << qint64(1) << qint64(101) << qint64(65637);
        QTest::newRow("widget loses its high bits") << qint64(2) << qint64(65536 + 5) << qint64(2 * 65536 + 5);
        QTest::newRow("layer 0") << qint64(0) << qint64(65535) << qint64(65535);
    }
    void layerWidget()
    {
        QFETCH(qint64, layer);
        QFETCH(qint64, widget);
        QFETCH(qint64, value);
        QCOMPARE(DiveVezSession::layerWidgetValue(layer, widget), value);

        PairedBar paired;
        paired.bar.servePropertyTable();
        paired.bar.setPropertyValue(kCube, Proto::deviceMain, 9, value);
        const auto read = TestTask::finish(paired.session.readLayerWidget(kCube));
        // Reading back unpacks the same layer and the widget masked to 16 bits.
        QCOMPARE(read.value, (std::optional<std::optional<std::pair<qint64, qint64>>>(std::pair<qint64, qint64>(layer, widget & 0xFFFF))));
    }

    // recoverDisplay sends two writes in both rows: the screen on (value 1), then layer 1 with
    // widget 101 (65637). The result is true only if the screen write returns 200, and the second
    // write is sent even after a refusal.
    void recoverDisplay_data()
    {
        QTest::addColumn<int>("screenCode");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("both taken") << 200 << true;
        QTest::newRow("screen write refused") << 500 << false;
    }
    void recoverDisplay()
    {
        QFETCH(int, screenCode);
        QFETCH(bool, recovered);
        PairedBar paired;
        // Answers the screen property (4) with the row's code and every other write with 200.
        paired.bar.on(Proto::actWriteProp, [screenCode](FakeBarConnection &connection, const QJsonObject &frame) {
            const bool screen = frame.value("data").toObject().value("propertyId").toInteger() == 4;
            connection.reply(frame, {{"code", screen ? screenCode : 200}});
        });
        const auto result = TestTask::finish(paired.session.recoverDisplay(kCube));
        QCOMPARE(result.value, std::optional<bool>(recovered));
        const QList<QJsonObject> writes = paired.bar.received(Proto::actWriteProp);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).value("data").toObject().value("value").toInteger(), 1);
        QCOMPARE(writes.at(1).value("data").toObject().value("value").toInteger(), 65637);
        QCOMPARE(paired.bar.connectionCount(), 2); // a connection for each write
    }
};

QUILLMOR_TEST(SessionPropertiesTest)
#include "SessionPropertiesTest.moc"
