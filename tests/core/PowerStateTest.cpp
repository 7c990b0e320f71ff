/*
 * Tests PowerState, which turns lock, sleep and screen events from a PowerEvents source into an
 * idle flag and log lines. idleLines drives a scripted source by hand and checks the exact lines
 * logged. The bus tests start a private D-Bus holding a fake logind manager, session and screen
 * saver. They build a LogindPowerEvents on a client connection and emit real signals from the
 * service connection. Each bus test builds a Bus first and skips when the daemon is not running or
 * registration fails.
 */
#include "platform/LogindPowerEvents.h"
#include "core/PowerState.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

namespace {
// The two lines PowerState logs in these tests; every check compares the whole logged list against
// them exactly.
const QString kIdle = QStringLiteral("power: this computer is idle (asleep, screens off or locked)");
const QString kInUse = QStringLiteral("power: this computer is in use again");
// The fake manager answers every session lookup with this path, the fake session is registered
// here, and Lock, Unlock and PropertiesChanged signals are sent from it.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// Events the test drives by hand.
class ScriptedPowerEvents : public PowerEvents
{
    Q_OBJECT
public:
    // Only records the call; every event comes from the test emitting the PowerEvents signals
    // directly.
    void start() override { started = true; }
    bool started = false;
};
} // namespace

// A small logind: the manager names one session; the session has a LockedHint.
class FakeLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // When false, GetSession refuses the id "auto", so the client has to find its session another
    // way.
    bool knowsAuto = true;
public Q_SLOTS:
    QDBusObjectPath GetSession(const QString &id)
    {
        // With QDBusContext, once sendErrorReply is called the caller receives that error and the
        // path returned below is discarded.
        if (id == QLatin1String("auto") && !knowsAuto)
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No session 'auto' known"));
        return QDBusObjectPath(kSessionPath);
    }
    // Any PID maps to the same session, so the fallback lookup reaches the same LockedHint that
    // "auto" would.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

// Exports only LockedHint, read when the client asks; tests set locked before building the event
// source so the first read sees it.
class FakeLoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool lockedHint() const { return locked; }
    bool locked = false;
};

class PowerStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the events in order, the exact lines expected and idle() at the end. Screens
    // going off while already locked add no line. A second lock logs once and stays idle. A lock
    // known at start logs nothing until the unlock. Unlock and wake while already in use log
    // nothing.
    void idleLines_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("idle");
        QTest::newRow("lock and unlock") << QStringList{"lock", "unlock"} << QStringList{kIdle, kInUse} << false;
        QTest::newRow("screens sleep while locked")
            << QStringList{"lock", "screensOff", "unlock", "screensOn"} << QStringList{kIdle, kInUse} << false;
        QTest::newRow("sleep and wake") << QStringList{"sleep", "wake"} << QStringList{kIdle, kInUse} << false;
        QTest::newRow("repeated event") << QStringList{"lock", "lock"} << QStringList{kIdle} << true;
        QTest::newRow("locked at start, then unlock") << QStringList{"startLocked", "unlock"} << QStringList{kInUse} << false;
        QTest::newRow("unlock while awake") << QStringList{"unlock", "wake"} << QStringList{} << false;
    }
    // Each event name becomes one signal; any name not matched below falls through to
    // screensChanged, which is true only for "screensOff".
    void idleLines()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, lines);
        QFETCH(bool, idle);
        // The raw pointer is kept because ownership moves into PowerState, and the test still
        // needs it to emit signals.
        auto owned = std::make_unique<ScriptedPowerEvents>();
        ScriptedPowerEvents *source = owned.get();
        QStringList logged;
        // logged is declared before state, so it outlives the sink that appends to it.
        PowerState state(std::move(owned), [&logged](const QString &line) { logged.append(line); });
        QVERIFY(source->started);
        for (const QString &event : events) {
            // "startLocked" goes through lockedAtStart rather than lockChanged, which is why that
            // row expects no kIdle line.
            if (event == QLatin1String("startLocked"))
                Q_EMIT source->lockedAtStart(true);
            else if (event == QLatin1String("lock") || event == QLatin1String("unlock"))
                Q_EMIT source->lockChanged(event == QLatin1String("lock"));
            else if (event == QLatin1String("sleep") || event == QLatin1String("wake"))
                Q_EMIT source->sleepChanged(event == QLatin1String("sleep"));
            else
                Q_EMIT source->screensChanged(event == QLatin1String("screensOff"));
        }
        QCOMPARE(logged, lines);
        QCOMPARE(state.idle(), idle);
    }

    // The session is locked before the source exists, so PowerState learns the lock only from its
    // start-up read of LockedHint. QTRY waits because the answer arrives asynchronously, and no
    // line is expected because a lock found at start is silent.
    void startsLockedFromLogindWithoutALine()
    {
        Bus bus;
        if (!bus.up)
            QSKIP(qPrintable(bus.why));
        bus.session.locked = true;
        QStringList logged;
        PowerState state(bus.events(), [&logged](const QString &line) { logged.append(line); });
        QTRY_VERIFY(state.locked());
        QVERIFY(logged.isEmpty());
    }

    void followsLogindAndTheScreenSaver()
    {
        Bus bus;
        if (!bus.up)
            QSKIP(qPrintable(bus.why));
        auto events = bus.events();
        // Once the lock state at start is known, the session's signals are followed.
        QSignalSpy started(events.get(), &PowerEvents::lockedAtStart);
        // Counts every lockChanged, including those caused by property changes, for the check at
        // the end.
        QSignalSpy locks(events.get(), &PowerEvents::lockChanged);
        QStringList logged;
        PowerState state(std::move(events), [&logged](const QString &line) { logged.append(line); });
        // Once lockedAtStart has fired, the signals sent below arrive while the source already
        // follows the session.
        QTRY_COMPARE(started.size(), 1);

        // A Lock signal from the session path sets locked; screens and sleep come from other
        // paths.
        bus.emitSignal(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), {});
        QTRY_VERIFY(state.locked());
        // ActiveChanged(true) from the screen saver counts as screens asleep.
        bus.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                       QStringLiteral("ActiveChanged"), {true});
        QTRY_VERIFY(state.screensAsleep());
        bus.emitSignal(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), {});
        QTRY_VERIFY(!state.locked());
        bus.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                       QStringLiteral("ActiveChanged"), {false});
        QTRY_VERIFY(!state.screensAsleep());
        // Screens turning off while locked and back on after the unlock add no line, so the Lock
        // and Unlock pair logs only kIdle and kInUse.
        QCOMPARE(logged, (QStringList{kIdle, kInUse}));

        // PrepareForSleep(true) on the manager path marks the computer asleep, and
        // PrepareForSleep(false) wakes it.
        bus.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), {true});
        QTRY_VERIFY(state.asleep());
        bus.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), {false});
        QTRY_VERIFY(!state.asleep());

        // The screen locker's hint, and another session in front, both count as locked:
        // the lock ends only when both have ended.
        bus.propertiesChanged({{QStringLiteral("LockedHint"), true}});
        bus.propertiesChanged({{QStringLiteral("Active"), false}});
        bus.propertiesChanged({{QStringLiteral("LockedHint"), false}});
        bus.propertiesChanged({{QStringLiteral("Active"), true}});
        // Trace: entries 0 and 1 come from Lock and Unlock. LockedHint true adds entry 2 (true).
        // Active false while already locked adds nothing, and neither does LockedHint false, since
        // the session is still inactive. Active true adds entry 3 (false), for four in all.
        QTRY_COMPARE(locks.size(), 4);
        QCOMPARE(locks.at(2).first().toBool(), true);
        QCOMPARE(locks.at(3).first().toBool(), false);
    }

    // With "auto" refused, the only way to find the locked session is GetSessionByPID, so seeing
    // locked() become true shows that fallback was used.
    void asksBySessionOfThisProcessWhenAutoIsUnknown()
    {
        Bus bus;
        if (!bus.up)
            QSKIP(qPrintable(bus.why));
        bus.manager.knowsAuto = false;
        bus.session.locked = true;
        PowerState state(bus.events(), [](const QString &) {});
        QTRY_VERIFY(state.locked());
    }

    // One row has a running bus with no logind on it; the other has a connection that never
    // connected. Each expects its own sentence both in the unavailable signal and in a warning.
    void withoutLogindTheMacCountsAsAwake_data()
    {
        QTest::addColumn<bool>("busRuns");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("bus without logind") << true << QStringLiteral("logind does not answer");
        QTest::newRow("no bus at all") << false << QStringLiteral("there is no system bus");
    }
    void withoutLogindTheMacCountsAsAwake()
    {
        QFETCH(bool, busRuns);
        QFETCH(QString, sentence);
        PrivateBus bus;
        if (busRuns && !bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        // A QDBusConnection built from a name alone refers to no open connection, which stands for
        // a computer with no system bus.
        const QDBusConnection connection = busRuns ? bus.connect(QStringLiteral("power-under-test"))
                                                   : QDBusConnection(QStringLiteral("not-connected"));
        // The same connection is passed for both of the constructor's connection arguments.
        auto events = std::make_unique<LogindPowerEvents>(connection, connection);
        QSignalSpy missing(events.get(), &PowerEvents::unavailable);
        // QTest fails the test if this warning is not logged, so this also checks that the warning
        // appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(sentence));
        PowerState state(std::move(events), [](const QString &) {});
        // unavailable fires once, and its first argument carries the sentence.
        QTRY_COMPARE(missing.size(), 1);
        QVERIFY(missing.first().first().toString().contains(sentence));
        // With nothing known from logind, the state counts as not idle.
        QVERIFY(!state.idle());
    }

    // As on a build machine: no bus answers. The shared instance says so once, counts the
    // computer as awake and unlocked, and does not hang.
    void sharedInstanceWithoutAnyBus()
    {
        // Both addresses point at paths that do not exist, so every connection attempt fails. They
        // must be set before PowerState::shared() is first reached in this process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillmor-system-bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmor-session-bus");
        // The anchor requires the warning to begin with the sentence, "power: " prefix included.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^power: there is no system bus")));
        PowerState &state = PowerState::shared();
        // A second call returns the same object, not a new instance.
        QCOMPARE(&PowerState::shared(), &state);
        QVERIFY(!state.idle());
    }

private:
    // A private bus with the fake logind and screen saver on it.
    struct Bus {
        // When the daemon is not running, every other member stays unset and up stays false.
        PrivateBus daemon;
        // Starts as an unconnected connection and is replaced in the constructor only when the
        // daemon runs.
        QDBusConnection service{QString()};
        FakeLoginManager manager;
        FakeLoginSession session;
        // True only when both service names and both objects are registered; tests skip otherwise.
        bool up = false;
        // Carries the skip reason, taken from the daemon or from the failed registration.
        QString why;

        Bus()
        {
            if (!daemon.isRunning()) {
                why = daemon.why();
                return;
            }
            service = daemon.connect(QStringLiteral("fake-login1"));
            // The && chain stops at the first failed step, so lastError below describes that step.
            // The manager exports its slots for the lookups, and the session exports its
            // properties for LockedHint.
            up = service.registerService(QStringLiteral("org.freedesktop.login1"))
                && service.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
                && service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots)
                && service.registerObject(kSessionPath, &session, QDBusConnection::ExportAllProperties);
            if (!up)
                why = QStringLiteral("the fake logind could not register: ") + service.lastError().message();
        }
        std::unique_ptr<PowerEvents> events()
        {
            // A connection separate from the service one, so signals sent from the fake logind
            // reach the client as they would from another peer.
            const QDBusConnection client = daemon.connect(QStringLiteral("power-under-test"));
            return std::make_unique<LogindPowerEvents>(client, client);
        }
        void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args)
        {
            QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
            message.setArguments(args);
            // A signal made with createSignal has no destination, so the bus delivers it to every
            // connection that subscribed to it.
            service.send(message);
        }
        void propertiesChanged(const QVariantMap &changed)
        {
            // The standard PropertiesChanged arguments: the interface name, the map of changed
            // values, and an empty list of invalidated names.
            emitSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                       {QStringLiteral("org.freedesktop.login1.Session"), changed, QStringList()});
        }
    };
};

QUILLMOR_TEST(PowerStateTest)
#include "PowerStateTest.moc"
