#include "feeds/MoneyFormat.h"
#include "support/TestMain.h"

#include <QTest>

#include <limits>

// Amounts of money through ICU's currency formatter, in a locale the test names.
class MoneyFormatTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whole_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const QString nbsp = QStringLiteral("\u00a0");
        QTest::newRow("EUR en_US") << 1234.5 << "EUR" << "en_US" << QStringLiteral("€1,235");
        QTest::newRow("EUR en_NL") << 1234.5 << "EUR" << "en_NL" << QStringLiteral("€1,235");
        QTest::newRow("EUR nl_NL") << 1234.5 << "EUR" << "nl_NL" << (QStringLiteral("€") + nbsp + QStringLiteral("1.235"));
        QTest::newRow("USD en_US") << 5102.0 << "USD" << "en_US" << QStringLiteral("$5,102");
        QTest::newRow("USD en_NL") << 5102.0 << "USD" << "en_NL" << QStringLiteral("US$5,102");
        QTest::newRow("CHF en_US") << 5102.0 << "CHF" << "en_US" << (QStringLiteral("CHF") + nbsp + QStringLiteral("5,102"));
        // ICU rounds halves to even unless told; these must go away from zero.
        QTest::newRow("half") << 0.5 << "EUR" << "en_US" << QStringLiteral("€1");
        QTest::newRow("two and a half") << 2.5 << "EUR" << "en_US" << QStringLiteral("€3");
        QTest::newRow("negative half") << -1234.5 << "EUR" << "en_US" << QStringLiteral("-€1,235");
        QTest::newRow("just under a half") << 2.4999 << "EUR" << "en_US" << QStringLiteral("€2");
        QTest::newRow("lower-case code") << 7.0 << "eur" << "en_US" << QStringLiteral("€7");
        QTest::newRow("two letters") << 7.0 << "EU" << "en_US" << QString();
        QTest::newRow("four letters") << 7.0 << "EURO" << "en_US" << QString();
        // A well-formed code ICU has no name for is written as itself.
        QTest::newRow("unknown code") << 7.0 << "XYZ" << "en_US" << (QStringLiteral("XYZ") + nbsp + QStringLiteral("7"));
        QTest::newRow("a symbol for a code") << 7.0 << "€" << "en_US" << QString();
        QTest::newRow("no code") << 7.0 << "" << "en_US" << QString();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "EUR" << "en_US" << QString();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "EUR" << "en_US" << QString();
    }
    void whole()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(MoneyFormat::whole(value, code, locale), text);
    }

    // The user's locale is Qt's default locale, which the application sets from the system.
    void userLocaleFollowsQt()
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        QCOMPARE(MoneyFormat::userLocale(), QStringLiteral("nl_NL"));
        QLocale::setDefault(QLocale::c());
    }
};

QUILLMOR_TEST(MoneyFormatTest)
#include "MoneyFormatTest.moc"
