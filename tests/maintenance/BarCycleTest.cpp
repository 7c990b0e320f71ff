/*
 * Checks the pure decisions of bar app cycling against fixed inputs. turn chooses between waiting
 * and opening the next app, based on wakefulness, idle seconds, the front package and the cycle
 * list. resumedPackage, idleSeconds and isAwake pull those inputs out of text dumps, and next
 * picks the follower in the cycle. Each _data table pairs with a slot that fetches its columns and
 * compares the result of one call. Every turn row uses the same home set and an interval of 180
 * seconds.
 */
#include "core/shared/BarCycle.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTest>

using OptionalSeconds = std::optional<double>;
// Registering both types lets QTest hold them in data columns and fetch them with QFETCH; QCOMPARE
// on Turn also needs them to compare with ==.
Q_DECLARE_METATYPE(OptionalSeconds)
Q_DECLARE_METATYPE(BarCycle::Turn)

namespace {
// A, B and C form the usual three-entry cycle. Home is in the home set passed to turn(), and Other
// is in neither, so it stands for a foreign app.
const QString A = QStringLiteral("nl.tavelmoor.quillmor.github");
const QString B = QStringLiteral("nl.tavelmoor.quillmor.jira");
const QString C = QStringLiteral("nl.tavelmoor.quillmor.tides");
const QString Home = QStringLiteral("nl.tavelmoor.quillmor.home");
const QString Other = QStringLiteral("com.android.settings");
} // namespace

