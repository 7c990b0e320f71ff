#include "views/RelativeTime.h"
#include "support/TestMain.h"

#include <QTest>

// The status lines' "updated …" words, from a moment and now (the tests run in UTC).
class RelativeTimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2024, 3, 8), QTime(12, 0), Qt::UTC);
        QTest::newRow("same moment") << now << "now";
        QTest::newRow("half a second") << now.addMSecs(-500) << "now";
        QTest::newRow("1 second") << now.addSecs(-1) << "1 second ago";
        QTest::newRow("59 seconds") << now.addSecs(-59) << "59 seconds ago";
        QTest::newRow("1 minute") << now.addSecs(-60) << "1 minute ago";
        QTest::newRow("2 minutes") << now.addSecs(-150) << "2 minutes ago";
        QTest::newRow("59 minutes") << now.addSecs(-3599) << "59 minutes ago";
        QTest::newRow("1 hour") << now.addSecs(-3600) << "1 hour ago";
        QTest::newRow("23 hours") << now.addSecs(-23 * 3600) << "23 hours ago";
        QTest::newRow("yesterday") << now.addDays(-1) << "yesterday";
        QTest::newRow("6 days") << now.addDays(-6) << "6 days ago";
        QTest::newRow("last week") << now.addDays(-7) << "last week";
        QTest::newRow("3 weeks") << now.addDays(-22) << "3 weeks ago";
        QTest::newRow("last month") << now.addMonths(-1) << "last month";
        QTest::newRow("11 months") << now.addMonths(-11) << "11 months ago";
        QTest::newRow("last year") << now.addYears(-1) << "last year";
        QTest::newRow("years") << now.addYears(-12).addDays(-40) << "12 years ago";
        QTest::newRow("in seconds") << now.addSecs(30) << "in 30 seconds";
        QTest::newRow("in a minute") << now.addSecs(61) << "in 1 minute";
        QTest::newRow("tomorrow") << now.addDays(1).addSecs(5) << "tomorrow";
        QTest::newRow("next week") << now.addDays(8) << "next week";
        QTest::newRow("in 2 years") << now.addYears(2) << "in 2 years";
    }
    void text()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 8), QTime(12, 0), Qt::UTC);
        QCOMPARE(RelativeTime::text(when, now), text);
    }
};

QUILLMOR_TEST(RelativeTimeTest)
#include "RelativeTimeTest.moc"
