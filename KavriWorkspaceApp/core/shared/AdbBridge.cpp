// The bridge's runs. A coroutine here reads the bridge's fields only before its first
// co_await: a caller may await an operation of a temporary bridge.
#include "core/shared/AdbBridge.h"

#include "core/AppLogging.h"
#include "core/shared/AdbOutput.h"
#include "platform/ToolRunner.h"
#include "server/NumericAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// The chain for one packet filter `tool`: loopback, interfaces other than Wi-Fi and open
// connections pass; then `extra`; then every other TCP packet is dropped. Hooked in once.
QString firewallScript(const QString &tool, const QString &extra)
{
    // Because -N fails quietly on an existing chain and -F then empties it, running the script
    // again rewrites the rules without duplicating them. The -C test makes -I hook the chain in
    // only when it is absent. `extra` sits just before the DROP rule, so an allow rule given there
    // is checked before the drop.
    return QStringLiteral("%1 -N quillmor_in 2>/dev/null; %1 -F quillmor_in; %1 -A quillmor_in -i lo -j RETURN; "
                          "%1 -A quillmor_in ! -i wlan0 -j RETURN; "
                          "%1 -A quillmor_in -m conntrack --ctstate ESTABLISHED,RELATED -j RETURN; "
                          "%2%1 -A quillmor_in -p tcp -j DROP; "
                          "%1 -C INPUT -j quillmor_in 2>/dev/null || %1 -I INPUT 1 -j quillmor_in; ")
        .arg(tool, extra);
}

void refuse(const char *operation, const QString &package)
{
    // The rejected text is cut to 80 characters so a long value cannot flood the log.
    qCWarning(lcAdb).noquote() << QStringLiteral("adb: %1 refused: not a package or component name: \"%2\"")
                                          .arg(QLatin1String(operation), package.left(80));
}

} // namespace

QStringList AdbBridge::standardLocations()
{
    return {QStringLiteral("/usr/bin/adb"), QStringLiteral("/usr/local/bin/adb"),
            QDir::homePath() + QStringLiteral("/Android/Sdk/platform-tools/adb")};
}

