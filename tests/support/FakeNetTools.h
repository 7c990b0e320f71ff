#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Stand-ins for ping, traceroute, iw and ss in a folder of their own, with a fake /proc and
// /sys beside them. Each tool is a small wrapper around the fake adb's engine
// (tests/support/fake-adb) with a state folder of its own: it journals its arguments and
// answers from rules matched against them (a glob), or hangs, or leaves a grandchild holding
// its output pipe. No test runs the real tools.
class FakeNetTools
{
public:
    FakeNetTools();
    // Ends the grandchildren the tools left behind.
    ~FakeNetTools();
    FakeNetTools(const FakeNetTools &) = delete;
    FakeNetTools &operator=(const FakeNetTools &) = delete;

    // "…/ping", "…/traceroute", "…/iw", "…/ss".
    QString path(const QString &tool) const;
    // The fake /proc and /sys roots.
    QString proc() const;
    QString sys() const;

    // Rules, matched in the order added against the arguments joined by spaces.
    void print(const QString &tool, const QString &glob, const QByteArray &output);
    void hang(const QString &tool, const QString &glob);
    void grandchild(const QString &tool, const QString &glob, const QByteArray &output);
    void clearRules(const QString &tool);
    // Each run prints the next of `outputs` (the last one from then on), whatever its
    // arguments; such runs are counted, not journalled.
    void sequence(const QString &tool, const QList<QByteArray> &outputs);
    int sequenceRuns(const QString &tool) const;

    // The argument lists of the tool's runs, in order.
    QList<QStringList> calls(const QString &tool) const;
    void clearCalls(const QString &tool);

    // Writes /proc/net/route (the header line is added).
    void route(const QByteArray &rows);
    // A default route through `gateway` on `iface` with `metric`, as the kernel writes it.
    static QByteArray defaultRoute(const QString &iface, const QString &gateway, int metric = 100);
    // A wireless interface in /sys: its flags (up or down) and one rfkill switch.
    void wireless(const QString &iface, bool up = true, bool softBlocked = false, bool hardBlocked = false);
    // A wired interface (no "wireless" folder).
    void wiredInterface(const QString &iface);
    // /proc/<pid>/comm and an "exe" link to `exe` (none when empty).
    void process(qint64 pid, const QString &comm, const QString &exe = QString());

private:
    QString state(const QString &tool) const;
    void rule(const QString &tool, const QString &glob, const QString &action);
    QString output(const QString &tool, const QByteArray &bytes);

    QTemporaryDir m_dir;
    int m_outputs = 0;
};
