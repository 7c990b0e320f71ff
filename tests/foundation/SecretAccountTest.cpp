/*
 * Tests SecretAccount: each factory gives a slot whose account string, label and description are
 * checked, and SecretMigration::parse must turn the account string back into an equal slot.
 * Further tests use slots as QHash keys, pin down how parse splits text and which kinds it knows,
 * and give isValidSerial's bounds.
 */
#include "foundation/SecretAccount.h"
#include "foundation/SecretMigration.h"
#include "support/TestMetaTypes.h"
#include "support/TestMain.h"

#include <QTest>

// Lets std::optional<SecretAccount> be a QTest data column.
Q_DECLARE_METATYPE(std::optional<SecretAccount>)

class SecretAccountTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsOfEverySlot_data()
    {
        QTest::addColumn<SecretAccount>("slot");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description");
        // Every label starts with this prefix and an en dash.
        const QString dash = QStringLiteral("Quillmor \u2013 ");
        QTest::newRow("bar token") << SecretAccount::barToken(QStringLiteral("ABCD")) << QStringLiteral("bar-token:ABCD")
                                   << dash + QStringLiteral("bar pairing token") << QStringLiteral("bar-token:ABCD");
        QTest::newRow("bar key") << SecretAccount::barKey(QStringLiteral("ABCD")) << QStringLiteral("bar-key:ABCD")
                                 << dash + QStringLiteral("bar apps data key") << QStringLiteral("bar-key:ABCD");
        QTest::newRow("hotspot") << SecretAccount::hotspot(QStringLiteral("ABCD")) << QStringLiteral("bar-hotspot:ABCD")
                                 << dash + QStringLiteral("bar hotspot password") << QStringLiteral("bar-hotspot:ABCD");
        // The wifi description hides both serial and network name; the other kinds show their
        // account string unchanged.
        QTest::newRow("wifi hides serial and network") << SecretAccount::wifi(QStringLiteral("ABCD"), QStringLiteral("Home Net"))
                                                       << QStringLiteral("wifi:ABCD:Home Net")
                                                       << dash + QStringLiteral("Wi-Fi password (Home Net)")
                                                       << QStringLiteral("wifi:<serial>:<ssid>");
        QTest::newRow("api") << SecretAccount::api(QStringLiteral("linear")) << QStringLiteral("api:linear")
                             << dash + QStringLiteral("linear API key") << QStringLiteral("api:linear");
        QTest::newRow("oauth") << SecretAccount::oauth(QStringLiteral("strava")) << QStringLiteral("oauth:strava")
                               << dash + QStringLiteral("strava sign-in") << QStringLiteral("oauth:strava");
    }
    void textsOfEverySlot()
    {
        QFETCH(SecretAccount, slot);
        QFETCH(QString, account);
        QFETCH(QString, label);
        QFETCH(QString, description);
        QCOMPARE(slot.account(), account);
        QCOMPARE(slot.label(), label);
        QCOMPARE(slot.description(), description);
        // The account string parses back to the same slot.
        QCOMPARE(SecretMigration::parse(account), std::optional<SecretAccount>(slot));
    }

    void slotsAreKeysByCaseAndPayload()
    {
        QHash<SecretAccount, int> map;
        map.insert(SecretAccount::barToken(QStringLiteral("ABCD")), 1);
        map.insert(SecretAccount::barKey(QStringLiteral("ABCD")), 2);
        // "AB"+"CD" and "ABC"+"D" join to the same letters, yet both stay separate keys, giving 4
        // entries.
        map.insert(SecretAccount::wifi(QStringLiteral("AB"), QStringLiteral("CD")), 3);
        map.insert(SecretAccount::wifi(QStringLiteral("ABC"), QStringLiteral("D")), 4);
        QCOMPARE(map.size(), 4);
        QCOMPARE(map.value(SecretAccount::barToken(QStringLiteral("ABCD"))), 1);
        // The same payload under another kind is a different slot.
        QVERIFY(!(SecretAccount::api(QStringLiteral("x")) == SecretAccount::oauth(QStringLiteral("x"))));
    }

    void parseSplitsAtMostThreeParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<SecretAccount>>("slot");
        // The text is split into at most three parts, so the network name keeps its colon.
        QTest::newRow("network with colon") << QStringLiteral("wifi:ABCD:My:Net")
                                            << std::optional(SecretAccount::wifi(QStringLiteral("ABCD"), QStringLiteral("My:Net")));
        // wifi needs the third part; with it empty the network name is empty.
        QTest::newRow("wifi without network") << QStringLiteral("wifi:ABCD") << std::optional<SecretAccount>();
        QTest::newRow("wifi with empty network") << QStringLiteral("wifi:ABCD:")
                                                 << std::optional(SecretAccount::wifi(QStringLiteral("ABCD"), QString()));
        QTest::newRow("api") << QStringLiteral("api:linear") << std::optional(SecretAccount::api(QStringLiteral("linear")));
        // Kinds with one value ignore a third part.
        QTest::newRow("bar token ignores a third part") << QStringLiteral("bar-token:ABCD:x")
                                                        << std::optional(SecretAccount::barToken(QStringLiteral("ABCD")));
        QTest::newRow("empty name counts") << QStringLiteral("oauth:") << std::optional(SecretAccount::oauth(QString()));
        QTest::newRow("no colon") << QStringLiteral("linear") << std::optional<SecretAccount>();
        // An unknown kind and text without a colon both give no slot.
        QTest::newRow("unknown kind") << QStringLiteral("token:ABCD") << std::optional<SecretAccount>();
        QTest::newRow("empty") << QString() << std::optional<SecretAccount>();
    }
    void parseSplitsAtMostThreeParts()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<SecretAccount>, slot);
        QCOMPARE(SecretMigration::parse(text), slot);
    }

    void validSerials_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        // Valid serials are 4 to 64 characters; a hyphen, a non-ASCII letter or a trailing line
        // break makes one invalid.
        QTest::newRow("four") << QStringLiteral("AB12") << true;
        QTest::newRow("sixty-four") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("three") << QStringLiteral("AB1") << false;
        QTest::newRow("sixty-five") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("hyphen") << QStringLiteral("AB-12") << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("ABC\u00e9") << false;
        QTest::newRow("trailing line break") << QStringLiteral("ABCD\n") << false;
    }
    void validSerials()
    {
        QFETCH(QString, serial);
        QFETCH(bool, valid);
        QCOMPARE(SecretAccount::isValidSerial(serial), valid);
    }
};

QUILLMOR_TEST(SecretAccountTest)
#include "SecretAccountTest.moc"
