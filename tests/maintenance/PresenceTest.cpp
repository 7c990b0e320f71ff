#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "foundation/Timing.h"
#include "maintenance/MaintenanceScene.h"
#include "support/AppModelTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString presenceRead = QStringLiteral("dumpsys power | grep -m1 mWakefulness=");
const QString presenceWakeKey = QStringLiteral("input keyevent KEYCODE_WAKEUP");
const QString presenceRaise = QStringLiteral("settings put system screen_off_timeout 2147483647");
const QByteArray presenceLine = "12-14 02:11:26.123  1234  1250 I QLinkRuvuzIvod++++++++++: onProximityTriggerSignalReport value=1";

QString presenceRestore(qint64 milliseconds)
{
    return QStringLiteral("settings put system screen_off_timeout ") + QString::number(milliseconds);
}

// Processes whose command line names `folder` (the fake adb's copies live there).
QStringList presenceProcessesIn(const QString &folder)
{
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll();
        if (text.contains(QFile::encodeName(folder)))
            found << pid + u' ' + QString::fromUtf8(text).replace(QChar(0), u' ');
    }
    return found;
}

// A bar whose log the presence reader follows through a FIFO this test writes to.
class PresenceRig
{
public:
    PresenceRig(qint64 minutes, bool awake)
    {
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        scene.adb.powerDump(awake);
        m_fifo = scene.adb.fifo(QStringLiteral("* logcat -T 1 -s *"));
        // Read and write: opening does not wait for the reader, and the reader sees the end
        // of the log only when this side closes.
        m_writer = ::open(QFile::encodeName(m_fifo).constData(), O_RDWR | O_CLOEXEC);
        settings = std::make_unique<AppSettings>(SettingsSecrets::fromStore(*scene.fixture.store), m_folder.path());
        settings->setPresenceWake(true);
        settings->setPresenceSleepMinutes(minutes);
    }
    ~PresenceRig() { closeLog(); }

    MaintenanceArea &area() { return scene.area(); }
    void start()
    {
        AppModelTestAccess::useSettings(scene.model(), settings.get());
        area().startPresence();
    }
    void proximity()
    {
        const QByteArray line = presenceLine + '\n';
        QVERIFY(::write(m_writer, line.constData(), size_t(line.size())) == line.size());
    }
    // Proximity lines a few milliseconds apart, so the visitor stays present however slowly
    // the machine runs, until `seen` holds (or five seconds pass).
    bool stayUntil(const std::function<bool()> &seen)
    {
        QElapsedTimer stay;
        stay.start();
        while (!seen()) {
            if (stay.elapsed() > 5000)
                return false;
            proximity();
            QTest::qWait(10);
        }
        return true;
    }
    void unrelatedLine()
    {
        const QByteArray line = "I QLinkRuvuzIvod++++++++++: onTemperatureReport value=21\n";
        QVERIFY(::write(m_writer, line.constData(), size_t(line.size())) == line.size());
    }
    // The bar's log ends: the reader sees its end and exits.
    void closeLog()
    {
        if (m_writer >= 0)
            ::close(std::exchange(m_writer, -1));
    }
    int count(const QString &call) const { return int(scene.calls().count(call)); }
    int tails() const { return int(scene.calls().filter(QStringLiteral("logcat -T 1 -s QLinkRuvuzIvod++++++++++:I")).size()); }

    MaintenanceScene scene;
    std::unique_ptr<AppSettings> settings;

private:
    QTemporaryDir m_folder;
    QString m_fifo;
    int m_writer = -1;
};
} // namespace

