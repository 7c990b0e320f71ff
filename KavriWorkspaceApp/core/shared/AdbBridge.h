#pragma once

#include "core/shared/NamedVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;
class QProcess;

// The debug bridge to one bar: the adb tool on this computer and the bar's address. A plain
// value; every operation starts one child of the tool through ToolRunner and never throws.
// What the tool prints (standard output and error together) is the answer: callers judge
// it by its phrases, never by the exit status. An empty `ip` serves the commands that name
// no bar (the USB device list, the switch to the network).
struct AdbBridge {
    QString path;
    QString ip;

    // The bar's debug-bridge port.
    static constexpr int port = 5555;
    // Seconds each kind of run may take before the tool is stopped.
    static constexpr double connectSeconds = 8; // connect, get-state, the device list
    static constexpr double shellSeconds = 10;
    static constexpr double tcpipSeconds = 15;
    static constexpr double uninstallSeconds = 60;
    static constexpr double installAppSeconds = 120;     // companion apps, the home app
    static constexpr double installVendorSeconds = 600;  // the vendor's launcher and bridge

    // Where the tool is looked for, in order: never on the search path.
    static QStringList standardLocations();
    // The first of `candidates` (empty: standardLocations()) that is an executable file.
    // Looked up afresh at every call, so a tool installed meanwhile is found.
    static std::optional<QString> find(const QStringList &candidates = {});
    // The one sentence shown wherever no tool is found.
    static QString missingToolText();
    // An Android package name: dotted words of ASCII letters, digits and "_", each starting
    // with a letter. Only such names go into a command line for the bar's shell.
    static bool isPackageName(QStringView name);

    // The device as the tool names it: the address and the port.
    QString target() const;

    // The tool with `arguments`; `input` goes to its standard input. The output as text
    // (invalid UTF-8 replaced), the empty text when it could not be started.
    QCoro::Task<QString> run(QStringList arguments, double timeoutSeconds, std::optional<QByteArray> input = {}) const;

    // Serials of devices attached by USB and ready.
    static QCoro::Task<QStringList> usbSerials(QString adb);
    // Switches the device on USB with `serial` to the network on the bridge's port.
    QCoro::Task<QString> tcpip(QString serial) const;

    // Opens (or finds open) the tool's connection to the bar: "connected to" in the output.
    QCoro::Task<bool> connect() const;
    // "device", "unauthorized", ... trimmed.
    QCoro::Task<QString> state() const;
    // One command line for the bar's shell, which reads ";", "&&", pipes and loops.
    QCoro::Task<QString> shell(QString command) const;
    // Whether the network port survives the bar's reboots, with debugging on.
    QCoro::Task<bool> isPersistent() const;
    // The installed version of a package; none when not installed or not a package name.
    QCoro::Task<std::optional<NamedVersion>> packageVersion(QString package) const;
    // An activity component for the bar's shell: a package name, "/", and a class name that
    // is either dotted Java identifiers or such a name after a leading ".".
    static bool isComponent(QStringView component);
    // The component the bar resolves as its home screen, or none.
    QCoro::Task<std::optional<QString>> currentHome() const;
    // Makes `component` the bar's home activity and opens the home screen; true when the
    // bar took it. False, with nothing sent, for a text that is not a component.
    QCoro::Task<bool> setHome(QString component) const;
    // Installs or replaces an APK; "Success" in the output when it worked.
    QCoro::Task<QString> install(QString apkPath, double timeoutSeconds) const;
    // "Success" in the output when it worked; the empty text for a refused name.
    QCoro::Task<QString> uninstall(QString package) const;

    // The bar firewall: a chain "quillmor_in" hooked first into INPUT, in both packet filters.
    // The IPv4 address the hooked chain lets through, or none.
    QCoro::Task<std::optional<QString>> firewallAllowing() const;
    // (Re)writes the chain allowing `allowing` and hooks it in once. False, with nothing
    // sent, when `allowing` is not a dotted IPv4 address.
    QCoro::Task<bool> enableFirewall(QString allowing) const;
    // Unhooks, empties and deletes the chain in both filters.
    QCoro::Task<> removeFirewall() const;

    // Follows the bar's log for `tag` (information level and up) from its latest line on.
    // `onLine` gets each line, `onExit` the end of the tool, both on the main thread. The
    // process is a child of `owner`; its user ends it and deletes it once it has ended.
    // None when it cannot be started, and then neither callback comes. No time-out.
    QProcess *tailLog(const QString &tag, QObject *owner, std::function<void()> onExit,
                      std::function<void(const QString &line)> onLine) const;
    // The arguments of a tail, as tailLog starts it and endOrphanedTails knows it.
    static QStringList tailArguments(const QString &ip, const QString &tag);
    // Ends tails of `tag` by the tool at `adb` that an earlier run of this application left:
    // ours by user, exactly our arguments, and a parent that is not a running copy of this
    // program. Logs and returns how many were sent SIGTERM.
    static QCoro::Task<int> endOrphanedTails(QString adb, QString tag);
};
