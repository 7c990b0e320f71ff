#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A copy of the fake adb (tests/support/fake-adb) in a folder of its own, with its own state;
// while the object lives FAKE_ADB_STATE points at that state, so every run of the copy
// journals there and answers from the rules added here. No test runs the real adb.
class FakeAdb
{
public:
    struct Call {
        QStringList arguments;
        QByteArray input;
    };

    FakeAdb();
    // A copy kept in `folder` (made when missing), which outlives the object: for a
    // program that hands the copy to others, such as the demo bar.
    explicit FakeAdb(const QString &folder);
    ~FakeAdb();
    FakeAdb(const FakeAdb &) = delete;
    FakeAdb &operator=(const FakeAdb &) = delete;

    // The copy to run ("…/adb").
    QString path() const;
    QString folder() const { return m_folder; }
    // The state folder every run of the copy needs in FAKE_ADB_STATE.
    QString state() const;
    // Another executable copy at `relative` below the folder (for the lookup order).
    QString copyTo(const QString &relative) const;

    // Rules, matched in the order added against the arguments joined by spaces (a glob).
    void print(const QString &glob, const QByteArray &output);
    void error(const QString &glob, const QByteArray &output);
    void after(const QString &glob, double seconds, const QByteArray &output);
    void hang(const QString &glob);
    void stubborn(const QString &glob);
    // Prints `output` and leaves a grandchild holding the pipe; its pid in grandchildPid().
    void grandchild(const QString &glob, const QByteArray &output);
    // A tail that copies a FIFO until its writer closes; returns the FIFO's path.
    QString fifo(const QString &glob);
    // The next of `lines` at each call, the last one from then on.
    void sequence(const QString &glob, const QList<QByteArray> &lines);
    // Shell commands run against a packet filter kept in the state folder.
    void packetFilter(const QString &glob);
    // Each write to the packet filter holds it this long (to make overlaps visible).
    void setFilterWriteDelay(double seconds);

    // Forgets every rule (the journal and the packet filter stay).
    void clearRules();

    // A bar at `ip` that answers connect, get-state and the packet filter as a bar would.
    void healthyBar(const QString &ip);

    // The bar's shell, as the home app, app cycling and the repairs read it (rules on any
    // bar address).
    // resolve-activity for the home intent: a "priority" line, then `component` (none:
    // the priority line alone).
    void resolvesHome(const std::optional<QString> &component);
    // set-home-activity answers "Success", or an error naming the component.
    void setsHome(bool success);
    // The power dump: awake or asleep, and the last touch `idleMs` ago (none: no such line).
    void powerDump(bool awake, std::optional<qint64> idleMs = std::nullopt);
    // The activity dump with `package` resumed in front (none: nothing resumed).
    void frontApp(const std::optional<QString> &package);
    // The module-bus check: the bar's clock line, then the newest frame line (either may be
    // empty to leave it out).
    void busLog(const QByteArray &clockLine, const QByteArray &frameLine);

    QList<Call> calls() const;
    // The calls' arguments only, in order.
    QList<QStringList> argumentLists() const;
    void clearCalls();
    // Packet filter state: the chain's rules as -S lists them, and INPUT hooks.
    QStringList filterRules(bool ipv6 = false) const;
    int filterHooks(bool ipv6 = false) const;
    // Firewall writes that started while another was running.
    QStringList filterOverlaps() const;
    // How often a rule saw SIGTERM (stubborn rules ignore it and count elsewhere).
    int terminations() const;
    std::optional<qint64> grandchildPid() const;

    static QString scriptPath();
    // A program that runs until it is ended, whatever its arguments; "--middle" makes it
    // start a long-running child through ToolRunner.
    static QString childProgram();

private:
    void rule(const QString &glob, const QString &action);
    QString output(const QByteArray &bytes);

    std::optional<QTemporaryDir> m_dir; // none in a folder of the caller's
    QString m_folder;
    QByteArray m_previousState;
    bool m_hadState = false;
    int m_outputs = 0;
};
