/*
 * Table-driven checks of BarAddress, in which isAcceptable and refusal must agree on every input.
 * The rows cover IPv4 dotted quads, IPv6 literals and host names made of letters, digits and
 * hyphens, with limits on each label and on the whole length. The refusal tests show that only a
 * name whose characters are all valid gets a sentence about its length, with the count, and that
 * everything else gets one general sentence that never echoes the input.
 */
#include "protocol/BarAddress.h"
#include "support/TestMain.h"

#include <QtTest>

// What Connect by Address accepts: literals strictly, host names by their rules.
class BarAddressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IPv4") << "192.168.1.50" << true;
        QTest::newRow("IPv4 zeros") << "0.0.0.0" << true;
        QTest::newRow("IPv4 top") << "255.255.255.255" << true;
        // An all-digit text would pass the host-name rules, so this refusal shows that digits and
        // dots are judged only as an IPv4 literal: each part must be 0 to 255.
        QTest::newRow("IPv4 part too large") << "999.1.1.1" << false;
        QTest::newRow("IPv4 256") << "192.168.1.256" << false;
        QTest::newRow("IPv4 three parts") << "192.168.1" << false;
        QTest::newRow("IPv4 five parts") << "1.2.3.4.5" << false;
        // A leading zero, an empty part, a trailing dot or a sign each make the quad unacceptable,
        // even though the numeric value would be in range.
        QTest::newRow("IPv4 leading zero") << "192.168.01.5" << false;
        QTest::newRow("IPv4 empty part") << "192..1.5" << false;
        QTest::newRow("IPv4 trailing dot") << "192.168.1.5." << false;
        QTest::newRow("IPv4 sign") << "+1.2.3.4" << false;
        // The first part is a full-width digit, so only ASCII digits count.
        QTest::newRow("IPv4 wide digits") << QString::fromUtf8("１.2.3.4") << false;
        QTest::newRow("IPv6 short") << "fe80::1" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("IPv6 full") << "2001:0db8:0000:0000:0000:ff00:0042:8329" << true;
        // An IPv6 literal may end in an embedded IPv4 quad.
        QTest::newRow("IPv6 mapped IPv4") << "::ffff:192.168.1.5" << true;
        QTest::newRow("IPv6 two gaps") << "fe80::1::2" << false;
        QTest::newRow("IPv6 bad digit") << "fe80::g1" << false;
        // Only the bare literal is accepted; the bracketed form used in URLs and any appended port
        // are refused.
        QTest::newRow("IPv6 in brackets") << "[fe80::1]" << false;
        QTest::newRow("IPv6 with port") << "fe80::1 7431" << false;
        QTest::newRow("host name") << "divevez-desk.local" << true;
        QTest::newRow("single label") << "abc" << true;
        QTest::newRow("digits in labels") << "bar2.lan" << true;
        // A label may hold ASCII letters, digits and hyphens, but it may not start or end with a
        // hyphen or be empty.
        QTest::newRow("label starts with hyphen") << "-bar.lan" << false;
        QTest::newRow("label ends with hyphen") << "bar-.lan" << false;
        QTest::newRow("empty label") << "bar..lan" << false;
        QTest::newRow("underscore") << "my_bar.lan" << false;
        QTest::newRow("accented letter") << QString::fromUtf8("bär.lan") << false;
        QTest::newRow("inner space") << "my bar" << false;
        // The text is not trimmed, so a leading space or a trailing newline is enough to refuse
        // it.
        QTest::newRow("leading space") << " 192.168.1.5" << false;
        QTest::newRow("line break") << "192.168.1.5\n" << false;
        QTest::newRow("with port") << "192.168.1.5:7431" << false;
        QTest::newRow("url") << "http://bar.lan" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("64-character label") << QString(64, u'a') + QStringLiteral(".lan") << false;
        // 63 characters is the longest allowed label; the row above adds one more and is refused.
        QTest::newRow("63-character label") << QString(63, u'a') + QStringLiteral(".lan") << true;
        // 253 characters in all is the limit: 63 + 1 + 63 + 1 + 63 + 1 + 61.
        const QString label63(63, u'a');
        const QString at253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(61, u'b');
        QTest::newRow("253 characters") << at253 << true;
        // Adding one 'b' makes 254 characters while the last label grows only to 62, so the
        // total-length rule alone refuses this row.
        QTest::newRow("254 characters") << at253 + u'b' << false;
        QTest::newRow("5000 characters") << QString(5000, u'a') << false;
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Both entry points are checked, so a refusal is present exactly when the text is not
        // acceptable.
        QCOMPARE(BarAddress::isAcceptable(text), accepted);
        QCOMPARE(!BarAddress::refusal(text).has_value(), accepted);
    }

    // A name of the right characters that is refused only for its length says so, with the
    // count; every other refusal is the general sentence.
    void refusalNamesTheLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        const QString general = *BarAddress::refusal(QStringLiteral("my bar"));
        // 320 letters in one label break both the 253 and the 63 limit, and the total-length
        // sentence is the one given.
        QTest::newRow("320 characters") << QString(320, u'a')
                                        << "That name is too long: a host name has at most 253 characters, this one has 320.";
        QTest::newRow("64-character part") << QString(64, u'b') + QStringLiteral(".lan")
                                           << "That name is too long between two dots: each part of a host name has at "
                                              "most 63 characters, one here has 64.";
        // Even at 302 characters, the space makes this a general refusal: length is named only
        // when every character is valid.
        QTest::newRow("long with a space") << QString(300, u'a') + QStringLiteral(" b") << general;
        // A long run of digits gets the general sentence, consistent with digit-and-dot text being
        // judged only as an IPv4 literal.
        QTest::newRow("long digits and dots") << QString(300, u'1') << general;
        QTest::newRow("short, wrong character") << "my_bar.lan" << general;
        QVERIFY(general.startsWith(QStringLiteral("That is not an IP address or host name")));
    }

    void refusalNamesTheLength()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QCOMPARE(BarAddress::refusal(text), std::optional<QString>(refusal));
    }

    // The refusal is one sentence and never repeats what was typed.
    void refusalIsOneSentence()
    {
        // The refusal stays under 200 characters and holds no "xx", so not even part of the 5002
        // typed characters is repeated back.
        const std::optional<QString> refusal = BarAddress::refusal(QString(5000, u'x') + QStringLiteral(" y"));
        QVERIFY(refusal);
        QVERIFY(refusal->size() < 200);
        QVERIFY(!refusal->contains(QStringLiteral("xx")));
        QVERIFY(refusal->endsWith(u'.'));
    }
};

QUILLMOR_TEST(BarAddressTest)
#include "BarAddressTest.moc"
