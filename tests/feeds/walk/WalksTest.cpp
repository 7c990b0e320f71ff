#include "WalkTestTypes.h"
#include "feeds/walk/Walks.h"
#include "support/TestMain.h"

#include <QTest>
#include <QTimeZone>

namespace {
const QTimeZone kAmsterdam("Europe/Amsterdam");

// A wall-clock moment in Amsterdam: "2026-03-14 09:00".
QDateTime at(const char *text)
{
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).date(),
                     QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).time(), kAmsterdam);
}

QString text(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toTimeZone(kAmsterdam).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("none");
}

QString text(const Walks::Span &span)
{
    return text(span.start) + QStringLiteral(" - ") + text(span.end);
}

Walks::Span span(const char *from, const char *to)
{
    return {at(from), at(to)};
}

QStringList texts(const QList<Walks::Span> &spans)
{
    QStringList list;
    for (const Walks::Span &s : spans)
        list.append(text(s));
    return list;
}

Walks::Rain rain(const char *first, const QList<double> &amounts)
{
    Walks::Rain series;
    QDateTime start = at(first);
    for (double amount : amounts) {
        series.append({start, amount});
        start = start.addSecs(900);
    }
    return series;
}
} // namespace

// The walk rules in Amsterdam, with the days the clocks change.
class WalksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void window_data()
    {
        QTest::addColumn<QString>("on");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("span");
        QTest::newRow("7 to 22") << "2026-03-14 03:00" << 7 << 22 << "2026-03-14 07:00 - 2026-03-14 22:00";
        QTest::newRow("22 to 2 crosses midnight") << "2026-03-14 12:00" << 22 << 2 << "2026-03-14 22:00 - 2026-03-15 02:00";
        QTest::newRow("equal hours: a whole day") << "2026-03-14 12:00" << 7 << 7 << "2026-03-14 07:00 - 2026-03-15 07:00";
        QTest::newRow("0 to 24") << "2026-03-14 12:00" << 0 << 24 << "2026-03-14 00:00 - 2026-03-15 00:00";
        // The clocks go forward at 02:00 on 29 March and back at 03:00 on 25 October.
        QTest::newRow("spring: wall-clock hours") << "2026-03-29 12:00" << 7 << 22 << "2026-03-29 07:00 - 2026-03-29 22:00";
        QTest::newRow("autumn: wall-clock hours") << "2026-10-25 12:00" << 7 << 22 << "2026-10-25 07:00 - 2026-10-25 22:00";
        QTest::newRow("spring, 0 to 24") << "2026-03-29 12:00" << 0 << 24 << "2026-03-29 00:00 - 2026-03-30 00:00";
        QTest::newRow("hour past 24 carries") << "2026-03-14 12:00" << 7 << 26 << "2026-03-14 07:00 - 2026-03-15 02:00";
    }
    void window()
    {
        QFETCH(QString, on);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, span);
        QCOMPARE(text(Walks::window(at(on.toLatin1().constData()), from, to, kAmsterdam)), span);
    }

    void windowLengthOnClockChanges()
    {
        // 0 to 24 is one calendar day: 23 hours in spring, 25 in autumn.
        QCOMPARE(Walks::window(at("2026-03-29 12:00"), 0, 24, kAmsterdam).length(), 23 * 3600.0);
        QCOMPARE(Walks::window(at("2026-10-25 12:00"), 0, 24, kAmsterdam).length(), 25 * 3600.0);
    }

    void due_data()
    {
        QTest::addColumn<QString>("lastEnd"); // empty: none
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("due");
        QTest::newRow("before the window") << "" << "2026-03-14 06:00" << 7 << 22 << "2026-03-14 07:00";
        QTest::newRow("overdue since the start") << "" << "2026-03-14 09:00" << 7 << 22 << "2026-03-14 07:00";
        QTest::newRow("window over") << "" << "2026-03-14 22:00" << 7 << 22 << "none";
        QTest::newRow("interval after a walk") << "2026-03-14 10:00" << "2026-03-14 11:00" << 7 << 22 << "2026-03-14 14:00";
        QTest::newRow("next after the end") << "2026-03-14 19:00" << "2026-03-14 20:00" << 7 << 22 << "none";
        QTest::newRow("walk of yesterday") << "2026-03-13 21:00" << "2026-03-14 09:00" << 7 << 22 << "2026-03-14 07:00";
        QTest::newRow("20 to 2 at 01:00 looks back") << "" << "2026-03-14 01:00" << 20 << 2 << "2026-03-13 20:00";
        QTest::newRow("20 to 2 at 03:00") << "" << "2026-03-14 03:00" << 20 << 2 << "2026-03-14 20:00";
        QTest::newRow("20 to 2, walked at 23:30") << "2026-03-13 23:30" << "2026-03-14 01:00" << 20 << 2 << "none";
        QTest::newRow("equal hours never look back") << "" << "2026-03-14 06:00" << 7 << 7 << "2026-03-14 07:00";
        QTest::newRow("spring day: 14400 s of real time") << "2026-03-29 00:30" << "2026-03-29 01:00" << 0 << 24 << "2026-03-29 05:30";
    }
    void due()
    {
        QFETCH(QString, lastEnd);
        QFETCH(QString, now);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, due);
        const std::optional<QDateTime> last = lastEnd.isEmpty() ? std::nullopt : std::optional<QDateTime>(at(lastEnd.toLatin1().constData()));
        QCOMPARE(text(Walks::due(last, 14400, at(now.toLatin1().constData()), from, to, kAmsterdam)), due);
    }

    void freeGaps_data()
    {
        QTest::addColumn<QList<Walks::Span>>("busy");
        QTest::addColumn<double>("minLength");
        QTest::addColumn<QStringList>("gaps");
        const Walks::Span ten = span("2026-03-14 10:00", "2026-03-14 11:00");
        const Walks::Span tenThirty = span("2026-03-14 10:30", "2026-03-14 12:00");
        QTest::newRow("overlapping merge") << QList<Walks::Span>{tenThirty, ten} << 1800.0
                                           << QStringList{"2026-03-14 09:00 - 2026-03-14 10:00", "2026-03-14 12:00 - 2026-03-14 17:00"};
        QTest::newRow("one before the range moves the start")
            << QList<Walks::Span>{ten, tenThirty, span("2026-03-14 08:00", "2026-03-14 09:20")} << 1800.0
            << QStringList{"2026-03-14 09:20 - 2026-03-14 10:00", "2026-03-14 12:00 - 2026-03-14 17:00"};
        QTest::newRow("exactly the least length counts")
            << QList<Walks::Span>{span("2026-03-14 09:30", "2026-03-14 16:30")} << 1800.0
            << QStringList{"2026-03-14 09:00 - 2026-03-14 09:30", "2026-03-14 16:30 - 2026-03-14 17:00"};
        QTest::newRow("a second short is too short") << QList<Walks::Span>{span("2026-03-14 09:30", "2026-03-14 16:30")} << 1801.0 << QStringList{};
        QTest::newRow("nested and past the end") << QList<Walks::Span>{span("2026-03-14 12:00", "2026-03-14 18:00"), span("2026-03-14 13:00", "2026-03-14 14:00")}
                                                 << 60.0 << QStringList{"2026-03-14 09:00 - 2026-03-14 12:00"};
        QTest::newRow("none busy") << QList<Walks::Span>{} << 1800.0 << QStringList{"2026-03-14 09:00 - 2026-03-14 17:00"};
    }
    void freeGaps()
    {
        QFETCH(QList<Walks::Span>, busy);
        QFETCH(double, minLength);
        QFETCH(QStringList, gaps);
        QCOMPARE(texts(Walks::freeGaps(busy, at("2026-03-14 09:00"), at("2026-03-14 17:00"), minLength)), gaps);
        QVERIFY(Walks::freeGaps(busy, at("2026-03-14 09:00"), at("2026-03-14 09:00"), 0).isEmpty());
    }

    void covering()
    {
        const QList<Walks::Span> busy{span("2026-03-14 10:00", "2026-03-14 11:00"), span("2026-03-14 09:30", "2026-03-14 11:30"),
                                      span("2026-03-14 08:00", "2026-03-14 10:30")};
        QCOMPARE(text(*Walks::covering(at("2026-03-14 10:30"), busy)), "2026-03-14 09:30 - 2026-03-14 11:30");
        QVERIFY(!Walks::covering(at("2026-03-14 11:30"), busy)); // the end is not part of it
        QCOMPARE(text(*Walks::covering(at("2026-03-14 08:00"), busy)), "2026-03-14 08:00 - 2026-03-14 10:30");
    }

    void sky_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("sky"); // "dry until …", "wet until …", "none"
        QTest::newRow("dry until the shower") << "2026-03-14 12:05" << "dry until 2026-03-14 12:30";
        QTest::newRow("wet until it stops") << "2026-03-14 12:35" << "wet until 2026-03-14 12:45";
        QTest::newRow("dry to the end") << "2026-03-14 12:50" << "dry until none";
        QTest::newRow("past the series") << "2026-03-14 13:05" << "none";
        QTest::newRow("before the series") << "2026-03-14 11:59" << "none";
    }
    void sky()
    {
        QFETCH(QString, now);
        QFETCH(QString, sky);
        const std::optional<Walks::Sky> got = Walks::sky(rain("2026-03-14 12:00", {0, 0, 0.3, 0}), at(now.toLatin1().constData()), 900, 0.1);
        QCOMPARE(got ? (got->wet ? QStringLiteral("wet until ") : QStringLiteral("dry until ")) + text(got->until) : QStringLiteral("none"), sky);
    }

    void isDryAndActive()
    {
        const Walks::Rain series = rain("2026-03-14 12:00", {0, 0.1, 0});
        QVERIFY(Walks::isDry(series, at("2026-03-14 12:00"), 900, 900, 0.1)); // ends where the wet slot starts
        QVERIFY(!Walks::isDry(series, at("2026-03-14 12:00"), 901, 900, 0.1));
        QVERIFY(Walks::isDry(series, at("2026-03-14 12:30"), 3600, 900, 0.11));
        QVERIFY(Walks::isDry({}, at("2026-03-14 12:00"), 3600, 900, 0.1));
        QVERIFY(Walks::isActive(7, 7, 22) && !Walks::isActive(22, 7, 22));
        QVERIFY(Walks::isActive(23, 22, 2) && Walks::isActive(1, 22, 2) && !Walks::isActive(2, 22, 2));
        QVERIFY(Walks::isActive(3, 5, 5));
    }

    void suggestion_data()
    {
        QTest::addColumn<QList<Walks::Span>>("gaps");
        QTest::addColumn<Walks::Rain>("series");
        QTest::addColumn<QString>("earliest");
        QTest::addColumn<QString>("suggested"); // "<span> dry|wet", or "none"
        const QList<Walks::Span> noon{span("2026-03-14 12:00", "2026-03-14 15:00")};
        QTest::newRow("rain at 12:15 moves it to 12:30") << noon << rain("2026-03-14 12:00", {0, 0.5, 0, 0}) << "2026-03-14 12:00"
                                                        << "2026-03-14 12:30 - 2026-03-14 13:00 dry";
        QTest::newRow("rain for two hours: the first, wet") << noon << rain("2026-03-14 12:00", QList<double>(8, 1.0)) << "2026-03-14 12:00"
                                                           << "2026-03-14 12:00 - 2026-03-14 12:30 wet";
        QTest::newRow("an odd start tries the next quarter") << noon << rain("2026-03-14 12:00", {0.2, 0, 0}) << "2026-03-14 12:07"
                                                            << "2026-03-14 12:15 - 2026-03-14 12:45 dry";
        QTest::newRow("no rain: the earliest") << noon << Walks::Rain{} << "2026-03-14 12:07" << "2026-03-14 12:07 - 2026-03-14 12:37 dry";
        QTest::newRow("too short after trimming") << QList<Walks::Span>{span("2026-03-14 12:00", "2026-03-14 12:40")} << Walks::Rain{}
                                                  << "2026-03-14 12:20" << "none";
        QTest::newRow("a later gap when the first is wet")
            << QList<Walks::Span>{span("2026-03-14 12:00", "2026-03-14 12:30"), span("2026-03-14 13:00", "2026-03-14 14:00")}
            << rain("2026-03-14 12:00", {1, 1, 0, 0, 0}) << "2026-03-14 12:00" << "2026-03-14 13:00 - 2026-03-14 13:30 dry";
        QTest::newRow("a gap over 90 minutes on is not tried")
            << QList<Walks::Span>{span("2026-03-14 12:00", "2026-03-14 12:30"), span("2026-03-14 13:31", "2026-03-14 15:00")}
            << rain("2026-03-14 12:00", {1, 1}) << "2026-03-14 12:00" << "2026-03-14 12:00 - 2026-03-14 12:30 wet";
    }
    void suggestion()
    {
        QFETCH(QList<Walks::Span>, gaps);
        QFETCH(Walks::Rain, series);
        QFETCH(QString, earliest);
        QFETCH(QString, suggested);
        const std::optional<Walks::Suggestion> got = Walks::suggestion(gaps, series, 1800, at(earliest.toLatin1().constData()));
        QCOMPARE(got ? text(got->span) + (got->dry ? QStringLiteral(" dry") : QStringLiteral(" wet")) : QStringLiteral("none"), suggested);
    }

    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a minute") << 59.9 << "0 min";
        QTest::newRow("negative") << -5.0 << "0 min";
        QTest::newRow("45 min") << 2700.0 << "45 min";
        QTest::newRow("59 min") << 3599.0 << "59 min";
        QTest::newRow("an hour") << 3600.0 << "1 h";
        QTest::newRow("95 minutes") << 5700.0 << "1 h 35 min";
        QTest::newRow("not a number") << qQNaN() << "0 min";
        QTest::newRow("infinite") << qInf() << "0 min";
    }
    void duration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(Walks::duration(seconds), text);
    }

    void dogName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank") << "  \n " << "the dog";
        QTest::newRow("trimmed") << " Bo\t" << "Bo";
        QTest::newRow("30 letters") << QString(30, QLatin1Char('a')) << QString(24, QLatin1Char('a'));
        // Each flag is two code points and each family four joined ones: graphemes count.
        const QString flag = QStringLiteral("🇳🇱");
        QTest::newRow("flags count as one") << flag.repeated(30) << flag.repeated(24);
        const QString accent = QStringLiteral("e\u0301");
        QTest::newRow("combining marks stay") << accent.repeated(25) << accent.repeated(24);
    }
    void dogName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(Walks::dogName(name), shown);
    }
};

QUILLMOR_TEST(WalksTest)
#include "WalksTest.moc"
