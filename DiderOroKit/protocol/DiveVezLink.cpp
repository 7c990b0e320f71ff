/*
 * Keeps one authenticated, long-lived connection to a bar, reconnecting with growing waits and
 * answering the bar's pushes. start() and stop() are run on the link's thread, where runLoop makes
 * a fresh client for each attempt, connects, authenticates, and then hands the client to readLoop
 * while heartbeatLoop sends a frame at each interval. A heartbeat that fails to send closes the
 * client, which ends readLoop and lets runLoop reconnect. Every state change is stored under a
 * lock, passed to the callback and emitted with the link's generation. CancelTokens in m_run and
 * m_heartbeat stop the loops.
 */
#include "protocol/DiveVezLink.h"
#include "foundation/KitLogging.h"

#include "foundation/CancellableSleep.h"
#include "protocol/DiderOroError.h"
#include "protocol/DiveVezClient.h"
#include "foundation/Json.h"
#include "foundation/WireLog.h"
#include "protocol/ProtoKeys.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace Key = Proto::Key;

namespace {
// The heartbeat's act code; the bar needs no "data" with it.
constexpr qint64 kActHeartbeat = 20;
// The code carried by every push answer built in answerText().
constexpr qint64 kAnswerCode = 200;

// Shared by all links. fetch_add gives each link a distinct generation, even when links are
// created concurrently.
std::atomic<quint64> g_nextGeneration{1};

// Only a DiderOroError of kind certPinMismatch counts; every other exception gives false.
bool isCertPinMismatch(const std::exception &error)
{
    const auto *protocol = dynamic_cast<const DiderOroError *>(&error);
    return protocol && protocol->kind() == DiderOroError::Kind::certPinMismatch;
}

// The message of a DiderOroError, or the what() text of any other exception read as UTF-8.
QString failureSentence(const std::exception &error)
{
    if (const auto *protocol = dynamic_cast<const DiderOroError *>(&error))
        return protocol->message();
    return QString::fromUtf8(error.what());
}

// Whole seconds with the fraction cut, so 2.5 gives "retry in 2s".
QString retryText(double seconds)
{
    return QStringLiteral("retry in %1s").arg(qint64(seconds));
}
} // namespace

DiveVezLink::DiveVezLink(QString ip, QString token, std::optional<QString> certPin, quint16 port, QObject *parent)
    : QObject(parent)
    , m_ip(std::move(ip))
    , m_token(std::move(token))
    , m_certPin(std::move(certPin))
    , m_port(port)
    , m_generation(g_nextGeneration.fetch_add(1))
{
}

// The weak m_attempt allows a connect still in progress to be closed as well, not only the client
// that is already connected.
DiveVezLink::~DiveVezLink()
{
    // The loops see their waits stopped and their connection closed, and end without us.
    if (m_run)
        m_run->cancel();
    cancelHeartbeat();
    if (m_client)
        m_client->close();
    if (const std::shared_ptr<DiveVezClient> attempt = m_attempt.lock())
        attempt->close();
}

// Runs startHere() on the link's thread. When called from that thread itself, the call is made
// directly.
void DiveVezLink::start(StateCallback onState, PushHandler handler)
{
    QMetaObject::invokeMethod(this, [this, onState = std::move(onState), handler = std::move(handler)]() mutable {
        startHere(std::move(onState), std::move(handler));
    });
}

void DiveVezLink::stop()
{
    QMetaObject::invokeMethod(this, [this] { stopHere(); });
}

DiveVezLink::State DiveVezLink::state() const
{
    QMutexLocker lock(&m_stateLock);
    return m_state;
}

// A second start() while a run is active is ignored. The run number is increased so that runLoop
// can tell whether it is still the current loop.
void DiveVezLink::startHere(StateCallback onState, PushHandler handler)
{
    if (m_run)
        return;
    m_handler = std::move(handler);
    m_onState = std::move(onState);
    m_run = CancelToken();
    runLoop(*m_run, ++m_runNumber);
}

void DiveVezLink::stopHere()
{
    if (m_run)
        std::exchange(m_run, std::nullopt)->cancel();
    cancelHeartbeat();
    if (m_client)
        std::exchange(m_client, nullptr)->close();
    record(State::stopped());
}

// The state is stored before the callback and the signal run, so a callback that reads state()
// sees the new value.
void DiveVezLink::record(const State &state)
{
    {
        QMutexLocker lock(&m_stateLock);
        m_state = state;
    }
    if (m_onState)
        m_onState(state);
    Q_EMIT stateChanged(state, m_generation);
}