// Presence from the sense cube: the bar's screen stays on while someone is at the desk and
// gets its ordinary time-out back when nobody has been seen for the chosen minutes.
class PresenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnlyWhenWanted_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<MaintenanceScene::Tool>("tool");
        QTest::addColumn<QString>("status");
        QTest::newRow("off") << false << MaintenanceScene::Tool::fake << "Off.";
        QTest::newRow("no tool") << true << MaintenanceScene::Tool::missing << "adb not found — apt install adb.";
    }
    void startsOnlyWhenWanted()
    {
        QFETCH(bool, wanted);
        QFETCH(MaintenanceScene::Tool, tool);
        QFETCH(QString, status);
        MaintenanceScene scene(MaintenanceScene::Bar::selected, tool);
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        settings.setPresenceWake(wanted);
        scene.area().setPresenceStatus(QStringLiteral("Watching the RuvuzIvod for presence…"));
        AppModelTestAccess::useSettings(scene.model(), &settings);
        scene.area().startPresence();
        QCOMPARE(scene.area().presenceStatus(), status);
        QTest::qWait(100);
        QCOMPARE(scene.calls(), QStringList());
    }

    void waitsForABar()
    {
        ScopedTimeScale fast(0.01);
        MaintenanceScene scene(MaintenanceScene::Bar::none);
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        settings.setPresenceWake(true);
        AppModelTestAccess::useSettings(scene.model(), &settings);
        scene.area().startPresence();
        QTRY_COMPARE(scene.area().presenceStatus(), QStringLiteral("No bar selected."));
        QCOMPARE(scene.calls(), QStringList());
        scene.area().stop();
    }

    // One visit from arrival to the write-back, by the minutes chosen and the screen found.
    void visit_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<bool>("awake");
        QTest::addColumn<QString>("after"); // the status once the visitor is no longer present
        QTest::addColumn<qint64>("restored"); // the time-out written back then; 0: none yet
        QTest::newRow("0 minutes count as 1, screen off") << qint64(0) << false << "Nobody for over 1 min — screen may sleep." << qint64(60000);
        QTest::newRow("2 minutes: written back at the 2-minute mark") << qint64(2) << true << "Nobody for over 2 min — screen may sleep."
                                                                     << qint64(120000);
        QTest::newRow("10 minutes, screen on") << qint64(10) << true
                                               << "Nobody here — the screen switches off after 10 min without anyone." << qint64(0);
    }
    void visit()
    {
        QFETCH(qint64, minutes);
        QFETCH(bool, awake);
        QFETCH(QString, after);
        QFETCH(qint64, restored);
        std::optional<ScopedTimeScale> fast;
        fast.emplace(0.1); // the wait before anyone comes: 12 s
        PresenceRig rig(minutes, awake);
        MaintenanceArea &area = rig.area();
        rig.start();
        QTRY_COMPARE(area.presenceStatus(), QStringLiteral("Watching the RuvuzIvod for presence…"));
        QTRY_COMPARE(rig.count(presenceRead), 1);
        QCOMPARE(area.barScreenOn(), std::optional<bool>(awake));
        // The loop sleeps its 12 s; the visit itself runs faster: 90 s present in 450 ms,
        // passes at most 75 ms apart, a minute in 300 ms.
        fast.emplace(0.005);
        rig.unrelatedLine();

        // The first line ends the 120-second wait at once.
        QElapsedTimer arrival;
        arrival.start();
        rig.proximity();
        QTRY_COMPARE_WITH_TIMEOUT(area.presenceStatus(), QStringLiteral("Someone is here — screen stays on."), 6000);
        QVERIFY2(arrival.elapsed() < 6000, "the loop slept on"); // its wait: 12 s
        QCOMPARE(rig.count(presenceRaise), 1);
        QCOMPARE(area.presenceRaisedAt(), std::optional<QString>(QString::fromLatin1(MaintenanceScene::ip)));
        if (!awake)
            QCOMPARE(rig.scene.statusLine(), QStringLiteral("Someone is at the desk — bar screen on."));
        QCOMPARE(area.barScreenOn(), std::optional<bool>(true));

        // While present: the screen is read again every 15 s; a screen found off gets the wake
        // key every time, the time-out is written once.
        QVERIFY2(rig.stayUntil([&] { return rig.count(presenceRead) >= 3 && (awake || rig.count(presenceWakeKey) >= 2); }),
                 qPrintable(rig.scene.calls().join(u'\n')));
        QCOMPARE(rig.count(presenceRaise), 1);
        if (awake)
            QCOMPARE(rig.count(presenceWakeKey), 0);

        QTRY_COMPARE_WITH_TIMEOUT(area.presenceStatus(), after, 20000);
        if (restored) {
            QCOMPARE(rig.count(presenceRestore(restored)), 1);
            QCOMPARE(area.presenceRaisedAt(), std::nullopt);
            const QStringList calls = rig.scene.calls();
            QVERIFY(calls.indexOf(presenceRaise) < calls.indexOf(presenceRestore(restored)));
        } else {
            QCOMPARE(rig.scene.calls().filter(QStringLiteral("screen_off_timeout")), QStringList{presenceRaise});
        }
        QCOMPARE(rig.count(presenceRaise), 1);
        area.stop();
    }

    // The bar's log ends (the bar restarted): the loop wakes and follows it again.
    void followsTheLogAgain()
    {
        ScopedTimeScale fast(0.1); // the wait between passes: 12 s
        PresenceRig rig(10, true);
        rig.start();
        QTRY_COMPARE(rig.tails(), 1);
        QTRY_COMPARE(rig.area().presenceStatus(), QStringLiteral("Watching the RuvuzIvod for presence…"));
        QTest::qWait(100);
        rig.closeLog();
        QTRY_COMPARE(rig.tails(), 2); // a connect and a tail: on a busy machine seconds each
        QCOMPARE(rig.scene.calls().count(QStringLiteral("connect")), 2);
        QVERIFY(rig.area().presenceLog());
        rig.area().stop();
    }

    // An hour without anyone: a reading every 120 s at most, and nothing written.
    void anHourWithoutAnyone()
    {
        ScopedTimeScale fast(0.001); // an hour in 3.6 s; the tool's own time-outs stay as they are
        PresenceRig rig(10, true);
        rig.start();
        QTest::qWait(3'600);
        rig.area().stop();
        QVERIFY2(rig.count(presenceRead) <= 31, qPrintable(QString::number(rig.count(presenceRead))));
        QVERIFY(rig.count(presenceRead) >= 1);
        QCOMPARE(rig.scene.calls().filter(QStringLiteral("screen_off_timeout")), QStringList());
        QCOMPARE(rig.area().presenceStatus(), QStringLiteral("Watching the RuvuzIvod for presence…"));
    }

    // Quitting while the time-out is raised writes it back, and waits for the tool only so
    // long; once the model is gone none of the fake tool's processes is left.
    void quitWhileRaised_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("the bar answers") << false;
        QTest::newRow("the tool hangs") << true;
    }
    void quitWhileRaised()
    {
        QFETCH(bool, hangs);
        ScopedTimeScale fast(0.1);
        QString folder;
        {
            PresenceRig rig(5, true);
            folder = rig.scene.adb.folder();
            MaintenanceArea &area = rig.area();
            rig.start();
            QTRY_COMPARE(rig.tails(), 1);
            rig.proximity();
            QTRY_COMPARE_WITH_TIMEOUT(rig.count(presenceRaise), 1, 5000);
            QTRY_VERIFY(area.presenceRaisedAt().has_value());
            // The quit's 3 s for the tool: 1.2 s where it hangs (long enough for a busy machine
            // to start the tool, which notes the call); a tool that answers gets them all.
            std::optional<ScopedWorkScale> impatient;
            if (hangs) {
                rig.scene.adb.stubborn(QStringLiteral("* shell settings put system screen_off_timeout 300000")); // only SIGKILL ends it
                impatient.emplace(0.4);
            }
            QElapsedTimer quitting;
            quitting.start();
            area.writeBackBeforeQuit();
            QVERIFY2(quitting.elapsed() < Timing::workMsecs(3) + 1000, qPrintable(QString::number(quitting.elapsed())));
            QTRY_COMPARE(rig.count(presenceRestore(300000)), 1);
            QCOMPARE(area.presenceRaisedAt(), std::nullopt);
            // Nothing raised any more: a second quit sends nothing.
            area.writeBackBeforeQuit();
            QCOMPARE(rig.count(presenceRestore(300000)), 1);
        }
        QTRY_COMPARE(presenceProcessesIn(folder), QStringList());
    }

    // Once the services have their settings, presence follows its setting by itself,
    // whoever changes it: the Bar System page is never made here.
    void followsItsSettingWithoutThePage()
    {
        ScopedTimeScale fast(0.1);
        PresenceRig rig(5, true);
        MaintenanceArea &area = rig.area();
        rig.settings->setPresenceWake(false);
        rig.scene.model().setServiceSettings(rig.settings.get());
        rig.settings->setPresenceWake(false); // announced again, unchanged: nothing starts
        QCOMPARE(area.presenceStatus(), QStringLiteral("Off."));
        QCOMPARE(rig.scene.calls(), QStringList());

        rig.settings->setPresenceWake(true);
        QTRY_COMPARE(rig.tails(), 1);
        QTRY_COMPARE(area.presenceStatus(), QStringLiteral("Watching the RuvuzIvod for presence…"));
        rig.settings->setPresenceWake(true); // unchanged: the running reader stays
        QVERIFY(area.presenceLog());

        rig.settings->setPresenceWake(false);
        QCOMPARE(area.presenceLog(), nullptr);
        QTRY_COMPARE(rig.count(presenceRestore(300000)), 1);
        QCOMPARE(rig.tails(), 1);
        area.stop();
    }

    // A restart of the loop writes nothing to the bar on the way.
    void restartWritesNothing()
    {
        ScopedTimeScale fast(0.1);
        PresenceRig rig(5, true);
        rig.start();
        QTRY_COMPARE(rig.tails(), 1);
        rig.proximity();
        QTRY_COMPARE_WITH_TIMEOUT(rig.count(presenceRaise), 1, 5000);
        rig.settings->setPresenceWake(false);
        rig.start();
        QCOMPARE(rig.area().presenceStatus(), QStringLiteral("Off."));
        QCOMPARE(rig.area().presenceLog(), nullptr);
        QTest::qWait(200);
        QCOMPARE(rig.scene.calls().filter(QStringLiteral("screen_off_timeout")), QStringList{presenceRaise});
    }
};

QUILLMOR_TEST(PresenceTest)
#include "PresenceTest.moc"
