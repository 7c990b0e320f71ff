#include "cards/CalendarCard.h"
#include "cards/CardProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTest>

using namespace CardProbe;

namespace {
const QDateTime kNow(QDate(2026, 3, 14), QTime(14, 0));

CalEvent calEvent(const QString &title, qint64 startsIn, qint64 lasts = 1800, bool allDay = false, std::array<double, 3> rgb = {0.9, 0.3, 0.1})
{
    CalEvent e;
    e.title = title;
    e.start = kNow.addSecs(startsIn);
    e.end = e.start.addSecs(lasts);
    e.isAllDay = allDay;
    e.calendarColorRGBA = rgb;
    return e;
}
} // namespace

class CalendarCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hints_data()
    {
        QTest::addColumn<qint64>("startsIn");
        QTest::addColumn<qint64>("lasts");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("hint");
        QTest::newRow("20 s") << qint64(20) << qint64(600) << false << "in 1 min";
        QTest::newRow("89 s") << qint64(89) << qint64(600) << false << "in 1 min";
        QTest::newRow("90 s rounds up") << qint64(90) << qint64(600) << false << "in 2 min";
        QTest::newRow("59 min 29 s") << qint64(59 * 60 + 29) << qint64(600) << false << "in 59 min";
        QTest::newRow("59 min 40 s") << qint64(59 * 60 + 40) << qint64(600) << false << "in 1 hr";
        QTest::newRow("90 min") << qint64(90 * 60) << qint64(600) << false << "in 2 hr";
        QTest::newRow("2 h 40 min") << qint64(160 * 60) << qint64(600) << false << "in 3 hr";
        QTest::newRow("running") << qint64(-600) << qint64(1800) << false << "now";
        QTest::newRow("starting this second") << qint64(0) << qint64(1800) << false << "now";
        QTest::newRow("ended") << qint64(-3600) << qint64(1800) << false << "";
        QTest::newRow("all day") << qint64(-3600) << qint64(86400) << true << "today";
    }
    void hints()
    {
        QFETCH(qint64, startsIn);
        QFETCH(qint64, lasts);
        QFETCH(bool, allDay);
        QFETCH(QString, hint);
        FakeClock clock(kNow);
        QCOMPARE(CalendarCard::relativeHint(calEvent(QStringLiteral("x"), startsIn, lasts, allDay)), hint);
    }

    void times_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("clock24h");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("time");
        QTest::newRow("12 hours in English") << "en_US" << false << false << "2:05 PM";
        QTest::newRow("24 hours") << "en_US" << true << false << "14:05";
        QTest::newRow("24 hours, Dutch") << "nl_NL" << true << false << "14:05";
        QTest::newRow("all day") << "en_US" << false << true << "All day";
    }
    void times()
    {
        QFETCH(QString, locale);
        QFETCH(bool, clock24h);
        QFETCH(bool, allDay);
        QFETCH(QString, time);
        ScopedLocale pinned(locale);
        QCOMPARE(CalendarCard::timeString(calEvent(QStringLiteral("x"), 5 * 60, 600, allDay), clock24h), time);
    }

    void bodies_data()
    {
        QTest::addColumn<int>("auth");
        QTest::addColumn<QList<CalEvent>>("events");
        QTest::addColumn<QStringList>("texts");
        const QList<CalEvent> five{calEvent("Standup", 5 * 60), calEvent("Lunch", 3600), calEvent("Review", 7200), calEvent("Fourth", 9000), calEvent("Fifth", 9900)};
        QTest::newRow("not asked yet") << int(CalAuth::notDetermined) << five << QStringList{"Calendar", "Choose calendars", "in Cube Cards → Calendar"};
        QTest::newRow("denied") << int(CalAuth::denied) << QList<CalEvent>{} << QStringList{"Calendar", "Choose calendars", "in Cube Cards → Calendar"};
        QTest::newRow("nothing planned") << int(CalAuth::authorized) << QList<CalEvent>{} << QStringList{"Calendar", "No events", "You're all clear"};
        QTest::newRow("one event") << int(CalAuth::authorized) << five.mid(0, 1) << QStringList{"Calendar", "14:05", "in 5 min", "Standup"};
        QTest::newRow("five events, three drawn") << int(CalAuth::authorized) << five
                                                  << QStringList{"Calendar", "14:05", "in 5 min", "Standup", "15:00", "Lunch", "16:00", "Review"};
    }
    void bodies()
    {
        QFETCH(int, auth);
        QFETCH(QList<CalEvent>, events);
        QFETCH(QStringList, texts);
        FakeClock clock(kNow);
        CardKit::TextRecorder recorder;
        const auto bytes = CalendarCard::render(events, CalAuth(auth), 240, true);
        QVERIFY(bytes && opaque(*bytes));
        QCOMPARE(CardProbe::texts(recorder.calls()), texts);
    }

    void eventLayout()
    {
        FakeClock clock(kNow);
        CardKit::TextRecorder recorder;
        const QList<CalEvent> events{calEvent("Standup", 5 * 60), calEvent("Lunch", 3600), calEvent("Review", 7200)};
        const auto bytes = CalendarCard::render(events, CalAuth::authorized, 240, true);
        QVERIFY(bytes);
        const auto &calls = recorder.calls();
        QVERIFY(sameRect(calls.at(1).rect, qtRect(39.6, 142.8, 120, 33.6, 240)));  // time
        QCOMPARE(calls.at(2).style.color, CardKit::systemTeal());
        QCOMPARE(calls.at(2).style.align, CardKit::Align::right);
        QVERIFY(sameRect(calls.at(3).rect, qtRect(21.6, 115.2, 201.6, 28.8, 240)));  // title
        // Rows at 0.30 H and 0.19 H.
        QVERIFY(sameRect(calls.at(4).rect, qtRect(36, 72, 52.8, 21.6, 240)));
        QVERIFY(sameRect(calls.at(7).rect, qtRect(96, 45.6, 127.2, 21.6, 240)));
        // The dot's middle is exactly the calendar's colour.
        QCOMPARE(pixel(*bytes, 240, 27, 86).rgba(), CardKit::rgb(0.9, 0.3, 0.1).rgba());
        QCOMPARE(pixel(*bytes, 240, 26, 85).rgba(), CardKit::rgb(0.9, 0.3, 0.1).rgba());
    }

    void longTitleIsOneElidedLine()
    {
        FakeClock clock(kNow);
        CardKit::TextRecorder recorder;
        QVERIFY(CalendarCard::render({calEvent(QString(10000, QLatin1Char('x')), 300)}, CalAuth::authorized, 240, true));
        const CardKit::TextCall title = recorder.calls().at(3);
        QCOMPARE(title.text.size(), 10000);
        QVERIFY(title.shown.endsWith(QChar(0x2026)));
    }
};

QUILLMOR_TEST(CalendarCardTest)
#include "CalendarCardTest.moc"
