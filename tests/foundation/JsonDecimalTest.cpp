#include "foundation/Json.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using OptionalNumber = std::optional<double>;

// The one reader of decimal numbers from outside: finite, C locale, nothing guessed.
class JsonDecimalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalNumber>("number");
        QTest::newRow("plain") << "0.5" << OptionalNumber(0.5);
        QTest::newRow("signs and exponent") << "+1.5e1" << OptionalNumber(15);
        QTest::newRow("negative exponent") << "-2E-3" << OptionalNumber(-0.002);
        QTest::newRow("leading point") << ".5" << OptionalNumber(0.5);
        QTest::newRow("trailing point") << "1." << OptionalNumber(1);
        QTest::newRow("negative zero") << "-0" << OptionalNumber(0);
        QTest::newRow("too small to hold") << "1e-400" << OptionalNumber(0);
        QTest::newRow("many digits") << "37500.00000000001" << OptionalNumber(37500.00000000001);
        QTest::newRow("nan") << "nan" << OptionalNumber();
        QTest::newRow("NaN") << "NaN" << OptionalNumber();
        QTest::newRow("inf") << "inf" << OptionalNumber();
        QTest::newRow("-infinity") << "-infinity" << OptionalNumber();
        QTest::newRow("past the largest") << "1e999" << OptionalNumber();
        QTest::newRow("hexadecimal") << "0x1p3" << OptionalNumber();
        QTest::newRow("leading blank") << " 1" << OptionalNumber();
        QTest::newRow("trailing blank") << "1 " << OptionalNumber();
        QTest::newRow("decimal comma") << "1,5" << OptionalNumber();
        QTest::newRow("two points") << "1.2.3" << OptionalNumber();
        QTest::newRow("point alone") << "." << OptionalNumber();
        QTest::newRow("sign alone") << "-" << OptionalNumber();
        QTest::newRow("exponent without digits") << "1e" << OptionalNumber();
        QTest::newRow("exponent alone") << "e5" << OptionalNumber();
        QTest::newRow("empty") << "" << OptionalNumber();
        QTest::newRow("Arabic-Indic digits") << "٥" << OptionalNumber();
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(OptionalNumber, number);
        const OptionalNumber read = Json::decimal(QStringView(text));
        QCOMPARE(read, number);
        if (read && text.startsWith(u'-'))
            QVERIFY(std::signbit(*read));
    }

    // A JSON number is taken as it is; a text by the grammar above; any other kind is none.
    void values()
    {
        QCOMPARE(Json::decimal(QJsonValue(0.25)), OptionalNumber(0.25));
        QCOMPARE(Json::decimal(QJsonValue(QStringLiteral("0.25"))), OptionalNumber(0.25));
        QCOMPARE(Json::decimal(QJsonValue(QStringLiteral("1e999"))), OptionalNumber());
        QCOMPARE(Json::decimal(QJsonValue(true)), OptionalNumber());
        QCOMPARE(Json::decimal(QJsonValue()), OptionalNumber());
        QCOMPARE(Json::decimal(QJsonValue(QJsonArray{1})), OptionalNumber());
        QCOMPARE(Json::decimal(QJsonValue(QJsonObject())), OptionalNumber());
    }

    // The user's locale has no say: a comma locale still reads the point.
    void cLocaleWhateverTheUsers()
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        const char *previous = setlocale(LC_NUMERIC, "nl_NL.UTF-8");
        const QByteArray kept = previous ? QByteArray(previous) : QByteArray();
        QCOMPARE(Json::decimal(QStringView(u"2.5")), OptionalNumber(2.5));
        setlocale(LC_NUMERIC, kept.isEmpty() ? "C" : kept.constData());
        QLocale::setDefault(QLocale::c());
    }
};

QUILLMOR_TEST(JsonDecimalTest)
#include "JsonDecimalTest.moc"
