#include "foundation/ByteFormat.h"
#include "support/TestMain.h"

#include <QTest>

#include <limits>

class ByteFormatTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void perSecond_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0.0 << QStringLiteral("0 B/s");
        QTest::newRow("999") << 999.0 << QStringLiteral("999 B/s");
        QTest::newRow("1000") << 1000.0 << QStringLiteral("1 KB/s");
        QTest::newRow("999,999") << 999'999.0 << QStringLiteral("977 KB/s");
        QTest::newRow("1,000,000") << 1'000'000.0 << QStringLiteral("1.0 MB/s");
        QTest::newRow("1,500,000") << 1'500'000.0 << QStringLiteral("1.4 MB/s");
        QTest::newRow("negative") << -42.0 << QStringLiteral("0 B/s");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0 B/s");
    }
    void perSecond()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(ByteFormat::perSec(rate), text);
    }
};

QUILLMOR_TEST(ByteFormatTest)
#include "ByteFormatTest.moc"