// Each failed attempt doubles the wait up to longestRetryWait: firstRetryWait, then twice that,
// then four times, and so on. A pin mismatch waits certMismatchRetryWait instead and leaves the
// doubling alone. After a connection that did open ends, the wait starts again from
// firstRetryWait.
QCoro::Task<> DiveVezLink::runLoop(CancelToken run, quint64 runNumber)
{
    QPointer<DiveVezLink> self(this);
    double wait = firstRetryWait;
    if (!run.isCancelled())
        record(State::connecting());
    while (!run.isCancelled()) {
        // Each client serves only one connection, so every attempt gets a new one. CloseLater ends
        // it and defers its deletion.
        std::shared_ptr<DiveVezClient> client(new DiveVezClient(m_ip, m_certPin, m_port), DiveVezClient::CloseLater{});
        client->setKeepAlive(true);
        m_attempt = client;
        std::optional<QString> failure;
        bool certMismatch = false;
        try {
            auto connecting = client->connect();
            co_await std::move(connecting);
            // A stop during connect skips authentication; the check after the try block then ends
            // the loop.
            if (self && !run.isCancelled()) {
                auto authenticating = client->authenticate(m_token);
                const bool accepted = co_await std::move(authenticating);
                if (!accepted)
                    throw DiderOroError::authRejected();
            }
        } catch (const std::exception &error) {
            failure = failureSentence(error);
            certMismatch = isCertPinMismatch(error);
        }
        // A stop during the attempt ends it here: nothing is reported after the stop.
        if (!self || run.isCancelled()) {
            client->close();
            break;
        }

        if (!failure) {
            m_client = client;
            record(State::connected());
            WireLog::shared().event(QStringLiteral("link: connected to %1 (persistent, heartbeat 3 s)").arg(m_ip));
            startHeartbeat(client);
            auto reading = readLoop(client, run);
            co_await std::move(reading);
            if (!self)
                break;
            // stopHere() may already have cleared m_client, so it and the heartbeat are cleared
            // only if they still belong to this client.
            if (m_client == client) {
                cancelHeartbeat();
                m_client.reset();
            }
            client->close();
            if (run.isCancelled())
                break;
            WireLog::shared().event(QStringLiteral("link: connection closed; reconnecting"));
            wait = firstRetryWait;
            record(State::connecting());
            continue;
        }

        client->close();
        // Asking a bar with another certificate again soon changes nothing; the user has to
        // pair again or forget it, and the state keeps saying why meanwhile.
        const double thisWait = certMismatch ? certMismatchRetryWait : wait;
        WireLog::shared().event(QStringLiteral("link: connect failed (%1); retry in %2s").arg(*failure, QString::number(qint64(thisWait))));
        record(State::reconnecting(*failure, certMismatch));
        auto waiting = cancellableSleep(thisWait, run);
        co_await std::move(waiting);
        if (!self || run.isCancelled())
            break;
        if (certMismatch)
            continue;
        // For example, after a wait of 2 s the next attempt waits 4 s, and the state reads "retry
        // in 4s".
        wait = std::min(wait * 2, longestRetryWait);
        record(State::reconnecting(retryText(wait)));
    }
    // A loop replaced by a later start() leaves the state to its successor.
    if (self && (!m_run || m_runNumber == runNumber))
        record(State::stopped());
}

// A timeout while the client is open only starts a new wait. Lines that are not pushes are
// skipped. A handler that gives no result sends no answer, and a handler that throws is logged and
// also sends no answer.
QCoro::Task<> DiveVezLink::readLoop(std::shared_ptr<DiveVezClient> client, CancelToken run)
{
    QPointer<DiveVezLink> self(this);
    while (!run.isCancelled()) {
        auto reading = client->nextLine(readTimeout);
        const std::optional<QByteArray> line = co_await std::move(reading);
        if (!self)
            co_return;
        if (!line) {
            if (client->isClosed() || run.isCancelled())
                co_return;
            continue; // silence only starts a new wait; the heartbeat finds a dead peer
        }
        const std::optional<Push> push = pushOf(*line);
        if (!push)
            continue;
        m_pushesHandled.fetch_add(1);
        if (!m_handler)
            continue;

        // One push at a time, in arrival order: no line is read while the handler works.
        const PushHandler handler = m_handler;
        std::optional<QByteArray> result;
        try {
            auto answering = handler(push->type, push->payload);
            result = co_await std::move(answering);
        } catch (const std::exception &error) {
            qCWarning(lcDiveVezLink) << "push handler for" << push->type << "failed:" << error.what();
        }
        if (!self)
            co_return;
        if (std::optional<QByteArray> frame = answerText(push->id, push->type, result)) {
            try {
                auto sending = client->sendFrameText(std::move(*frame));
                co_await std::move(sending);
            } catch (const std::exception &) {
                // An answer that cannot be sent is dropped; the heartbeat notices a dead link.
            }
            if (!self)
                co_return;
        }
    }
}

