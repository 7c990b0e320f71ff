#include "WalkTestTypes.h"
#include "feeds/walk/WalkCard.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

namespace {
const QTimeZone kUtc = QTimeZone::utc();

// 2026-03-14 (a Saturday) at hh:mm, UTC.
QDateTime at(int hour, int minute = 0, int dayOffset = 0)
{
    return QDateTime(QDate(2026, 3, 14).addDays(dayOffset), QTime(hour, minute), kUtc);
}

qint64 s(const QDateTime &moment)
{
    return moment.toSecsSinceEpoch();
}

WalkCard::Inputs inputs(const QString &dog = QStringLiteral("Bo"))
{
    WalkCard::Inputs in;
    in.config.dog = dog;
    in.authorized = true;
    return in;
}

QJsonObject fixture(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// The Walks card, the glance line and the undo rule at fixed instants.
class WalkCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyLogInTheMorning()
    {
        const QJsonObject card = WalkCard::snapshot(inputs(), at(9), kUtc);
        const QByteArray week = R"([{"day":1,"count":0,"minutes":0},{"day":2,"count":0,"minutes":0},{"day":3,"count":0,"minutes":0},)"
                                R"({"day":4,"count":0,"minutes":0},{"day":5,"count":0,"minutes":0},{"day":6,"count":0,"minutes":0},)"
                                R"({"day":7,"count":0,"minutes":0}])";
        const QJsonObject expected = fixture(R"({"at":1773478800,"dog":"Bo","interval":14400,"length":1800,"authorized":true,"active":true,)"
                                             R"("from":1773471600,"to":1773525600,"due":1773471600,)"
                                             R"("suggest":{"start":1773478800,"end":1773480600,"dry":true},)"
                                             R"("rain":[],"busy":[],"walks":[],"today":{"count":0,"minutes":0},"week":)"
                                             + week + R"(,"undo":false})");
        QCOMPARE(card, expected);
        QCOMPARE(WalkCard::homeLine(inputs(), at(9), kUtc), (Feed::HomeLine{"Time to walk Bo", QStringLiteral("warn"), 1, {}}));
    }

    void afterTheWindow()
    {
        WalkCard::Inputs in = inputs();
        const QJsonObject card = WalkCard::snapshot(in, at(23), kUtc);
        QCOMPARE(card.value("active").toBool(true), false);
        QCOMPARE(card.value("resume").toInteger(), s(at(7, 0, 1)));
        QVERIFY(!card.contains("due") && !card.contains("suggest"));
        QVERIFY(!WalkCard::homeLine(in, at(23), kUtc));
        in.log.walking = at(22, 50);
        QCOMPARE(WalkCard::homeLine(in, at(23), kUtc)->line, "Out with Bo, 10 min");
    }

    void glance_data()
    {
        QTest::addColumn<QString>("dog");
        QTest::addColumn<QList<Walks::Span>>("busy");
        QTest::addColumn<QDateTime>("lastEnd"); // invalid: empty log
        QTest::addColumn<QDateTime>("walking");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<int>("badge");
        const QList<Walks::Span> meeting{{at(8, 30), at(10)}};
        QTest::newRow("overdue") << "Bo" << QList<Walks::Span>{} << QDateTime() << QDateTime() << "Time to walk Bo" << "warn" << 1;
        QTest::newRow("no name") << " " << QList<Walks::Span>{} << QDateTime() << QDateTime() << "Time to walk the dog" << "warn" << 1;
        QTest::newRow("in a meeting") << "Bo" << meeting << QDateTime() << QDateTime() << "Walk Bo after this meeting (10:00)" << "" << 0;
        QTest::newRow("walking 25 minutes") << "Bo" << meeting << QDateTime() << at(8, 35) << "Out with Bo, 25 min" << "live" << 0;
        QTest::newRow("due later") << "Bo" << QList<Walks::Span>{} << at(8) << QDateTime() << "Next walk around 12:00" << "" << 0;
    }
    void glance()
    {
        QFETCH(QString, dog);
        QFETCH(QList<Walks::Span>, busy);
        QFETCH(QDateTime, lastEnd);
        QFETCH(QDateTime, walking);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        QFETCH(int, badge);
        // Times read in the locale's short form: "10:00" in English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        WalkCard::Inputs in = inputs(dog);
        in.busy = busy;
        if (lastEnd.isValid())
            in.log.walks.append({lastEnd.addSecs(-1800), lastEnd});
        if (walking.isValid())
            in.log.walking = walking;
        const std::optional<Feed::HomeLine> got = WalkCard::homeLine(in, at(9), kUtc);
        QVERIFY(got);
        QCOMPARE(got->line, line);
        QCOMPARE(got->tone.value_or(QString()), tone);
        QCOMPARE(got->badge.value_or(0), badge);
        if (!busy.isEmpty() && !walking.isValid())
            QCOMPARE(WalkCard::snapshot(in, at(9), kUtc).value("meetingUntil").toInteger(), s(at(10)));
    }

    void undo_data()
    {
        QTest::addColumn<int>("endedAgo");
        QTest::addColumn<bool>("undo");
        QTest::newRow("59 minutes") << 59 * 60 << true;
        QTest::newRow("3599 s") << 3599 << true;
        QTest::newRow("60 minutes") << 3600 << false;
    }
    void undo()
    {
        QFETCH(int, endedAgo);
        QFETCH(bool, undo);
        WalkCard::Inputs in = inputs();
        in.log.walks.append({at(9).addSecs(-endedAgo - 600), at(9).addSecs(-endedAgo)});
        QCOMPARE(WalkCard::snapshot(in, at(9), kUtc).value("undo").toBool(), undo);
        QCOMPARE(WalkCard::canUndo(in.log, at(9)), undo);
        in.log.walking = at(8);
        QVERIFY(WalkCard::canUndo(in.log, at(9)));
    }

    void rainAndBusyAtTheWindowsEdges()
    {
        WalkCard::Inputs in = inputs();
        in.rain = {{at(7).addSecs(-900), 1}, {at(7).addSecs(-899), 0.25}, {at(21, 45), 0.04}, {at(22), 2}};
        in.busy = {{at(6), at(7)}, {at(6), at(7, 1)}, {at(22), at(23)}};
        const QJsonObject card = WalkCard::snapshot(in, at(9), kUtc);
        QCOMPARE(card.value("rain").toArray(), (QJsonArray{QJsonArray{s(at(7)) - 899, 0.3}, QJsonArray{s(at(21, 45)), 0.0}}));
        QCOMPARE(card.value("busy").toArray(), (QJsonArray{QJsonArray{s(at(6)), s(at(7, 1))}}));
    }

    void skyAndWeather()
    {
        WalkCard::Inputs in = inputs();
        in.temperature = -2.5;
        in.weatherCode = 3;
        in.rain = {{at(8, 45), 0.5}, {at(9), 0.5}};
        QJsonObject card = WalkCard::snapshot(in, at(9, 5), kUtc);
        QCOMPARE(card.value("sky").toObject(), (QJsonObject{{"wet", true}, {"until", QJsonValue()}}));
        QCOMPARE(card.value("temp").toInteger(), -3);
        QCOMPARE(card.value("code").toInteger(), 3);
        card = WalkCard::snapshot(in, at(9, 30), kUtc);
        QVERIFY(!card.contains("sky"));
    }

    void tallies()
    {
        WalkCard::Inputs in = inputs();
        in.log.walks = {{at(20, 0, -7), at(20, 30, -7)}, {at(12, 0, -1), at(12, 0, -1).addSecs(90)},
                        {at(13, 0, -1), at(13, 0, -1).addSecs(90)}, {at(7), at(8, 35)}};
        const QJsonObject card = WalkCard::snapshot(in, at(9), kUtc);
        QCOMPARE(card.value("today").toObject(), (QJsonObject{{"count", 1}, {"minutes", 95}}));
        const QJsonArray week = card.value("week").toArray();
        QCOMPARE(week.size(), 7);
        // Yesterday, a Friday (6): two walks of 90 s are summed before the minutes are cut.
        QCOMPARE(week.at(5).toObject(), (QJsonObject{{"day", 6}, {"count", 2}, {"minutes", 3}}));
        QCOMPARE(week.at(0).toObject().value("count").toInt(), 0); // a week ago falls outside
        QCOMPARE(card.value("walks").toArray().size(), 1);         // ended after 01:00 today
        QCOMPARE(card.value("last").toArray(), (QJsonArray{s(at(7)), s(at(8, 35))}));
    }

    void noRoomForAWalk()
    {
        WalkCard::Inputs in = inputs();
        in.busy = {{at(8), at(21, 45)}};
        const QJsonObject card = WalkCard::snapshot(in, at(9), kUtc);
        QVERIFY(card.contains("due"));
        QVERIFY(!card.contains("suggest"));
    }

    void lateWindowLooksBack()
    {
        WalkCard::Inputs in = inputs();
        in.config.from = 20;
        in.config.to = 2;
        const QJsonObject card = WalkCard::snapshot(in, at(1), kUtc);
        QCOMPARE(card.value("due").toInteger(), s(at(20, 0, -1)));
        QCOMPARE(card.value("from").toInteger(), s(at(20)));
        QCOMPARE(card.value("to").toInteger(), s(at(2, 0, 1)));
        QCOMPARE(card.value("active").toBool(true), false);
        QCOMPARE(card.value("suggest").toObject().value("start").toInteger(), s(at(20)));
        QCOMPARE(WalkCard::homeLine(in, at(1), kUtc)->line, "Time to walk Bo");
    }
};

QUILLMOR_TEST(WalkCardTest)
#include "WalkCardTest.moc"
