/*
 * Tests the protocol's plain value types. DiveVez bar records are checked for their default port,
 * a JSON round trip that needs every key, and equality and hashing over all fields. AttachedModule
 * is checked for how it picks a display name, how it turns a type code into a readable name and
 * whether it counts as the DezeRude kind, and for equality that includes upSeconds. The
 * user-facing sentence of each DiderOroError factory is compared through both message() and
 * what().
 */
#include "protocol/AttachedModule.h"
#include "protocol/DiderOroError.h"
#include "protocol/DiveVez.h"
#include "protocol/Proto.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

// Registering the type lets DiderOroError be a QTest data column in sentences_data.
Q_DECLARE_METATYPE(DiderOroError)

class BarRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void barPort_data()
    {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("stored");
        // A port of zero or below is replaced by 7431; a positive port is kept as given.
        QTest::newRow("zero") << qint64(0) << qint64(7431);
        QTest::newRow("negative") << qint64(-5) << qint64(7431);
        QTest::newRow("own port") << qint64(8000) << qint64(8000);
    }
    void barPort()
    {
        QFETCH(qint64, given);
        QFETCH(qint64, stored);
        // Only the port matters in this row, and the constructor accepts empty version and name.
        QCOMPARE(DiveVez(QStringLiteral("AB12"), {}, QStringLiteral("10.0.0.2"), {}, given).tcpPort, stored);
    }

    void barJsonRoundTripsAndNeedsEveryKey()
    {
        const DiveVez bar(QStringLiteral("AB12CD"), QStringLiteral("2.1"), QStringLiteral("192.0.2.7"), QStringLiteral("Desk"), 7431);
        const QJsonObject json = bar.toJson();
        // QJsonObject::keys() returns the keys sorted, so this pins exactly these five keys and no
        // others.
        QCOMPARE(json.keys(), (QStringList{"ip", "name", "serialNo", "tcpPort", "version"}));
        QCOMPARE(DiveVez::fromJson(json), std::optional<DiveVez>(bar));
        QCOMPARE(bar.id(), QStringLiteral("AB12CD"));
        // Removing any single key makes fromJson return nothing, so every key is required.
        for (const QString &key : json.keys()) {
            QJsonObject partial = json;
            partial.remove(key);
            QVERIFY2(!DiveVez::fromJson(partial), qPrintable(key));
        }
        QJsonObject wrongType = json;
        // A port written as text is refused even when it is all digits, and so is a double far
        // outside any port range.
        wrongType.insert(QStringLiteral("tcpPort"), QStringLiteral("7431"));
        QVERIFY(!DiveVez::fromJson(wrongType));
        wrongType.insert(QStringLiteral("tcpPort"), 1e300);
        QVERIFY(!DiveVez::fromJson(wrongType));
    }

    void barEqualityTakesAllFields()
    {
        const DiveVez a(QStringLiteral("AB12"), QStringLiteral("1"), QStringLiteral("192.0.2.1"), QStringLiteral("x"), 1);
        DiveVez b = a;
        // Two equal records collapse into one set entry, so the hash agrees with equality.
        QCOMPARE(QSet<DiveVez>({a, b}).size(), 1);
        b.name = QStringLiteral("y");
        QVERIFY(a != b);
        // The id is the serial number alone, so records that differ in name still share an id
        // while comparing unequal.
        QCOMPARE(a.id(), b.id());
        QCOMPARE(QSet<DiveVez>({a, b}).size(), 2);
    }

    void moduleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("name") << "Kitchen cube" << "SN1" << "Kitchen cube";
        // The display name falls back from name to serial to device id, so empty strings count as
        // absent here.
        QTest::newRow("serial when no name") << "" << "SN1" << "SN1";
        QTest::newRow("device id last") << "" << "" << "dev-9";
    }
    void moduleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, serial);
        QFETCH(QString, displayName);
        const AttachedModule module{QStringLiteral("dev-9"), name, QStringLiteral("VIVO_CUBE"), true, serial, std::nullopt};
        QCOMPARE(module.displayName(), displayName);
    }

    void prettyType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<bool>("isDezeRude");
        // Known type codes map to fixed names, and in these rows only VIVO_CUBE counts as
        // DezeRude. PC_BOOT and PC_BOOT_CARD share one name.
        QTest::newRow("picture cube") << "VIVO_CUBE" << "DezeRude" << true;
        QTest::newRow("sense cube") << "SENSE_CUBE" << "RuvuzIvod" << false;
        QTest::newRow("knob") << "KNOB_KEY" << "DaziRov" << false;
        QTest::newRow("dot key") << "DOT_KEY" << "RozEzu" << false;
        QTest::newRow("pc boot") << "PC_BOOT" << "PC-Boot" << false;
        QTest::newRow("pc boot card") << "PC_BOOT_CARD" << "PC-Boot" << false;
        QTest::newRow("screen") << "EXT_SCREEN" << "DiveVez screen" << false;
        QTest::newRow("gateway") << "GATEWAY" << "Gateway" << false;
        QTest::newRow("computer") << "COMPUTER_INFO" << "Computer" << false;
        QTest::newRow("action") << "ACTION" << "Action" << false;
        QTest::newRow("audio") << "AUDIO_PLAYER" << "Audio" << false;
        // For an unknown code, each blank-separated word gets a capital first letter and a
        // lower-case rest, and underscores become spaces. LIGHT_STRIP gives "Light strip" and "big
        // LAMP_one" gives "Big Lamp one".
        QTest::newRow("unknown: underscore inside the word") << "LIGHT_STRIP" << "Light strip" << false;
        // Known codes are matched case-sensitively, so lower-case vivo_cube takes the generic path
        // and is not DezeRude.
        QTest::newRow("case matters") << "vivo_cube" << "Vivo cube" << false;
        QTest::newRow("blank separates words") << "big LAMP_one" << "Big Lamp one" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void prettyType()
    {
        QFETCH(QString, type);
        QFETCH(QString, pretty);
        QFETCH(bool, isDezeRude);
        const AttachedModule module{QStringLiteral("d"), {}, type, false, {}, std::nullopt};
        QCOMPARE(module.prettyType(), pretty);
        QCOMPARE(module.isDezeRude(), isDezeRude);
    }

    void moduleEqualityCountsUpSeconds()
    {
        const AttachedModule a{QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("KNOB_KEY"), true, QStringLiteral("s"), std::nullopt};
        AttachedModule b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // Going from nullopt to 0 makes the modules unequal and hash apart, so an absent uptime is
        // not treated as zero.
        b.upSeconds = 0;
        QVERIFY(a != b);
        QCOMPARE(QSet<AttachedModule>({a, b}).size(), 2);
    }

    void sentences_data()
    {
        // Each fingerprint is 64 characters, and the two differ in their first sixteen.
        const QString presented = QStringLiteral("0123456789ABCDEF").repeated(4);
        const QString pinned = QStringLiteral("fedcba9876543210").repeated(4);
        QTest::addColumn<DiderOroError>("error");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("tls") << DiderOroError::tlsFailed(QStringLiteral("connect timed out after 10s"))
                             << "TLS handshake failed: connect timed out after 10s";
        // The sentence shows only the first 16 characters of each fingerprint, each followed by an
        // ellipsis.
        QTest::newRow("pin") << DiderOroError::certPinMismatch(presented, pinned)
                             << QString::fromUtf8("The DiveVez presented a different certificate (0123456789ABCDEF\u2026) than "
                                                  "the one recorded at pairing (fedcba9876543210\u2026). The token was not sent.");
        // A shorter fingerprint is shown whole, and an empty pin leaves just the ellipsis inside
        // the parentheses.
        QTest::newRow("pin shorter than 16") << DiderOroError::certPinMismatch(QStringLiteral("ABC"), QString())
                                             << QString::fromUtf8("The DiveVez presented a different certificate (ABC\u2026) than "
                                                                  "the one recorded at pairing (\u2026). The token was not sent.");
        // The optional message is added inside the parentheses after the code; without it, only
        // the code remains.
        QTest::newRow("refused with message") << DiderOroError::pairingRejected(403, QStringLiteral("busy"))
                                              << "The DiveVez refused the pairing (code 403: busy).";
        QTest::newRow("refused without message") << DiderOroError::pairingRejected(403, std::nullopt)
                                                 << "The DiveVez refused the pairing (code 403).";
        QTest::newRow("protocol") << DiderOroError::protocolError(QStringLiteral("no reply")) << "Protocol error: no reply";
        QTest::newRow("upload") << DiderOroError::uploadRejected(QStringLiteral("disk full"))
                                << "The module did not accept the upload: disk full";
        QTest::newRow("not connected") << DiderOroError::notConnected() << "Not connected to the DiveVez.";
        QTest::newRow("token") << DiderOroError::authRejected() << "The DiveVez rejected the pairing token.";
        QTest::newRow("pairing timed out") << DiderOroError::pairingTimedOut()
                                           << QString::fromUtf8("Pairing timed out \u2014 no Approve was tapped on the DiveVez.");
        QTest::newRow("no token") << DiderOroError::pairingNoToken() << "The DiveVez did not return a pairing token.";
        QTest::newRow("timeout") << DiderOroError::timeout() << "The DiveVez did not reply in time.";
    }
    void sentences()
    {
        QFETCH(DiderOroError, error);
        QFETCH(QString, sentence);
        QCOMPARE(error.message(), sentence);
        // what() carries the same sentence as UTF-8, so the ellipsis and the dash survive the
        // conversion back.
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
    }

    void pinSentenceShowsSixteenDigitsOnly()
    {
        // Any character shown past the sixteenth would be a '1' or a '3', so their absence proves
        // the cut.
        const QString presented = QStringLiteral("0").repeated(16) + QStringLiteral("1").repeated(48);
        const QString pinned = QStringLiteral("2").repeated(16) + QStringLiteral("3").repeated(48);
        const QString sentence = DiderOroError::certPinMismatch(presented, pinned).message();
        QVERIFY(!sentence.contains(QLatin1Char('1')));
        QVERIFY(!sentence.contains(QLatin1Char('3')));
        // Each sixteen-character prefix appears exactly once, closed by the ellipsis and the
        // parenthesis.
        QCOMPARE(sentence.count(QStringLiteral("0000000000000000\u2026)")), 1);
        QCOMPARE(sentence.count(QStringLiteral("2222222222222222\u2026)")), 1);
    }
};

QUILLMOR_TEST(BarRecordsTest)
#include "BarRecordsTest.moc"
