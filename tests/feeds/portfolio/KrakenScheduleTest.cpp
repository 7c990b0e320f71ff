#include "feeds/portfolio/KrakenSchedule.h"
#include "support/TestMain.h"

#include <QTest>

#include <limits>

using Stamp = std::optional<qint64>;

// What the portfolio feed loads when and how long it waits, without waiting.
class KrakenScheduleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void due_data()
    {
        QTest::addColumn<Stamp>("loaded");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("due");
        QTest::newRow("never loaded") << Stamp() << qint64(0) << 300.0 << true;
        QTest::newRow("one ms short") << Stamp(1000) << qint64(300999) << 300.0 << false;
        QTest::newRow("exactly the age") << Stamp(1000) << qint64(301000) << 300.0 << true;
        QTest::newRow("ticker at 24.9 s") << Stamp(0) << qint64(24900) << 25.0 << false;
        QTest::newRow("ticker after a 30-s wait") << Stamp(0) << qint64(30000) << 25.0 << true;
        QTest::newRow("clock far ahead") << Stamp(std::numeric_limits<qint64>::min() / 2) << qint64(0) << 21600.0 << true;
    }
    void due()
    {
        QFETCH(Stamp, loaded);
        QFETCH(qint64, now);
        QFETCH(double, age);
        QFETCH(bool, due);
        QCOMPARE(KrakenSchedule::due(loaded, now, age), due);
    }

    // The lists are due only past a whole day (not at it), and always while no pair is known.
    void pairsDue_data()
    {
        QTest::addColumn<Stamp>("loaded");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("due");
        const qint64 day = 86400000;
        QTest::newRow("never") << Stamp() << day << false << true;
        QTest::newRow("exactly a day") << Stamp(0) << day << false << false;
        QTest::newRow("a day and a ms") << Stamp(0) << day + 1 << false << true;
        QTest::newRow("fresh but empty") << Stamp(0) << qint64(1) << true << true;
    }
    void pairsDue()
    {
        QFETCH(Stamp, loaded);
        QFETCH(qint64, now);
        QFETCH(bool, empty);
        QFETCH(bool, due);
        QCOMPARE(KrakenSchedule::pairsDue(loaded, now, empty), due);
    }

    void waits_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<double>("wait");
        QTest::newRow("active") << true << true << 30.0;
        QTest::newRow("not wanted") << true << false << 600.0;
        QTest::newRow("no key") << false << true << 600.0;
        QTest::newRow("neither") << false << false << 600.0;
    }
    void waits()
    {
        QFETCH(bool, hasKey);
        QFETCH(bool, wanted);
        QFETCH(double, wait);
        QCOMPARE(KrakenSchedule::wait(hasKey, wanted), wait);
    }

    // Only a currency that moved away from the data's ends a wait; the same currency (a
    // poke, refreshNow, a new key) does not.
    void signalEndsWait_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("ends");
        QTest::newRow("same currency") << "EUR" << "EUR" << false;
        QTest::newRow("switched") << "USD" << "EUR" << true;
        QTest::newRow("before the first pass") << "EUR" << "" << true;
    }
    void signalEndsWait()
    {
        QFETCH(QString, currency);
        QFETCH(QString, last);
        QFETCH(bool, ends);
        QCOMPARE(KrakenSchedule::signalEndsWait(currency, last), ends);
    }

    void nonces_data()
    {
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("next");
        QTest::newRow("first, from the clock") << qint64(0) << qint64(1616492376594) << qint64(1616492376594);
        QTest::newRow("same millisecond") << qint64(1616492376594) << qint64(1616492376594) << qint64(1616492376595);
        QTest::newRow("ahead of the clock") << qint64(1616492376600) << qint64(1616492376594) << qint64(1616492376601);
        QTest::newRow("clock moved on") << qint64(1616492376594) << qint64(1616492399999) << qint64(1616492399999);
        QTest::newRow("clock set back") << qint64(1616492376594) << qint64(1000) << qint64(1616492376595);
    }
    void nonces()
    {
        QFETCH(qint64, last);
        QFETCH(qint64, now);
        QFETCH(qint64, next);
        QCOMPARE(KrakenSchedule::nextNonce(last, now), next);
    }
};

QUILLMOR_TEST(KrakenScheduleTest)
#include "KrakenScheduleTest.moc"