// The act must be a JSON number equal to actPushMessage. id, type and payload are taken only when
// they have the expected JSON type; any that are missing keep the Push defaults.
std::optional<DiveVezLink::Push> DiveVezLink::pushOf(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject frame = doc.object();
    // The act must be a JSON number; the same digits as text are not a push.
    const QJsonValue act = frame.value(Key::act);
    if (!act.isDouble() || Json::toInt64(act) != Proto::actPushMessage)
        return std::nullopt;

    Push push;
    if (const QJsonValue id = frame.value(Key::id); id.isString())
        push.id = id.toString();
    if (const QJsonValue data = frame.value(Key::data); data.isObject()) {
        const QJsonObject object = data.toObject();
        if (const QJsonValue type = object.value(Key::type); type.isString())
            push.type = type.toString();
        if (const QJsonValue payload = object.value(Key::payload); !payload.isUndefined())
            push.payload = payload;
    }
    return push;
}

// The handler's text is trimmed. JSON that is not null becomes the payload: it is copied as
// written unless it contains CR, LF or "\/", in which case it is re-serialised compactly. Text
// that is not JSON, or is null, leaves the payload out. The keys are written in sorted order, like
// frameText(). For example: {"act":…,"code":200,"data":{"payload":{"a":1},"type":"t"},"id":"x"}.
std::optional<QByteArray> DiveVezLink::answerText(const QString &id, const QString &type, const std::optional<QByteArray> &result)
{
    if (!result)
        return std::nullopt;
    // Written by hand, so the handler's text is not rounded through a QJsonValue; it is only
    // checked, and rewritten where a plain copy would break the line or its escaping.
    QByteArray payload;
    const QByteArray written = result->trimmed();
    if (const std::optional<QJsonValue> value = Json::parseValue(written); value && !value->isNull()) {
        const bool copyable = !written.contains('\n') && !written.contains('\r') && !written.contains("\\/");
        payload = copyable ? written : Json::compact(*value);
    }
    const auto member = [](QLatin1String key, const QByteArray &value) {
        return '"' + QByteArray(key.data(), key.size()) + "\":" + value;
    };
    const QByteArray typed = member(Key::type, Json::compact(type));
    const QByteArray data = payload.isEmpty() ? typed : member(Key::payload, payload) + ',' + typed;
    return '{' + member(Key::act, QByteArray::number(Proto::actPushMessage)) + ',' + member(Key::code, QByteArray::number(kAnswerCode)) + ','
        + member(Key::data, '{' + data + '}') + ',' + member(Key::id, Json::compact(id)) + '}';
}

// The previous token is cancelled first, so only one heartbeat loop runs at a time.
void DiveVezLink::startHeartbeat(const std::shared_ptr<DiveVezClient> &client)
{
    cancelHeartbeat();
    m_heartbeat = CancelToken();
    heartbeatLoop(this, client, *m_heartbeat);
}

void DiveVezLink::cancelHeartbeat()
{
    if (m_heartbeat)
        std::exchange(m_heartbeat, std::nullopt)->cancel();
}

// Outside the link: it holds the link weakly and its connection strongly.
QCoro::Task<> DiveVezLink::heartbeatLoop(QPointer<DiveVezLink> link, std::shared_ptr<DiveVezClient> client, CancelToken beat)
{
    // A stopped sleep or a deleted link ends the loop. Each beat sends {"act":20,"id":"<n>"},
    // where the counter lives on the link and keeps increasing across connections. Replies are not
    // read here; readLoop skips them because they are not pushes.
    while (!beat.isCancelled()) {
        auto sleeping = cancellableSleep(heartbeatInterval, beat);
        const bool ranOut = co_await std::move(sleeping);
        if (!ranOut || !link)
            co_return;
        const qint64 number = ++link->m_heartbeatCounter;
        std::optional<QString> failure;
        try {
            auto sending = client->sendFrame(QJsonObject{{Key::act, kActHeartbeat}, {Key::id, QString::number(number)}});
            co_await std::move(sending);
        } catch (const std::exception &error) {
            failure = failureSentence(error);
        }
        if (failure) {
            WireLog::shared().event(QStringLiteral("link: heartbeat failed (%1); reconnecting").arg(*failure));
            // Closing ends the read loop, and the run loop reconnects.
            client->close();
            co_return;
        }
    }
}

// An undefined value gives none; anything else gives its compact JSON text, so QJsonValue(3) gives
// "3".
std::optional<QByteArray> DiveVezLink::json(const QJsonValue &value)
{
    if (value.isUndefined())
        return std::nullopt;
    return Json::compact(value);
}

// A missing or empty byte array gives none without being parsed.
std::optional<QJsonValue> DiveVezLink::value(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return Json::parseValue(*bytes);
}
