#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

// The refresh loop of a page: runs its work at once when started, then again `interval`
// seconds after each pass ends, while the page is shown. It never stacks: one timer, and a
// pass that ends after a stop or restart schedules nothing. A pass does its work only while
// the gate is open (the main window on screen and this computer not idle); a closed gate
// is looked at again after `closedRetrySeconds`.
class PageLoop : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<QCoro::Task<>()>;
    using Gate = std::function<bool()>;

    static constexpr double closedRetrySeconds = 5;

    PageLoop(double intervalSeconds, Work work, QObject *parent = nullptr);
    ~PageLoop() override;

    // Starts the loop with a pass at once; a running loop starts over.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // True while a pass's work runs.
    bool isWorking() const { return m_working; }

    // The one gate of every page loop: a main window on screen and not PowerState's idle.
    static bool gateOpen();
    // Replaces the gate while the returned object lives (tests); empty restores the real one.
    class GateOverride
    {
    public:
        explicit GateOverride(Gate gate);
        ~GateOverride();
        GateOverride(const GateOverride &) = delete;
        GateOverride &operator=(const GateOverride &) = delete;

    private:
        Gate m_previous;
    };

Q_SIGNALS:
    void workingChanged(bool working);

private:
    void pass();
    void schedule(double seconds);

    const double m_interval;
    const Work m_work;
    QTimer m_timer;
    bool m_running = false;
    bool m_working = false;
    bool m_passPending = false;
    quint64 m_generation = 0; // a pass of an older generation schedules nothing
};
