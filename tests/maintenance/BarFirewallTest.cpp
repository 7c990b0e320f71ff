#include "core/shared/AdbBridge.h"
#include "foundation/Timing.h"
#include "maintenance/MaintenanceScene.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kBarFirewallRead = QStringLiteral("iptables -C INPUT -j quillmor_in 2>/dev/null && iptables -S quillmor_in");
const QString kRefused = QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge.");
const QString kNotAccepted = QStringLiteral("The bar did not accept the firewall rules.");

bool isRuleCommand(const QString &call)
{
    return call.startsWith(u"iptables -N quillmor_in");
}
bool isRemoval(const QString &call)
{
    return call.startsWith(u"for t in iptables ip6tables");
}

// Puts a chain allowing `address` on the fake bar, as an earlier run would have.
void chainAllowing(FakeAdb &adb, const QString &address)
{
    const auto done = TestTask::finish(AdbBridge{adb.path(), QString::fromLatin1(MaintenanceScene::ip)}.enableFirewall(address));
    QVERIFY(done.value && *done.value);
    adb.clearCalls();
}

} // namespace

// The firewall on the bar: what an application sends, reads back and publishes.
class BarFirewallTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fast.emplace(0.1); } // the bar's TLS handshake keeps a second for a busy machine
    void cleanup() { m_fast.reset(); }

    // One application by the wish and what the bar has, with the link down (no loop turns).
    void appliesTheWish_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("chain"); // the address an earlier chain allows; empty: none
        QTest::addColumn<QString>("local");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<BarFirewallState>("state");
        QTest::addColumn<QStringList>("logged");
        const QStringList twoReads{"connect", kBarFirewallRead, kBarFirewallRead};
        QTest::newRow("on, already allowing this computer")
            << true << "10.0.0.5" << "10.0.0.5" << twoReads << BarFirewallState::on("10.0.0.5") << QStringList{};
        QTest::newRow("on, bar restarted and lost the chain")
            << true << "" << "10.0.0.5" << QStringList{"connect", kBarFirewallRead, "rules", kBarFirewallRead} << BarFirewallState::on("10.0.0.5")
            << QStringList{"hardening: bar firewall on, allowing 10.0.0.5"};
        QTest::newRow("on, this computer's address changed")
            << true << "10.0.0.5" << "10.0.0.9" << QStringList{"connect", kBarFirewallRead, "rules", kBarFirewallRead} << BarFirewallState::on("10.0.0.9")
            << QStringList{"hardening: bar firewall on, allowing 10.0.0.9"};
        QTest::newRow("off, no chain") << false << "" << "10.0.0.5" << twoReads << BarFirewallState::off() << QStringList{};
        QTest::newRow("off, a chain left over")
            << false << "10.0.0.5" << "10.0.0.5" << QStringList{"connect", kBarFirewallRead, "removal", kBarFirewallRead} << BarFirewallState::off()
            << QStringList{"hardening: bar firewall off"};
        QTest::newRow("on, address unknown") << true << "" << ""
                                             << QStringList{"connect"}
                                             << BarFirewallState::failed(QStringLiteral("This computer's address on the bar's network is not known."))
                                             << QStringList{};
        // Mend: an address that is not dotted IPv4 sends nothing, and says so.
        QTest::newRow("on, not an IPv4 address") << true << "" << "1..2.3.4" << QStringList{"connect", kBarFirewallRead, kBarFirewallRead}
                                                 << BarFirewallState::failed(kNotAccepted)
                                                 << QStringList{"hardening: not an IPv4 address, nothing sent"};
    }
    void appliesTheWish()
    {
        QFETCH(bool, wanted);
        QFETCH(QString, chain);
        QFETCH(QString, local);
        QFETCH(QStringList, calls);
        QFETCH(BarFirewallState, state);
        QFETCH(QStringList, logged);
        MaintenanceScene scene;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        if (!chain.isEmpty())
            chainAllowing(scene.adb, chain);
        scene.setLocalAddress(local.isEmpty() ? std::nullopt : std::optional<QString>(local));
        MaintenanceArea &area = scene.area();
        WireLogCapture log;
        area.setBarFirewall(wanted);
        QCOMPARE(area.barFirewallWanted(), wanted);
        QTRY_COMPARE(area.barFirewall(), state);
        QStringList seen = scene.calls();
        for (QString &call : seen) {
            if (isRuleCommand(call))
                call = QStringLiteral("rules");
            else if (isRemoval(call))
                call = QStringLiteral("removal");
        }
        QCOMPARE(seen, calls);
        QCOMPARE(log.lines(QStringLiteral("--")).filter(QStringLiteral("hardening:")), logged);
        QCOMPARE(scene.adb.filterHooks(), state.kind == BarFirewallState::Kind::on ? 1 : 0);
    }

    // A chain the bar would not take: hooked in, without the rule for this computer.
    void chainWithoutAnAllowedAddress_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<BarFirewallState>("state");
        QTest::newRow("wanted") << true << BarFirewallState::failed(kNotAccepted);
        QTest::newRow("not wanted") << false << BarFirewallState::off();
    }
    void chainWithoutAnAllowedAddress()
    {
        QFETCH(bool, wanted);
        QFETCH(BarFirewallState, state);
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("* shell ") + kBarFirewallRead, "-N quillmor_in\n-A quillmor_in -p tcp -j DROP\n");
        scene.adb.print(QStringLiteral("* shell iptables -N *"), "");
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(wanted);
        QTRY_COMPARE(area.barFirewall(), state);
        QTRY_COMPARE(scene.calls().count(kBarFirewallRead), 2);
    }

    void withoutToolBarOrBridge_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("bridge");
        QTest::addColumn<BarFirewallState>("state");
        QTest::newRow("no tool") << false << true << true << BarFirewallState::unknown();
        QTest::newRow("no bar") << true << false << true << BarFirewallState::unknown();
        QTest::newRow("bridge refused") << true << true << false << BarFirewallState::failed(kRefused);
    }
    void withoutToolBarOrBridge()
    {
        QFETCH(bool, tool);
        QFETCH(bool, bar);
        QFETCH(bool, bridge);
        QFETCH(BarFirewallState, state);
        MaintenanceScene scene(bar ? MaintenanceScene::Bar::selected : MaintenanceScene::Bar::none,
                               tool ? MaintenanceScene::Tool::fake : MaintenanceScene::Tool::missing);
        if (!bridge)
            scene.adb.print(QStringLiteral("connect *"), "failed to connect to '127.0.0.1:5555': Connection refused\n");
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        QTRY_COMPARE(area.barFirewall(), state);
        QCOMPARE(scene.calls(), bridge ? QStringList{} : QStringList{"connect"});
    }

    // Mend: once the chain admits only an old address of this computer, the bridge is shut
    // out; the state says so instead of blaming the settings.
    void shutOutByAnOldAddress()
    {
        MaintenanceScene scene;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        QTRY_COMPARE(area.barFirewall(), BarFirewallState::on(QStringLiteral("10.0.0.5")));

        scene.adb.clearRules();
        scene.adb.print(QStringLiteral("connect *"), "failed to connect to '127.0.0.1:5555': Connection timed out\n");
        TestTask::finish(area.applyBarFirewall());
        QCOMPARE(area.barFirewall(), BarFirewallState::failed(kRefused)); // the same address: the bar refuses

        scene.setLocalAddress(QStringLiteral("10.0.0.9"));
        TestTask::finish(area.applyBarFirewall());
        QCOMPARE(area.barFirewall(),
                 BarFirewallState::failed(QStringLiteral("The bar's firewall still admits only 10.0.0.5 and this computer is now 10.0.0.9. "
                                                         "Restart the bar to clear it; Quillmor then sets it up again.")));
    }

    // Applications run one at a time: two asked for during a run get one fresh run after it,
    // and never do two rule commands reach the bar at once.
    void applicationsAreSerialised()
    {
        MaintenanceScene scene;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        scene.adb.setFilterWriteDelay(0.2);
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        const auto second = TestTask::start(area.applyBarFirewall());
        const auto third = TestTask::start(area.applyBarFirewall());
        QTRY_VERIFY(second->done && third->done);
        QCOMPARE(area.barFirewall(), BarFirewallState::on(QStringLiteral("10.0.0.5")));
        QStringList seen = scene.calls();
        QCOMPARE(seen.count(QStringLiteral("connect")), 2);
        QCOMPARE(std::count_if(seen.cbegin(), seen.cend(), isRuleCommand), 1);
        QCOMPARE(scene.adb.filterOverlaps(), QStringList{});
        QCOMPARE(scene.adb.filterHooks(), 1);
    }

    // The loop does nothing while the link is down (here it never comes up).
    void noLoopWorkWhileTheLinkIsDown()
    {
        MaintenanceScene scene;
        scene.fixture.overrides.maintenance.firewallReapplySeconds = 5;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        QTRY_COMPARE(area.barFirewall(), BarFirewallState::on(QStringLiteral("10.0.0.5")));
        const qsizetype calls = scene.calls().size();
        QTest::qWait(Timing::msecs(2.5 * 5));
        QCOMPARE(scene.calls().size(), calls);
        area.setBarFirewall(false);
        QTRY_COMPARE(area.barFirewall(), BarFirewallState::off());
        QCOMPARE(scene.adb.filterHooks(), 0);
    }

    // With the link up the rules are applied after it connects and then at every turn; a
    // dropped connection brings the watch, and with it the rules, again.
    void loopAppliesWhileTheLinkIsUp()
    {
        MaintenanceScene scene(MaintenanceScene::Bar::selected, MaintenanceScene::Tool::fake, MaintenanceScene::Link::fakeBar);
        scene.fixture.overrides.maintenance.firewallReapplySeconds = 10;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        QTRY_VERIFY_WITH_TIMEOUT(scene.model().link() == DiveVezLink::State::connected(), 10'000);
        const QString bootId = QStringLiteral("cat /proc/sys/kernel/random/boot_id");
        QTRY_VERIFY(scene.calls().count(bootId) >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(scene.calls().count(kBarFirewallRead) >= 8, 20'000); // two more than the start and the watch
        QCOMPARE(area.barFirewall(), BarFirewallState::on(QStringLiteral("10.0.0.5")));
        QCOMPARE(scene.adb.filterHooks(), 1);
        QCOMPARE(scene.adb.filterOverlaps(), QStringList{});

        // (A busy machine may have dropped the link already: count from here.)
        const qsizetype watches = scene.calls().count(bootId);
        scene.bar->closeConnections();
        QTRY_VERIFY_WITH_TIMEOUT(scene.calls().count(bootId) > watches, 20'000);
    }

    // Another bar selected: the rules go to its address, and what the last bar allowed is
    // not taken for this one.
    void anotherBarSelected()
    {
        MaintenanceScene scene;
        scene.fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Hall bar"), QStringLiteral("127.0.0.2"), std::nullopt,
                                   QStringLiteral("token"));
        scene.adb.print(QStringLiteral("connect 127.0.0.2:5555"), "failed to connect to '127.0.0.2:5555'\n");
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.setBarFirewall(true);
        QTRY_COMPARE(area.barFirewall(), BarFirewallState::on(QStringLiteral("10.0.0.5")));
        scene.adb.clearCalls();

        scene.model().selectBar(QStringLiteral("BAR00002"));
        scene.setLocalAddress(QStringLiteral("10.0.0.9"));
        TestTask::finish(area.applyBarFirewall());
        QCOMPARE(scene.adb.argumentLists(), (QList<QStringList>{{"connect", "127.0.0.2:5555"}}));
        QCOMPARE(area.barFirewall(), BarFirewallState::failed(kRefused));
    }

private:
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(BarFirewallTest)
#include "BarFirewallTest.moc"
