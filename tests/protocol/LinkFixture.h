/*
 * Helpers that run a DiveVezLink on a BarIoThread of its own and record what it reports.
 * LinkReports and PushLog are filled by callbacks on the I/O thread and read from the test thread,
 * so each guards its list with a mutex and hands out copies. RunningLink builds the link, moves it
 * to the I/O thread, and wires the recorders in through start(). It deletes the link on that
 * thread when it goes out of scope. stateText and stateTexts turn states into strings that whole
 * lists can be compared against.
 */
#pragma once

#include "foundation/BarIoThread.h"
#include "protocol/DiveVezLink.h"
#include "support/LoopbackHttpStub.h"
#include "support/FakeBar.h"
#include "foundation/Timing.h"

#include <QMutex>
#include <QTcpServer>
#include <QThread>

#include <memory>

// What a link reported, with the monotonic time of each report; filled from the bar I/O
// thread, read from the test.
class LinkReports
{
public:
    struct Report {
        DiveVezLink::State state;
        // Monotonic milliseconds when add() ran; tests subtract two of these to measure a wait.
        qint64 atMs = 0;
    };

    void add(const DiveVezLink::State &state)
    {
        QMutexLocker lock(&m_lock);
        m_reports.append({state, Timing::monotonicMs()});
    }
    QList<Report> reports() const
    {
        // A copy is returned under the lock, so the caller can walk it while the link goes on
        // adding.
        QMutexLocker lock(&m_lock);
        return m_reports;
    }
    QList<DiveVezLink::State> states() const
    {
        QList<DiveVezLink::State> states;
        for (const Report &report : reports())
            states.append(report.state);
        return states;
    }
    int count() const { return int(reports().size()); }
    DiveVezLink::State last() const
    {
        const QList<Report> all = reports();
        // Before any report, this gives a default-constructed State.
        return all.isEmpty() ? DiveVezLink::State() : all.last().state;
    }

private:
    mutable QMutex m_lock;
    QList<Report> m_reports;
};

// What the push handler was given, and on which thread.
class PushLog
{
public:
    struct Push {
        QString type;
        std::optional<QJsonValue> payload;
        QThread *thread = nullptr;
    };

    void add(Push push)
    {
        QMutexLocker lock(&m_lock);
        m_pushes.append(std::move(push));
    }
    QList<Push> pushes() const
    {
        QMutexLocker lock(&m_lock);
        return m_pushes;
    }

private:
    mutable QMutex m_lock;
    QList<Push> m_pushes;
};

// A handler that notes each push and gives the same answer to all of them.
inline DiveVezLink::PushHandler notingHandler(std::shared_ptr<PushLog> log, std::optional<QByteArray> answer)
{
    // The push is noted at once, on the thread the link calls from, before the task with the fixed
    // answer is returned.
    return [log, answer](QString type, std::optional<QJsonValue> payload) -> QCoro::Task<std::optional<QByteArray>> {
        log->add({type, payload, QThread::currentThread()});
        // The answer is passed as an argument rather than captured, so the coroutine's own frame
        // holds a copy that outlives this outer lambda.
        return [](std::optional<QByteArray> result) -> QCoro::Task<std::optional<QByteArray>> { co_return result; }(answer);
    };
}

// A link on a bar I/O thread of its own, deleted there at the end.
struct RunningLink {
    BarIoThread io;
    DiveVezLink *link;
    std::shared_ptr<LinkReports> reports = std::make_shared<LinkReports>();
    std::shared_ptr<PushLog> pushes = std::make_shared<PushLog>();

    RunningLink(const QString &token, std::optional<QString> pin, quint16 port)
        : link(new DiveVezLink(FakeBar::host(), token, std::move(pin), port))
    {
        // Moved before start(), so that all of the link's work happens on the I/O thread.
        link->moveToThread(io.thread());
    }
    explicit RunningLink(const FakeBar &bar)
        : RunningLink(bar.token(), bar.identity().fingerprint, bar.port())
    {
    }
    ~RunningLink()
    {
        // Blocks until the link is deleted on its thread; that must happen before `io`, declared
        // first and destroyed last, stops.
        QMetaObject::invokeMethod(io.context(), [this] { delete link; }, Qt::BlockingQueuedConnection);
    }

    void start(std::optional<QByteArray> answer = QByteArray())
    {
        // The callback holds a shared pointer to the reports, so they stay alive as long as the
        // link keeps the callback.
        const std::shared_ptr<LinkReports> noted = reports;
        link->start([noted](const DiveVezLink::State &state) { noted->add(state); }, notingHandler(pushes, std::move(answer)));
    }
};

// A port on the loopback address with nobody listening.
inline quint16 closedPort()
{
    return LoopbackHttpStub::closedPort();
}

inline QString stateText(const DiveVezLink::State &state)
{
    switch (state.kind) {
    case DiveVezLink::State::Kind::stopped: return QStringLiteral("stopped");
    case DiveVezLink::State::Kind::connecting: return QStringLiteral("connecting");
    case DiveVezLink::State::Kind::connected: return QStringLiteral("connected");
    // Only reconnecting states carry their text, so list comparisons also check error and retry
    // sentences.
    case DiveVezLink::State::Kind::reconnecting: return QStringLiteral("reconnecting: ") + state.text;
    }
    return QString();
}

inline QStringList stateTexts(const QList<DiveVezLink::State> &states)
{
    QStringList texts;
    for (const DiveVezLink::State &state : states)
        texts.append(stateText(state));
    return texts;
}
