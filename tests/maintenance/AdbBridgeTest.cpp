#include "core/shared/AdbBridge.h"
#include "support/FakeAdb.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kIp = QStringLiteral("127.0.0.1");
const QString kTarget = QStringLiteral("127.0.0.1:5555");

const QString kFirewallOn = QStringLiteral(
    "iptables -N quillmor_in 2>/dev/null; iptables -F quillmor_in; iptables -A quillmor_in -i lo -j RETURN; "
    "iptables -A quillmor_in ! -i wlan0 -j RETURN; "
    "iptables -A quillmor_in -m conntrack --ctstate ESTABLISHED,RELATED -j RETURN; "
    "iptables -A quillmor_in -s 10.0.0.5 -j RETURN; iptables -A quillmor_in -p tcp -j DROP; "
    "iptables -C INPUT -j quillmor_in 2>/dev/null || iptables -I INPUT 1 -j quillmor_in; "
    "ip6tables -N quillmor_in 2>/dev/null; ip6tables -F quillmor_in; ip6tables -A quillmor_in -i lo -j RETURN; "
    "ip6tables -A quillmor_in ! -i wlan0 -j RETURN; "
    "ip6tables -A quillmor_in -m conntrack --ctstate ESTABLISHED,RELATED -j RETURN; "
    "ip6tables -A quillmor_in -p tcp -j DROP; "
    "ip6tables -C INPUT -j quillmor_in 2>/dev/null || ip6tables -I INPUT 1 -j quillmor_in; ");
const QString kFirewallOff = QStringLiteral(
    "for t in iptables ip6tables; do $t -D INPUT -j quillmor_in 2>/dev/null; $t -F quillmor_in 2>/dev/null; "
    "$t -X quillmor_in 2>/dev/null; done; true");

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Runs one operation by its name and gives its verdict as text.
QCoro::Task<QString> operate(AdbBridge adb, QString name)
{
    if (name == u"connect") {
        auto connecting = adb.connect();
        co_return text(co_await std::move(connecting));
    }
    if (name == u"state") {
        auto asking = adb.state();
        co_return co_await std::move(asking);
    }
    if (name == u"shell") {
        auto running = adb.shell(QStringLiteral("echo 'a b' | wc -c; ls"));
        co_return co_await std::move(running);
    }
    if (name == u"isPersistent") {
        auto asking = adb.isPersistent();
        co_return text(co_await std::move(asking));
    }
    if (name == u"packageVersion") {
        auto asking = adb.packageVersion(QStringLiteral("com.example.app"));
        const std::optional<NamedVersion> version = co_await std::move(asking);
        co_return version ? version->name + u'/' + QString::number(version->code) : QStringLiteral("none");
    }
    if (name == u"install") {
        auto installing = adb.install(QStringLiteral("/tmp/bar apps/page.apk"), 30);
        co_return co_await std::move(installing);
    }
    if (name == u"uninstall") {
        auto removing = adb.uninstall(QStringLiteral("com.example.app"));
        co_return co_await std::move(removing);
    }
    if (name == u"usbSerials") {
        auto listing = AdbBridge::usbSerials(adb.path);
        co_return (co_await std::move(listing)).join(u',');
    }
    if (name == u"tcpip") {
        const AdbBridge noBar{adb.path, {}};
        auto switching = noBar.tcpip(QStringLiteral("R58M123ABC"));
        co_return co_await std::move(switching);
    }
    if (name == u"firewallAllowing") {
        auto reading = adb.firewallAllowing();
        const std::optional<QString> allowing = co_await std::move(reading);
        co_return allowing.value_or(QStringLiteral("none"));
    }
    if (name == u"enableFirewall") {
        auto writing = adb.enableFirewall(QStringLiteral("10.0.0.5"));
        co_return text(co_await std::move(writing));
    }
    if (name == u"removeFirewall") {
        auto removing = adb.removeFirewall();
        co_await std::move(removing);
        co_return QStringLiteral("done");
    }
    co_return QStringLiteral("unknown operation");
}

} // namespace

class AdbBridgeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each operation: the arguments the tool gets, and its verdict on what the tool printed.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("verdict");
        const QString s = QStringLiteral("-s");
        const QString sh = QStringLiteral("shell");
        QTest::newRow("connect") << "connect" << QByteArray("connected to 127.0.0.1:5555\n") << QStringList{"connect", kTarget} << "true";
        QTest::newRow("connect, already") << "connect" << QByteArray("already connected to 127.0.0.1:5555\n")
                                          << QStringList{"connect", kTarget} << "true";
        QTest::newRow("connect refused") << "connect" << QByteArray("failed to connect to '127.0.0.1:5555': Connection refused\n")
                                         << QStringList{"connect", kTarget} << "false";
        QTest::newRow("connect, nothing") << "connect" << QByteArray() << QStringList{"connect", kTarget} << "false";
        QTest::newRow("state") << "state" << QByteArray("device\n") << QStringList{s, kTarget, "get-state"} << "device";
        QTest::newRow("state unauthorized") << "state" << QByteArray("error: device unauthorized.\n")
                                            << QStringList{s, kTarget, "get-state"} << "error: device unauthorized.";
        QTest::newRow("shell, one argument, untouched") << "shell" << QByteArray("4\r\nx y\n")
                                                        << QStringList{s, kTarget, sh, "echo 'a b' | wc -c; ls"} << "4\r\nx y\n";
        QTest::newRow("shell, invalid UTF-8 replaced") << "shell" << QByteArray("ok \xff\xfe\n")
                                                       << QStringList{s, kTarget, sh, "echo 'a b' | wc -c; ls"} << QStringView(u"ok \uFFFD\uFFFD\n").toString();
        QTest::newRow("isPersistent") << "isPersistent" << QByteArray("5555\r\n1\r\n")
                                      << QStringList{s, kTarget, sh, "getprop persist.adb.tcp.port; settings get global adb_enabled"}
                                      << "true";
        QTest::newRow("packageVersion") << "packageVersion" << QByteArray("versionCode=123 minSdk=24\nversionName=1.4.2\n")
                                        << QStringList{s, kTarget, sh, "dumpsys package com.example.app | grep -E 'versionCode=|versionName='"}
                                        << "1.4.2/123";
        QTest::newRow("install") << "install" << QByteArray("Performing Streamed Install\nSuccess\n")
                                 << QStringList{s, kTarget, "install", "-r", "/tmp/bar apps/page.apk"} << "Performing Streamed Install\nSuccess\n";
        QTest::newRow("uninstall") << "uninstall" << QByteArray("Success\n") << QStringList{s, kTarget, "uninstall", "com.example.app"}
                                   << "Success\n";
        QTest::newRow("usbSerials") << "usbSerials" << QByteArray("List of devices attached\nR58M\tdevice\n10.0.0.2:5555\tdevice\n")
                                    << QStringList{"devices"} << "R58M";
        QTest::newRow("tcpip") << "tcpip" << QByteArray("restarting in TCP mode port: 5555\n")
                               << QStringList{s, "R58M123ABC", "tcpip", "5555"} << "restarting in TCP mode port: 5555\n";
        QTest::newRow("firewallAllowing") << "firewallAllowing" << QByteArray("-N quillmor_in\n-A quillmor_in -s 10.0.0.5/32 -j RETURN\n")
                                          << QStringList{s, kTarget, sh, "iptables -C INPUT -j quillmor_in 2>/dev/null && iptables -S quillmor_in"}
                                          << "10.0.0.5";
        QTest::newRow("enableFirewall") << "enableFirewall" << QByteArray("ignored\n") << QStringList{s, kTarget, sh, kFirewallOn} << "true";
        QTest::newRow("removeFirewall") << "removeFirewall" << QByteArray("ignored\n") << QStringList{s, kTarget, sh, kFirewallOff} << "done";
    }
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, arguments);
        QFETCH(QString, verdict);
        FakeAdb adb;
        adb.print(QStringLiteral("*"), output);
        const auto outcome = TestTask::finish(operate(AdbBridge{adb.path(), kIp}, operation));
        QCOMPARE(*outcome.value, verdict);
        QCOMPARE(adb.argumentLists(), QList<QStringList>{arguments});
    }

    // Each operation's time-out, seen from a tool that never answers (Timing at 1/20).
    void timeouts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("seconds");
        QTest::newRow("connect") << "connect" << 8.0;
        QTest::newRow("state") << "state" << 8.0;
        QTest::newRow("devices") << "usbSerials" << 8.0;
        QTest::newRow("shell") << "shell" << 10.0;
        QTest::newRow("isPersistent") << "isPersistent" << 10.0;
        QTest::newRow("firewallAllowing") << "firewallAllowing" << 10.0;
        QTest::newRow("tcpip") << "tcpip" << 15.0;
        QTest::newRow("install, the caller's") << "install" << 30.0;
        QTest::newRow("uninstall") << "uninstall" << 60.0;
    }
    void timeouts()
    {
        QFETCH(QString, operation);
        QFETCH(double, seconds);
        // The tool hangs: each time-out runs out, a minute in 1.2 s, and none in less than half
        // a second, which a busy machine needs to start the fake tool that notes the SIGTERM.
        const double scale = std::max(0.02, 0.5 / seconds);
        ScopedWorkScale fast(scale);
        FakeAdb adb;
        adb.hang(QStringLiteral("*"));
        QElapsedTimer clock;
        clock.start();
        const auto outcome = TestTask::finish(operate(AdbBridge{adb.path(), kIp}, operation), 20'000);
        const double elapsedMs = double(clock.elapsed());
        QVERIFY(outcome.done);
        QTRY_COMPARE(adb.terminations(), 1);
        QVERIFY2(elapsedMs >= 0.9 * seconds * scale * 1000, qPrintable(QString::number(elapsedMs)));
        QVERIFY2(elapsedMs <= seconds * scale * 1000 + 1500, qPrintable(QString::number(elapsedMs)));
    }

    // Without a tool every operation ends at once with its verdict on the empty text.
    void missingToolGivesEmptyVerdicts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("connect") << "connect" << "false";
        QTest::newRow("state") << "state" << "";
        QTest::newRow("isPersistent") << "isPersistent" << "false";
        QTest::newRow("packageVersion") << "packageVersion" << "none";
        QTest::newRow("install") << "install" << "";
        QTest::newRow("uninstall") << "uninstall" << "";
        QTest::newRow("usbSerials") << "usbSerials" << "";
        QTest::newRow("firewallAllowing") << "firewallAllowing" << "none";
    }
    void missingToolGivesEmptyVerdicts()
    {
        QFETCH(QString, operation);
        QFETCH(QString, verdict);
        QTemporaryDir dir;
        const QString notRunnable = Fixture::write(dir.path(), QStringLiteral("adb"), "#!/bin/sh\necho connected to\n");
        for (const QString &tool : {notRunnable, dir.filePath(QStringLiteral("missing"))}) {
            QElapsedTimer clock;
            clock.start();
            const auto outcome = TestTask::finish(operate(AdbBridge{tool, kIp}, operation));
            QCOMPARE(*outcome.value, verdict);
            QVERIFY(clock.elapsed() < 3000);
        }
    }

    // Standard input reaches the tool; the command line stays as given.
    void runHandsInputOver()
    {
        FakeAdb adb;
        adb.print(QStringLiteral("*"), "done\n");
        const QByteArray input = "am broadcast -a x --es key s3cr3t; exit\n";
        const auto outcome = TestTask::finish(
            AdbBridge{adb.path(), kIp}.run({QStringLiteral("-s"), kTarget, QStringLiteral("shell")}, 10, input));
        QCOMPARE(*outcome.value, QStringLiteral("done\n"));
        const QList<FakeAdb::Call> calls = adb.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, (QStringList{"-s", kTarget, "shell"}));
        QCOMPARE(calls.first().input, input);
    }

    void isPackageName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two words") << "com.example" << true;
        QTest::newRow("companion home") << "nl.tavelmoor.quillmor.home" << true;
        QTest::newRow("underscores and digits") << "a_1.B_2.c3" << true;
        QTest::newRow("command after it") << "x; reboot" << false;
        QTest::newRow("substitution") << "$(id)" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("no dot") << "nodot" << false;
        QTest::newRow("digit first") << "1a.b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing line feed") << "com.example\n" << false;
        QTest::newRow("empty word") << "com..example" << false;
        QTest::newRow("dot first") << ".com.example" << false;
        QTest::newRow("dot last") << "com.example." << false;
        QTest::newRow("dash") << "com.ex-ample" << false;
        QTest::newRow("digit after a dot") << "com.1example" << false;
        QTest::newRow("not ASCII") << QStringView(u"com.ex\u00e4mple").toString() << false;
        QTest::newRow("component") << "com.example/.Main" << false;
    }
    void isPackageName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(AdbBridge::isPackageName(name), valid);
    }

    void componentGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("component");
        QTest::newRow("short class") << "nl.tavelmoor.quillmor.home/.HomeActivity" << true;
        QTest::newRow("dotted class") << "diz.iruzirer.izuder/.ui.activity.MainActivity" << true;
        QTest::newRow("full class") << "com.example.app/com.example.app.Main" << true;
        QTest::newRow("inner class") << "com.example.app/.Main$Inner" << true;
        QTest::newRow("no class") << "com.example.app/" << false;
        QTest::newRow("no slash") << "com.example.app" << false;
        QTest::newRow("one word package") << "home/.Main" << false;
        QTest::newRow("shell word") << "com.example.app/.Main;reboot" << false;
        QTest::newRow("space") << "com.example.app/.Main extra" << false;
        QTest::newRow("two slashes") << "com.example.app/.Main/x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void componentGrammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, component);
        QCOMPARE(AdbBridge::isComponent(text), component);
    }

    // A name that is not a package name starts no tool: the failure verdict and a warning.
    void refusedNamesStartNothing_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"x; reboot", "$(id)", "a b", "nodot", "1a.b", ""})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void refusedNamesStartNothing()
    {
        QFETCH(QString, name);
        FakeAdb adb;
        adb.print(QStringLiteral("*"), "Success\nversionCode=1\nversionName=1\n");
        const AdbBridge bridge{adb.path(), kIp};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^adb: package version refused")));
        QCOMPARE(*TestTask::finish(bridge.packageVersion(name)).value, std::optional<NamedVersion>());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^adb: uninstall refused")));
        QCOMPARE(*TestTask::finish(bridge.uninstall(name)).value, QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^adb: set home refused")));
        QCOMPARE(*TestTask::finish(bridge.setHome(name + QStringLiteral("/.Main"))).value, false);
        QVERIFY(adb.calls().isEmpty());
    }

    // Only a dotted IPv4 address reaches the firewall's command line.
    void firewallAddressIsStrict_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sent");
        QTest::newRow("IPv4") << "192.168.1.20" << true;
        QTest::newRow("three pieces") << "10.0.0" << false;
        QTest::newRow("dots in a row") << "1..2.3.4" << false;
        QTest::newRow("IPv6") << "fe80::1" << false;
        QTest::newRow("other digits") << QStringView(u"\u0661.2.3.4").toString() << false;
        QTest::newRow("a command") << "1.2.3.4; reboot" << false;
        QTest::newRow("a prefix") << "1.2.3.4/0" << false;
        QTest::newRow("empty") << "" << false;
    }
    void firewallAddressIsStrict()
    {
        QFETCH(QString, address);
        QFETCH(bool, sent);
        FakeAdb adb;
        const auto outcome = TestTask::finish(AdbBridge{adb.path(), kIp}.enableFirewall(address));
        QCOMPARE(*outcome.value, sent);
        QCOMPARE(adb.calls().size(), sent ? 1 : 0);
    }

    // The rule command against a packet filter: the chain as intended, hooked once however
    // often it runs; the removal leaves nothing.
    void firewallCommandsOnAPacketFilter()
    {
        FakeAdb adb;
        adb.packetFilter(QStringLiteral("*"));
        const AdbBridge bridge{adb.path(), kIp};
        QCOMPARE(*TestTask::finish(bridge.firewallAllowing()).value, std::optional<QString>());
        QVERIFY(*TestTask::finish(bridge.enableFirewall(QStringLiteral("10.0.0.5"))).value);
        QVERIFY(*TestTask::finish(bridge.enableFirewall(QStringLiteral("10.0.0.6"))).value);
        QCOMPARE(adb.filterRules(), (QStringList{
                                        "-A quillmor_in -i lo -j RETURN",
                                        "-A quillmor_in ! -i wlan0 -j RETURN",
                                        "-A quillmor_in -m conntrack --ctstate ESTABLISHED,RELATED -j RETURN",
                                        "-A quillmor_in -s 10.0.0.6/32 -j RETURN",
                                        "-A quillmor_in -p tcp -j DROP",
                                    }));
        QCOMPARE(adb.filterRules(true).size(), 4); // no address is let through on IPv6
        QCOMPARE(adb.filterHooks(), 1);
        QCOMPARE(adb.filterHooks(true), 1);
        QCOMPARE(*TestTask::finish(bridge.firewallAllowing()).value, std::optional<QString>(QStringLiteral("10.0.0.6")));
        TestTask::finish(bridge.removeFirewall());
        QCOMPARE(adb.filterHooks(), 0);
        QCOMPARE(adb.filterHooks(true), 0);
        QVERIFY(!QFile::exists(adb.folder() + QStringLiteral("/state/filter/v4/quillmor_in")));
        QCOMPARE(*TestTask::finish(bridge.firewallAllowing()).value, std::optional<QString>());
    }

    // The lookup: the given places in order, executable files only, never the search path.
    void findsTheTool()
    {
        FakeAdb adb;
        const QString first = adb.folder() + QStringLiteral("/usr/bin/adb");
        const QString second = adb.copyTo(QStringLiteral("usr/local/bin/adb"));
        const QString third = adb.copyTo(QStringLiteral("home/Android/Sdk/platform-tools/adb"));
        QCOMPARE(AdbBridge::find({first, second, third}), std::optional<QString>(second));
        adb.copyTo(QStringLiteral("usr/bin/adb"));
        QCOMPARE(AdbBridge::find({first, second, third}), std::optional<QString>(first));
        ::chmod(QFile::encodeName(first).constData(), 0644);
        ::chmod(QFile::encodeName(second).constData(), 0644);
        QCOMPARE(AdbBridge::find({first, second, third}), std::optional<QString>(third));
        QDir().mkpath(adb.folder() + QStringLiteral("/folder/adb"));
        QCOMPARE(AdbBridge::find({adb.folder() + QStringLiteral("/folder/adb"), third}), std::optional<QString>(third));

        // An adb on the search path is never taken.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(adb.folder()) + ':' + path);
        QCOMPARE(AdbBridge::find({first, second}), std::optional<QString>());
        qputenv("PATH", path);
    }

    void standardLocations()
    {
        QCOMPARE(AdbBridge::standardLocations(),
                 (QStringList{"/usr/bin/adb", "/usr/local/bin/adb", QDir::homePath() + "/Android/Sdk/platform-tools/adb"}));
        QCOMPARE(AdbBridge::missingToolText(), QStringLiteral("adb not found — apt install adb."));
    }

    // One real tail through a FIFO: its lines in order, an unfinished last line dropped, and
    // the end reported when the tool ends.
    void tailFollowsTheLog()
    {
        FakeAdb adb;
        const QString fifo = adb.fifo(QStringLiteral("* logcat *"));
        QObject owner;
        QStringList lines;
        int exits = 0;
        QPointer<QProcess> tail = AdbBridge{adb.path(), kIp}.tailLog(
            QStringLiteral("QLinkRuvuzIvod++++++++++"), &owner, [&exits] { ++exits; }, [&lines](const QString &line) { lines.append(line); });
        QVERIFY(tail);
        QCOMPARE(tail->parent(), &owner);
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        QVERIFY(writer >= 0);
        auto write = [writer](const QByteArray &bytes) { QCOMPARE(::write(writer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); };
        write("ab");
        write("c\nd\xff\n");
        QTRY_COMPARE(lines, (QStringList{"abc", QStringView(u"d\uFFFD").toString()}));
        write("e\r\n\nonProximityTriggerSignalReport\nunfinished");
        QTRY_COMPARE(lines.size(), 5);
        ::close(writer);
        QTRY_COMPARE(exits, 1);
        QCOMPARE(lines, (QStringList{"abc", QStringView(u"d\uFFFD").toString(), "e\r", "", "onProximityTriggerSignalReport"}));
        QCOMPARE(adb.argumentLists(),
                 (QList<QStringList>{{"-s", kTarget, "logcat", "-T", "1", "-s", "QLinkRuvuzIvod++++++++++:I"}}));
    }

    void tailWithoutToolGivesNothing()
    {
        QObject owner;
        bool called = false;
        QProcess *tail = AdbBridge{QStringLiteral("/nonexistent/adb"), kIp}.tailLog(
            QStringLiteral("Tag"), &owner, [&called] { called = true; }, [&called](const QString &) { called = true; });
        QCOMPARE(tail, nullptr);
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QVERIFY(owner.children().isEmpty());
    }
};

QUILLMOR_TEST(AdbBridgeTest)
#include "AdbBridgeTest.moc"