// The decisions of app cycling, from the bar's dumps.
class BarCycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turn_data()
    {
        using BarCycle::Reason;
        using BarCycle::Turn;
        QTest::addColumn<bool>("awake");
        QTest::addColumn<OptionalSeconds>("idle");
        QTest::addColumn<OptionalText>("front");
        QTest::addColumn<QStringList>("cycle");
        QTest::addColumn<Turn>("turn");
        const QStringList abc{A, B, C};
        QTest::newRow("screen off, whatever else") << false << OptionalSeconds(1) << OptionalText(Other) << abc
                                                   << Turn::wait(60, Reason::screenOff());
        // Touched 170 s ago with a 180 s interval leaves 10 s, which the expected turn raises to a
        // floor of 15 s.
        QTest::newRow("touched 10 s short: at least 15") << true << OptionalSeconds(170) << OptionalText(A) << abc
                                                        << Turn::wait(15, Reason::touched());
        // 180 − 100 = 80 s still to wait, above the floor, so it is kept as it is.
        QTest::newRow("touched 80 s short") << true << OptionalSeconds(100) << OptionalText(A) << abc << Turn::wait(80, Reason::touched());
        // An idle time equal to the interval already counts as untouched, so the wait ends at idle
        // ≥ interval and not only above it.
        QTest::newRow("idle exactly the interval") << true << OptionalSeconds(180) << OptionalText(A) << abc << Turn::open(B);
        // A missing idle figure does not hold the cycle back; it behaves like a long idle.
        QTest::newRow("no idle figure") << true << OptionalSeconds() << OptionalText(A) << abc << Turn::open(B);
        // An app outside both the cycle and the home set is left alone for one full interval.
        QTest::newRow("another app in front") << true << OptionalSeconds(900) << OptionalText(Other) << abc
                                              << Turn::wait(180, Reason::otherApp(Other));
        QTest::newRow("next in turn") << true << OptionalSeconds(900) << OptionalText(B) << abc << Turn::open(C);
        QTest::newRow("wraps") << true << OptionalSeconds(900) << OptionalText(C) << abc << Turn::open(A);
        // With A in front and A as the only candidate, there is nothing else to open, so the turn
        // waits instead of opening A again.
        QTest::newRow("the same twice") << true << OptionalSeconds(900) << OptionalText(A) << QStringList{A, A}
                                        << Turn::wait(180, Reason::nothingToCycle());
        QTest::newRow("one, already in front") << true << OptionalSeconds(900) << OptionalText(A) << QStringList{A}
                                               << Turn::wait(180, Reason::nothingToCycle());
        // A home screen in front starts the cycle from its first entry instead of counting as a
        // foreign app.
        QTest::newRow("home in front") << true << OptionalSeconds(900) << OptionalText(Home) << QStringList{A, B} << Turn::open(A);
        QTest::newRow("home in front, empty cycle") << true << OptionalSeconds(900) << OptionalText(Home) << QStringList{}
                                                    << Turn::wait(180, Reason::nothingToCycle());
        QTest::newRow("nothing in front") << true << OptionalSeconds(900) << OptionalText() << abc << Turn::open(A);
        QTest::newRow("nothing in front, empty cycle") << true << OptionalSeconds(900) << OptionalText() << QStringList{}
                                                       << Turn::wait(180, Reason::nothingToCycle());
    }
    void turn()
    {
        QFETCH(bool, awake);
        QFETCH(OptionalSeconds, idle);
        QFETCH(OptionalText, front);
        QFETCH(QStringList, cycle);
        QFETCH(BarCycle::Turn, turn);
        // The second entry makes a package other than Home count as a home screen too; either one
        // in front leads to the same turn as an empty front.
        const QSet<QString> homes{Home, QStringLiteral("diz.iruzirer.izuder")};
        QCOMPARE(BarCycle::turn(awake, idle, front, cycle, homes, 180), turn);
    }

    void resumedPackage_data()
    {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<OptionalText>("package");
        QTest::newRow("resumed activity")
            << "  mResumedActivity: ActivityRecord{5b1 u0 nl.tavelmoor.quillmor.jira/nl.tavelmoor.quillmor.monitor.MainActivity t42}\n"
            << OptionalText(B);
        QTest::newRow("no such line") << "  mFocusedApp=ActivityRecord{1 u0 com.a.b/.Main}\n" << OptionalText();
        // The first matching line names no dotted package before its slash, so the search moves on
        // to the second line and finds Other there.
        QTest::newRow("no dot before the slash, next line")
            << "ResumedActivity: launcher/Main\n  topResumedActivity=ActivityRecord{9 u0 com.android.settings/.Settings t3}\n"
            << OptionalText(Other);
        // Slashes with no dotted name before them are passed over on the same line until a dotted
        // package appears.
        QTest::newRow("slashes only, then a package") << "ResumedActivity // x.y/.Z\n" << OptionalText("x.y");
        // CR LF line ends must not end up inside the package name.
        QTest::newRow("carriage returns") << "\r\nResumedActivity: {u0 a.b/.C}\r\n" << OptionalText("a.b");
        QTest::newRow("empty") << "" << OptionalText();
    }
    void resumedPackage()
    {
        QFETCH(QString, dump);
        QFETCH(OptionalText, package);
        QCOMPARE(BarCycle::resumedPackage(dump), package);
    }

    void idleSeconds_data()
    {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<OptionalSeconds>("seconds");
        // The figure in parentheses is in milliseconds: 4321 ms becomes 4.321 s.
        QTest::newRow("milliseconds ago") << "  mWakefulness=Awake\n  mLastUserActivityTime=81922 (4321 ms ago)\n" << OptionalSeconds(4.321);
        QTest::newRow("zero") << "mLastUserActivityTime=1 (0 ms ago)\n" << OptionalSeconds(0);
        QTest::newRow("no parenthesis") << "mLastUserActivityTime=81922\n" << OptionalSeconds();
        QTest::newRow("a word first") << "mLastUserActivityTime=81922 (never)\n" << OptionalSeconds();
        QTest::newRow("no such line") << "mWakefulness=Asleep\n" << OptionalSeconds();
        // Only the first mLastUserActivityTime line is read; its unparsable parenthesis gives no
        // figure, even though the second line has one.
        QTest::newRow("only the first line counts") << "mLastUserActivityTime=1 (x)\nmLastUserActivityTime=2 (5 ms)\n"
                                                    << OptionalSeconds();
        // Neither inf nor a hex figure is accepted as a count of milliseconds.
        QTest::newRow("not a plain number") << "mLastUserActivityTime=1 (inf ms)\n" << OptionalSeconds();
        QTest::newRow("hex is not a count") << "mLastUserActivityTime=1 (0x10 ms)\n" << OptionalSeconds();
        QTest::newRow("nothing after the parenthesis") << "mLastUserActivityTime=1 (   \n" << OptionalSeconds();
    }
    void idleSeconds()
    {
        QFETCH(QString, dump);
        QFETCH(OptionalSeconds, seconds);
        QCOMPARE(BarCycle::idleSeconds(dump), seconds);
    }

    void isAwake()
    {
        QVERIFY(BarCycle::isAwake(QStringLiteral("  mWakefulness=Awake\n")));
        QVERIFY(!BarCycle::isAwake(QStringLiteral("  mWakefulness=Asleep\n")));
        // Dozing counts as not awake, like Asleep.
        QVERIFY(!BarCycle::isAwake(QStringLiteral("  mWakefulness=Dozing\n")));
        // An empty dump has no wakefulness line and counts as not awake.
        QVERIFY(!BarCycle::isAwake(QString()));
    }

    void next()
    {
        // An empty cycle has no next app, whatever is in front.
        QCOMPARE(BarCycle::next(std::nullopt, {}), OptionalText());
        // A front app that is not in the cycle, or no front app at all, restarts at the first
        // entry.
        QCOMPARE(BarCycle::next(Other, {A, B}), OptionalText(A));
        QCOMPARE(BarCycle::next(std::nullopt, {A, B}), OptionalText(A));
        // After the last entry the cycle wraps to the first.
        QCOMPARE(BarCycle::next(B, {A, B}), OptionalText(A));
        // A is listed twice; the entry after its first occurrence, B, is chosen.
        QCOMPARE(BarCycle::next(A, {A, B, A}), OptionalText(B));
    }
};

QUILLMOR_TEST(BarCycleTest)
#include "BarCycleTest.moc"
