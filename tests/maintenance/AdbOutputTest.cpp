/*
 * Table-driven checks of AdbOutput's four parsers. Each is fed raw text as the tool or the bar
 * prints it: a device listing, the persistence query, a package dump and a firewall chain. Every
 * slot pair follows the QTest data pattern. The _data slot declares the columns and rows, and the
 * test slot fetches one row and compares the parser's result with the expected value.
 */
#include "core/shared/AdbOutput.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTest>

using OptionalVersion = std::optional<NamedVersion>;
// Registering the alias as a metatype lets addColumn and QFETCH carry an optional version through
// the row table. An empty optional stands for output the parser rejects.
Q_DECLARE_METATYPE(OptionalVersion)

// The readers of the tool's and the bar's output.
class AdbOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usbSerials_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("USB ready, network, unauthorized")
            << "List of devices attached\nR58M123ABC\tdevice\n192.168.1.20:5555\tdevice\nZX1G22\tunauthorized\n"
            << QStringList{"R58M123ABC"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("header alone") << "List of devices attached\n" << QStringList{};
        QTest::newRow("serial without a state") << "List of devices attached\nABC123\n" << QStringList{};
        // Spaces work as separators as well as tabs, and blank lines are skipped. Words after the
        // state are ignored, and duplicates are kept in listing order.
        QTest::newRow("spaces, empty lines, duplicates")
            << "List of devices attached\n\n  A1   device  usb:1-1\nB2\tdevice\nA1 device\n" << QStringList{"A1", "B2", "A1"};
        // The first line is dropped unread, so A0 never appears even though its state is device.
        QTest::newRow("header skipped whatever it says") << "A0\tdevice\nA1\tdevice\n" << QStringList{"A1"};
        // The state is compared whole and case-sensitively, so both "devices" and "Device" are
        // rejected.
        QTest::newRow("state must be exactly device") << "List\nA1\tdevices\nA2\tDevice\n" << QStringList{};
    }
    void usbSerials()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, serials);
        QCOMPARE(AdbOutput::usbSerials(listing), serials);
    }

    void isPersistent_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("persistent");
        // Persistent means that, after trimming white space, the first non-blank line is the port
        // 5555 and the next non-blank line is 1.
        QTest::newRow("port and on") << "5555\n1\n" << true;
        QTest::newRow("CR LF") << "5555\r\n1\r\n" << true;
        QTest::newRow("empty lines around") << "\n\n5555\n\n1\n" << true;
        QTest::newRow("spaces and tabs") << "  5555\t\n 1 \n" << true;
        // U+2028 counts as a line break here, so "5555" and "1" are split at it.
        QTest::newRow("other separators") << QStringView(u"5555\u20281").toString() << true;
        QTest::newRow("debugging off") << "5555\n0\n" << false;
        QTest::newRow("port only") << "5555\n" << false;
        // Blank lines are skipped before matching, so "1" becomes the port line and fails the 5555
        // check.
        QTest::newRow("empty first line, then 1") << "\n1\n" << false;
        QTest::newRow("another port") << "5556\n1\n" << false;
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("tool's error") << "error: device offline\n" << false;
    }
    void isPersistent()
    {
        QFETCH(QString, output);
        QFETCH(bool, persistent);
        QCOMPARE(AdbOutput::isPersistent(output), persistent);
    }

    void packageVersion_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalVersion>("version");
        // A version needs both fields, and each value ends at the first white space, so
        // "minSdk=24" is not part of the code.
        QTest::newRow("both lines") << "    versionCode=123 minSdk=24 targetSdk=33\n    versionName=1.4.2\n"
                                    << OptionalVersion(NamedVersion{"1.4.2", 123});
        QTest::newRow("code only") << "versionCode=123 minSdk=24\n" << OptionalVersion();
        QTest::newRow("name only") << "versionName=1.4.2\n" << OptionalVersion();
        // An overflowing code does not drop the version. It reads as 0 while the name still
        // parses.
        QTest::newRow("code too long for 64 bits") << "versionCode=99999999999999999999 \nversionName=2.0\n"
                                                  << OptionalVersion(NamedVersion{"2.0", 0});
        QTest::newRow("listed twice: the first of each")
            << "versionCode=7 minSdk=1\nversionName=0.7-beta\nversionCode=9 minSdk=1\nversionName=0.9\n"
            << OptionalVersion(NamedVersion{"0.7-beta", 7});
        QTest::newRow("name up to white space") << "versionCode=1\nversionName=3.1 (build 7)\n" << OptionalVersion(NamedVersion{"3.1", 1});
        QTest::newRow("not installed") << "" << OptionalVersion();
    }
    void packageVersion()
    {
        QFETCH(QString, output);
        QFETCH(OptionalVersion, version);
        QCOMPARE(AdbOutput::packageVersion(output), version);
    }

    void firewallAllowing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalText>("allowing");
        const QString chain = QStringLiteral(
            "-N quillmor_in\n-A quillmor_in -i lo -j RETURN\n-A quillmor_in ! -i wlan0 -j RETURN\n"
            "-A quillmor_in -m conntrack --ctstate RELATED,ESTABLISHED -j RETURN\n");
        // The allowed source is the word after -s, with any /prefix cut off.
        QTest::newRow("address with prefix") << chain + "-A quillmor_in -s 192.168.1.20/32 -j RETURN\n-A quillmor_in -p tcp -j DROP\n"
                                             << OptionalText("192.168.1.20");
        QTest::newRow("address without prefix") << "-A quillmor_in -s 10.0.0.5 -j RETURN\n" << OptionalText("10.0.0.5");
        QTest::newRow("no source rule") << chain + "-A quillmor_in -p tcp -j DROP\n" << OptionalText();
        QTest::newRow("hook missing: nothing printed") << "" << OptionalText();
        // The first line holding -s decides. Here it has no following word, so the result is empty
        // even though the next line has an address.
        QTest::newRow("-s last word") << "-A quillmor_in RETURN -s \n-A quillmor_in -s 1.2.3.4 -j RETURN\n" << OptionalText();
        // An address of only slashes yields a present but empty text, which differs from having no
        // source rule at all.
        QTest::newRow("only slashes") << "-A quillmor_in -s // -j RETURN\n" << OptionalText(QString());
        QTest::newRow("first matching line wins") << "-A quillmor_in -s 1.1.1.1/32 -j RETURN\n-A quillmor_in -s 2.2.2.2/32 -j RETURN\n"
                                                  << OptionalText("1.1.1.1");
    }
    void firewallAllowing()
    {
        QFETCH(QString, output);
        QFETCH(OptionalText, allowing);
        QCOMPARE(AdbOutput::firewallAllowing(output), allowing);
    }
};

QUILLMOR_TEST(AdbOutputTest)
#include "AdbOutputTest.moc"
