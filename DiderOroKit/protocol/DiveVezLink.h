#pragma once

#include "foundation/CancelToken.h"
#include "protocol/Proto.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DiveVezClient;

// The one long-lived connection to the selected bar's core service: it connects and
// authenticates with the stored token, sends a heartbeat every 3 seconds, answers the
// bar's pushes through a handler and reconnects by itself, at once after a connection that
// closed and after 2, 4, 8, 16 and then 30 seconds after failed attempts. A bar whose
// certificate is not the pinned one will not become it by asking again: then the link tries
// only every 5 minutes, and its state says so until it connects or stops.
//
// A link lives on the bar I/O thread (move it there before start()). start() and stop()
// may be called from any thread and run on the link's thread; the state callback and the
// push handler are called there, never on the main thread. Every state change is also
// emitted as stateChanged() with the link's generation, so main-thread receivers get it
// queued and can tell a replaced link's late reports from the current one's.
//
// The link may be deleted on its thread while it runs: its loops notice and end within a
// few turns of the thread's event loop, and a connection still being opened is closed.
class DiveVezLink : public QObject
{
    Q_OBJECT
public:
    static constexpr double heartbeatInterval = 3;
    // Longest wait for one line; silence alone never ends the connection.
    static constexpr double readTimeout = 90;
    static constexpr double firstRetryWait = 2;
    static constexpr double longestRetryWait = 30;
    static constexpr double certMismatchRetryWait = 300;

    struct State {
        enum class Kind { stopped, connecting, connected, reconnecting };
        Kind kind = Kind::stopped;
        QString text; // reconnecting: the failure's sentence, then "retry in Ns"
        // reconnecting: the bar presented another certificate than the pinned one; the
        // text stays the mismatch sentence while the link waits.
        bool certMismatch = false;

        static State stopped() { return {}; }
        static State connecting() { return {Kind::connecting, {}}; }
        static State connected() { return {Kind::connected, {}}; }
        static State reconnecting(QString text, bool certMismatch = false)
        {
            return {Kind::reconnecting, std::move(text), certMismatch};
        }
        friend bool operator==(const State &, const State &) = default;
    };

    using StateCallback = std::function<void(const State &state)>;
    // Answers one push: the push's type and its payload, decoded from the line once (none
    // when the push had none). None sends nothing back; empty bytes, JSON null and bytes
    // that are not one JSON value answer with the type alone; one JSON value is sent back as
    // "payload", as the handler wrote it (so integers a QJsonValue would round keep every
    // digit; write it compact, with keys sorted). The link keeps a copy of the handler alive
    // until the returned task has finished.
    using PushHandler = std::function<QCoro::Task<std::optional<QByteArray>>(QString type, std::optional<QJsonValue> payload)>;

    DiveVezLink(QString ip, QString token, std::optional<QString> certPin, quint16 port = Proto::controlPort,
                QObject *parent = nullptr);
    ~DiveVezLink() override;

    const QString &ip() const { return m_ip; }
    quint16 port() const { return m_port; }
    // Unique to this link object for the life of the process; never 0.
    quint64 generation() const { return m_generation; }

    // Starts the run loop unless it is running already (then the callbacks given here are
    // not kept). Returns at once.
    void start(StateCallback onState, PushHandler handler);
    // Cancels the run loop and the heartbeat, closes the connection and reports stopped at
    // once; start() may follow. The callbacks stay.
    void stop();

    // Any thread.
    State state() const;
    qint64 pushesHandled() const { return m_pushesHandled.load(); }

    // Any JSON value as bytes, bare numbers, strings and null included; none for an
    // undefined value.
    static std::optional<QByteArray> json(const QJsonValue &value);
    // The JSON value of the bytes; none for none, empty or unparsable bytes.
    static std::optional<QJsonValue> value(const std::optional<QByteArray> &bytes);
    // The text of the answer frame to a push, keys sorted, before the client escapes its
    // slashes: none when the handler gave none.
    static std::optional<QByteArray> answerText(const QString &id, const QString &type, const std::optional<QByteArray> &result);

    // One push of the bar as the read loop takes it from a line.
    struct Push {
        QString id;
        QString type;
        std::optional<QJsonValue> payload;
    };
    // The push a line holds: none when the line is not one JSON object with the push act.
    static std::optional<Push> pushOf(const QByteArray &line);

Q_SIGNALS:
    void stateChanged(const DiveVezLink::State &state, quint64 generation);

private:
    void startHere(StateCallback onState, PushHandler handler);
    void stopHere();
    QCoro::Task<> runLoop(CancelToken run, quint64 runNumber);
    QCoro::Task<> readLoop(std::shared_ptr<DiveVezClient> client, CancelToken run);
    void startHeartbeat(const std::shared_ptr<DiveVezClient> &client);
    static QCoro::Task<> heartbeatLoop(QPointer<DiveVezLink> link, std::shared_ptr<DiveVezClient> client, CancelToken beat);
    void cancelHeartbeat();
    void record(const State &state);

    const QString m_ip;
    const QString m_token;
    const std::optional<QString> m_certPin;
    const quint16 m_port;
    const quint64 m_generation;

    // The link's thread only.
    std::shared_ptr<DiveVezClient> m_client;  // authenticated; none between connections
    std::weak_ptr<DiveVezClient> m_attempt;   // the connection being opened, if any
    std::optional<CancelToken> m_run;         // of the run loop; none while stopped
    quint64 m_runNumber = 0;                  // counts starts, to tell a replaced run loop
    std::optional<CancelToken> m_heartbeat;
    qint64 m_heartbeatCounter = 0;            // never reset for the life of the link
    PushHandler m_handler;
    StateCallback m_onState;

    mutable QMutex m_stateLock;
    State m_state;
    std::atomic<qint64> m_pushesHandled = 0;
};

Q_DECLARE_METATYPE(DiveVezLink::State)
