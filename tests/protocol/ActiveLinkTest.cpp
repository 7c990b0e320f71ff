/*
 * Checks that ActiveLink, run over a BarIoThread against a fake bar, reports its state through
 * stateChanged on the main thread. The first test follows the connecting, connected and stopped
 * sequence and shows that stop() changes the state right away while the socket closes afterwards.
 * The second keeps the main thread busy so the first link's reports pile up in the queue. It then
 * restarts toward a port where nobody listens and checks that none of the piled-up reports reach
 * the signal.
 */
#include "protocol/LinkFixture.h"

#include "protocol/ActiveLink.h"
#include "foundation/BarIoThread.h"
#include "support/FakeBarThread.h"
#include "protocol/Proto.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {
using State = DiveVezLink::State;
}

class ActiveLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsTheRunningLinkAndStopsAtOnce()
    {
        FakeBar bar;
        BarIoThread io;
        ActiveLink active(io);
        QSignalSpy changes(&active, &ActiveLink::stateChanged);
        active.start(FakeBar::host(), bar.token(), bar.identity().fingerprint, bar.port(), notingHandler(std::make_shared<PushLog>(), {}));
        QTRY_COMPARE(active.state(), State::connected());
        QCOMPARE(changes.size(), 2); // connecting, connected
        active.stop();
        QCOMPARE(active.state(), State::stopped()); // at once, without waiting for the link
        QVERIFY(!active.isRunning());
        // The state is already stopped here, but the fake bar sees the connection close only
        // later, so this waits for it.
        QTRY_VERIFY(!bar.lastConnection()->isOpen());
        // The pause lets any queued report arrive; the count must stay at three, with only the
        // stopped change added.
        QTest::qWait(50);
        QCOMPARE(changes.size(), 3);
    }

    // The old link's reports are still queued for the main thread when the new link
    // starts; none of them may show.
    void lateReportsOfAReplacedLinkAreDropped()
    {
        FakeBarThread bar;
        std::atomic<int> authenticated = 0;
        // The fake bar runs on its own thread so it can answer authentication while the main
        // thread sleeps; the atomic counter is how the main thread learns that the first link got
        // that far.
        bar.run([&authenticated](FakeBar &fake) {
            fake.on(Proto::actAuth, [&authenticated](FakeBarConnection &connection, const QJsonObject &frame) {
                connection.reply(frame);
                ++authenticated;
            });
        });
        BarIoThread io;
        ActiveLink active(io);
        QList<State> shown;
        connect(&active, &ActiveLink::stateChanged, this, [&shown](const State &state) { shown.append(state); });

        active.start(FakeBar::host(), QStringLiteral("fake-bar-token"), bar.identity().fingerprint, bar.port(),
                     notingHandler(std::make_shared<PushLog>(), {}));
        // The main thread stays busy while the first link connects and reports.
        for (int i = 0; i < 500 && authenticated == 0; ++i)
            QThread::msleep(10);
        QCOMPARE(authenticated.load(), 1);
        // The extra pause gives the first link time to queue its connected report behind the main
        // thread, which has not yet returned to its event loop.
        QThread::msleep(200);
        QCOMPARE(shown.size(), 0); // queued, not yet delivered

        // The new link targets closedPort(), so it can never reach connected; a connected entry in
        // shown could only come from the old link.
        active.start(FakeBar::host(), QStringLiteral("fake-bar-token"), bar.identity().fingerprint, closedPort(),
                     notingHandler(std::make_shared<PushLog>(), {}));
        QTRY_COMPARE(active.state().kind, State::Kind::reconnecting);
        QVERIFY(!shown.contains(State::connected()));
        // The first state delivered is the new link's connecting, so the old link's queued reports
        // were dropped and not merely delivered late.
        QCOMPARE(shown.first(), State::connecting());
        active.stop();
    }
};

QUILLMOR_TEST(ActiveLinkTest)
#include "ActiveLinkTest.moc"
