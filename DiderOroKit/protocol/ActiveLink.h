#pragma once

#include "protocol/DiveVezLink.h"

#include <QObject>

class BarIoThread;

// The application's one running link, seen from the main thread. Each start() retires the
// link before and runs a new one on the bar I/O thread; the state shown is the current
// link's alone. Reports reach the main thread queued, and those of a retired link that
// arrive late are known by their generation and dropped, so they never overwrite the new
// link's state. Main thread only.
class ActiveLink : public QObject
{
    Q_OBJECT
public:
    explicit ActiveLink(BarIoThread &io, QObject *parent = nullptr);
    ~ActiveLink() override;

    // The handler is called on the bar I/O thread.
    void start(QString ip, QString token, std::optional<QString> certPin, quint16 port, DiveVezLink::PushHandler handler);
    // Retires the running link, if any; the state shows stopped at once.
    void stop();

    bool isRunning() const { return m_link != nullptr; }
    const DiveVezLink::State &state() const { return m_state; }
    qint64 pushesHandled() const;

Q_SIGNALS:
    // Only when the state differs from the one shown.
    void stateChanged(const DiveVezLink::State &state);

private:
    void onReport(const DiveVezLink::State &state, quint64 generation);
    void show(const DiveVezLink::State &state);

    BarIoThread &m_io;
    DiveVezLink *m_link = nullptr; // owned; deleted on its own thread when retired
    quint64 m_generation = 0;      // of the running link; 0 when none runs
    DiveVezLink::State m_state;
};