std::optional<QString> AdbBridge::find(const QStringList &candidates)
{
    // A non-empty list is used as given, with no fallback to the standard locations.
    for (const QString &candidate : candidates.isEmpty() ? standardLocations() : candidates) {
        // Both tests are needed: the file test skips a directory, and access() skips a file this
        // user may not execute.
        if (QFileInfo(candidate).isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

QString AdbBridge::missingToolText()
{
    return QStringLiteral("adb not found — apt install adb.");
}

bool AdbBridge::isPackageName(QStringView name)
{
    // The pattern is compiled once. The anchored match must cover the whole text and needs at
    // least one dot: "com.example" passes, but "example", "com..x", "1com.x" and "com.x;ls" fail.
    static const QRegularExpression grammar(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+")));
    return grammar.match(name).hasMatch();
}

QString AdbBridge::target() const
{
    // With an empty ip this gives ":5555"; it is used only where a bar is named.
    return ip + u':' + QString::number(port);
}

QCoro::Task<QString> AdbBridge::run(QStringList arguments, double timeoutSeconds, std::optional<QByteArray> input) const
{
    ToolRun request;
    request.program = path;
    request.arguments = std::move(arguments);
    request.timeoutSeconds = timeoutSeconds;
    request.input = std::move(input);
    // Errors are merged because callers look for a phrase in one text, whichever stream carried
    // it.
    request.mergeErrors = true;
    // The request is built from `path` before the first suspension, so a temporary bridge is not
    // read afterwards.
    auto running = ToolRunner::run(std::move(request));
    const ToolResult result = co_await std::move(running);
    co_return QString::fromUtf8(result.output);
}

QCoro::Task<QStringList> AdbBridge::usbSerials(QString adb)
{
    // A temporary bridge with no address: "devices" names no bar.
    auto listing = AdbBridge{adb, {}}.run({QStringLiteral("devices")}, connectSeconds);
    co_return AdbOutput::usbSerials(co_await std::move(listing));
}

QCoro::Task<QString> AdbBridge::tcpip(QString serial) const
{
    return run({QStringLiteral("-s"), serial, QStringLiteral("tcpip"), QString::number(port)}, tcpipSeconds);
}

QCoro::Task<bool> AdbBridge::connect() const
{
    auto running = run({QStringLiteral("connect"), target()}, connectSeconds);
    const QString output = co_await std::move(running);
    // Judged by the phrase alone: "already connected to ..." also contains it, so an open
    // connection counts as success.
    co_return output.contains(u"connected to");
}

QCoro::Task<QString> AdbBridge::state() const
{
    auto running = run({QStringLiteral("-s"), target(), QStringLiteral("get-state")}, connectSeconds);
    const QString output = co_await std::move(running);
    co_return output.trimmed();
}

QCoro::Task<QString> AdbBridge::shell(QString command) const
{
    return run({QStringLiteral("-s"), target(), QStringLiteral("shell"), command}, shellSeconds);
}

QCoro::Task<bool> AdbBridge::isPersistent() const
{
    // Two commands in one shell run; AdbOutput::isPersistent reads the port from the first line
    // and the enabled flag from the second.
    auto running = shell(QStringLiteral("getprop persist.adb.tcp.port; settings get global adb_enabled"));
    const QString output = co_await std::move(running);
    co_return AdbOutput::isPersistent(output);
}

QCoro::Task<std::optional<NamedVersion>> AdbBridge::packageVersion(QString package) const
{
    // The name is spliced unquoted into the shell line, so it is checked first.
    if (!isPackageName(package)) {
        refuse("package version", package);
        co_return std::nullopt;
    }
    auto running = shell(QStringLiteral("dumpsys package ") + package + QStringLiteral(" | grep -E 'versionCode=|versionName='"));
    const QString output = co_await std::move(running);
    co_return AdbOutput::packageVersion(output);
}

bool AdbBridge::isComponent(QStringView component)
{
    static const QRegularExpression grammar(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+/\\.?[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*")));
    return grammar.match(component).hasMatch();
}

QCoro::Task<std::optional<QString>> AdbBridge::currentHome() const
{
    auto running = shell(QStringLiteral("cmd package resolve-activity --brief -a android.intent.action.MAIN -c android.intent.category.HOME"));
    const QString output = co_await std::move(running);
    co_return AdbOutput::resolvedHome(output);
}

QCoro::Task<bool> AdbBridge::setHome(QString component) const
{
    if (!isComponent(component)) {
        refuse("set home", component);
        co_return false;
    }
    // The copy lives in the coroutine frame, so the second shell call, made after the first
    // suspension, still has `path` and `ip` even if *this is gone.
    const AdbBridge bridge = *this; // the second command runs after the first has suspended
    auto setting = bridge.shell(QStringLiteral("cmd package set-home-activity ") + component);
    const QString output = co_await std::move(setting);
    // Without "Success" the home screen is not opened.
    if (!output.contains(u"Success"))
        co_return false;
    auto opening = bridge.shell(QStringLiteral("am start -a android.intent.action.MAIN -c android.intent.category.HOME"));
    // The start command's output is ignored; true reports only that the bar took the home
    // activity.
    co_await std::move(opening);
    co_return true;
}

QCoro::Task<QString> AdbBridge::install(QString apkPath, double timeoutSeconds) const
{
    return run({QStringLiteral("-s"), target(), QStringLiteral("install"), QStringLiteral("-r"), apkPath}, timeoutSeconds);
}

QCoro::Task<QString> AdbBridge::uninstall(QString package) const
{
    if (!isPackageName(package)) {
        refuse("uninstall", package);
        co_return QString();
    }
    auto running = run({QStringLiteral("-s"), target(), QStringLiteral("uninstall"), package}, uninstallSeconds);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> AdbBridge::firewallAllowing() const
{
    // Because of "&&", the chain is listed only when INPUT is hooked to it, so an unhooked chain
    // prints nothing and gives none.
    auto running = shell(QStringLiteral("iptables -C INPUT -j quillmor_in 2>/dev/null && iptables -S quillmor_in"));
    const QString output = co_await std::move(running);
    co_return AdbOutput::firewallAllowing(output);
}

QCoro::Task<bool> AdbBridge::enableFirewall(QString allowing) const
{
    // The address goes into the shell script, so nothing else is let in.
    if (!NumericAddress::isIPv4(allowing))
        co_return false;
    const QString allowRule = QStringLiteral("iptables -A quillmor_in -s %1 -j RETURN; ").arg(allowing);
    // Only IPv4 gets the allow rule; under IPv6, every new TCP packet on wlan0 meets the drop.
    auto running = shell(firewallScript(QStringLiteral("iptables"), allowRule) + firewallScript(QStringLiteral("ip6tables"), {}));
    co_await std::move(running);
    // True means only that the script was sent; its output is not checked.
    co_return true;
}

QCoro::Task<> AdbBridge::removeFirewall() const
{
    // Each step discards its own error, and the closing "true" makes the line succeed even when no
    // chain exists. The chain is unhooked first because a chain still referenced by INPUT cannot
    // be deleted.
    auto running = shell(QStringLiteral("for t in iptables ip6tables; do $t -D INPUT -j quillmor_in 2>/dev/null; "
                                        "$t -F quillmor_in 2>/dev/null; $t -X quillmor_in 2>/dev/null; done; true"));
    co_await std::move(running);
}
