// Line framing, readers and the request, fire and collect exchanges.
#include "protocol/DiveVezClient.h"

#include "foundation/Json.h"
#include "protocol/Proto.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "protocol/ProtoKeys.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace Key = Proto::Key;

namespace {
// Decodes statelessly for the wire log, so each line is judged on its own bytes; a single invalid
// UTF-8 sequence makes the whole line appear as "<binary>" instead of text with replacement
// characters.
QString logText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QStringLiteral("<binary>") : text;
}

} // namespace

// Gives none both for text that does not parse and for valid JSON that is an array or a scalar, so
// every caller treats such a line as matching nothing.
std::optional<QJsonObject> DiveVezClient::jsonObjectOf(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString DiveVezClient::newIdentifier()
{
    // The Id128 form has no braces or hyphens, which gives the 32 lower-case hex digits promised
    // for frame ids.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray DiveVezClient::frameText(const QJsonObject &frame)
{
    // QJsonObject keeps its keys sorted.
    return escapeSlashes(Json::compact(frame));
}

// Both frameText() and sendFrameText() pass through here, so built frames and caller-written text
// go out with the same slash escaping.
QByteArray DiveVezClient::escapeSlashes(QByteArray text)
{
    text.replace('/', "\\/");
    return text;
}

// Exact integers are taken as they are. Other numbers have their fraction cut, so 3.7 gives 3.
// Strings go through Json::parseInt64, so "42" gives 42 and "4.2" gives -1. Because -1 is also the
// failure value, a genuine -1 cannot be told apart from a value that is not an integer.
qint64 DiveVezClient::intOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        if (const auto exact = Json::toInt64(value))
            return *exact;
        return Json::truncatedInt64(value.toDouble()).value_or(-1);
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String:
        return Json::parseInt64(value.toString()).value_or(-1);
    default:
        return -1;
    }
}

// The result is an absolute point on the monotonic clock, so readLine() and readUntil() can
// compare it directly with Timing::monotonicMs() however many waits it spans.
qint64 DiveVezClient::deadlineAfter(double seconds)
{
    return Timing::monotonicMs() + Timing::duration(seconds).count();
}

// An undefined value stored in a QJsonObject would drop the key, so it is replaced with null and
// every envelope keeps its "data" member.
QJsonObject DiveVezClient::envelope(qint64 act, const QJsonValue &data, const QString &id)
{
    return QJsonObject{
        {Key::act, act},
        {Key::data, data.isUndefined() ? QJsonValue(QJsonValue::Null) : data},
        {Key::id, id},
    };
}

// The socket and the phase are checked again on every pass because ingest() can call close() part
// way through the loop. Each read takes at most receiveChunkBytes, and the loop keeps going until
// the buffer is empty.
void DiveVezClient::onReadable()
{
    while (m_socket && m_phase == Phase::open && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(receiveChunkBytes);
        if (chunk.isEmpty())
            break;
        ingest(chunk);
    }
}

// Every complete line is logged and queued first, and drainLines() then serves waiting readers.
// Lines that already have a feed are never counted against maxLineBytes; only the unfinished rest
// in the framer is.
void DiveVezClient::ingest(const QByteArray &chunk)
{
    const QList<QByteArray> lines = m_framer.feed(chunk);
    const bool logging = WireLog::shared().enabled();
    for (const QByteArray &line : lines) {
        if (logging)
            WireLog::shared().received(logTextOf(line));
        m_pendingLines.push_back(line);
    }
    drainLines();
    // Only the unfinished rest counts: a line whose feed came with this chunk was served.
    if (m_framer.buffered() > maxLineBytes) {
        WireLog::shared().event(QStringLiteral("line from %1:%2 exceeds %3 B without a newline; closing")
                                    .arg(m_host)
                                    .arg(m_port)
                                    .arg(maxLineBytes));
        // Only the oversized partial line is thrown away. Lines already in m_pendingLines stay
        // readable after the close.
        m_framer.clear();
        close();
    }
}

// Matches only when data is an object whose propertyId equals the Wi-Fi property after intOf(), so
// a numeric string with those digits matches too.
bool DiveVezClient::concernsWiFiConfig(const QJsonValue &data)
{
    return data.isObject() && intOf(data.toObject().value(Key::propertyId)) == Proto::Property::wifiConfig;
}

// When no Wi-Fi request has been sent, the line is not parsed at all. Otherwise a line whose
// string id is one of the recorded ids is masked, whatever its contents.
QString DiveVezClient::logTextOf(const QByteArray &line) const
{
    const QString text = logText(line);
    if (m_wifiSecretIds.isEmpty())
        return text;
    // The bar's reply need not name the property again; its id tells what it answers.
    const QJsonValue id = jsonObjectOf(line).value_or(QJsonObject()).value(Key::id);
    return id.isString() && m_wifiSecretIds.contains(id.toString()) ? WireLog::maskWiFiConfig(text) : text;
}

// Pairs the oldest waiter with the oldest line and stops as soon as either queue is empty. The
// timer is stopped so it cannot fire for a waiter that has been served. If its timeout was already
// queued, expireWaiter() simply finds no matching id.
void DiveVezClient::drainLines()
{
    while (!m_lineWaiters.empty() && !m_pendingLines.empty()) {
        LineWaiter waiter = std::move(m_lineWaiters.front());
        m_lineWaiters.pop_front();
        QByteArray line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        waiter.timer->stop();
        waiter.timer->deleteLater();
        waiter.done.finish(std::move(line));
    }
}

// onReadable() runs before m_closed is set, so the final bytes become queued lines. Only readers
// that are left without a line then receive none.
void DiveVezClient::handleEndOfStream()
{
    // Bytes that came with the end are still lines.
    onReadable();
    m_closed = true;
    wakeAllReaders();
}

void DiveVezClient::wakeAllReaders()
{
    // The queue is swapped out before any reader is resumed. A reader resumed inside finish()
    // therefore cannot modify the deque while this loop walks it.
    std::deque<LineWaiter> waiters = std::exchange(m_lineWaiters, {});
    for (LineWaiter &waiter : waiters) {
        waiter.timer->stop();
        waiter.timer->deleteLater();
        waiter.done.finish(std::nullopt);
    }
}

// Queued lines come first, even after the stream has closed. Next, a closed stream gives none, and
// so does a deadline that has passed. Otherwise a single-shot precise timer is started for the
// time left: a deadline of 15000 at a clock reading of 14200 waits 800 ms.
QCoro::Task<std::optional<QByteArray>> DiveVezClient::readLine(qint64 deadlineMs)
{
    if (!m_pendingLines.empty()) {
        QByteArray line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        co_return line;
    }
    if (m_closed)
        co_return std::nullopt;
    const qint64 remaining = deadlineMs - Timing::monotonicMs();
    if (remaining <= 0)
        co_return std::nullopt;

    LineWaiter waiter;
    waiter.id = m_nextWaiterId++;
    waiter.timer = new QTimer(this);
    waiter.timer->setSingleShot(true);
    waiter.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(waiter.timer, &QTimer::timeout, this, [this, id = waiter.id] { expireWaiter(id); });
    waiter.timer->start(int(remaining));
    // The local copy is the one awaited. The copy moved into the queue is the one that
    // drainLines(), expireWaiter() or wakeAllReaders() finishes.
    const OneShot<std::optional<QByteArray>> done = waiter.done;
    m_lineWaiters.push_back(std::move(waiter));
    // Nothing of this object is touched after the wait: it may be gone by then.
    co_return co_await done;
}

// The waiter is looked up by id rather than by position, because other waiters may have been
// served and the deque may have shifted.
void DiveVezClient::expireWaiter(quint64 id)
{
    const auto it = std::find_if(m_lineWaiters.begin(), m_lineWaiters.end(),
                                 [id](const LineWaiter &waiter) { return waiter.id == id; });
    if (it == m_lineWaiters.end())
        return; // served already
    LineWaiter waiter = std::move(*it);
    m_lineWaiters.erase(it);
    // The timer has already fired, so it only needs deleting.
    waiter.timer->deleteLater();
    waiter.done.finish(std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> DiveVezClient::nextLine(double timeout)
{
    co_return co_await readLine(deadlineAfter(timeout));
}

QCoro::Task<> DiveVezClient::send(const QJsonObject &frame)
{
    co_await sendText(frameText(frame));
}

// A missing socket fails with notConnected. A connection that is not open fails with tlsFailed and
// the socket's error. The text is logged before the phase check, so a refused send still shows in
// the wire log. A short write counts as a failure. Bytes still buffered make the send wait until
// settleSends() reports none for success or a failure text.
QCoro::Task<> DiveVezClient::sendText(QByteArray bytes)
{
    if (!m_socket)
        throw DiderOroError::notConnected();
    WireLog::shared().sent(logText(bytes));
    if (m_phase != Phase::open || m_socket->state() != QAbstractSocket::ConnectedState)
        throw DiderOroError::tlsFailed(m_socket->errorString(), m_socket->error());
    bytes.append('\n');
    if (m_socket->write(bytes) != bytes.size())
        throw DiderOroError::tlsFailed(m_socket->errorString(), m_socket->error());

    // Done once the socket has handed every byte to the system.
    if (m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0)
        co_return;
    OneShot<std::optional<QString>> written;
    m_sendWaiters.push_back(written);
    const std::optional<QString> failure = co_await written;
    if (failure)
        throw DiderOroError::tlsFailed(*failure);
}

// The list is swapped out first, so a send registered while the waiters are being finished waits
// for the next settlement.
void DiveVezClient::settleSends(const std::optional<QString> &failure)
{
    for (const auto &waiter : std::exchange(m_sendWaiters, {}))
        waiter.finish(failure);
}

QCoro::Task<> DiveVezClient::sendFrame(const QJsonObject &frame)
{
    co_await send(frame);
}

// The text is not parsed. It must already be one compact JSON frame without a line feed, or the
// peer will see broken lines.
QCoro::Task<> DiveVezClient::sendFrameText(QByteArray text)
{
    co_await sendText(escapeSlashes(std::move(text)));
}

QCoro::Task<> DiveVezClient::fire(qint64 act, QJsonValue data)
{
    co_await send(envelope(act, data, newIdentifier()));
}

// The QPointer ends the loop if the client is destroyed during a wait. Every line read is consumed
// whether or not it matches. This lets predicates such as the one in collect() act on each line
// they see.
QCoro::Task<std::optional<QByteArray>> DiveVezClient::readUntil(qint64 deadlineMs, std::function<bool(const QByteArray &)> wanted)
{
    QPointer<DiveVezClient> self(this);
    while (Timing::monotonicMs() < deadlineMs) {
        std::optional<QByteArray> line = co_await readLine(deadlineMs);
        if (!self || !line)
            break;
        if (wanted(*line))
            co_return line;
    }
    co_return std::nullopt;
}

// The id is recorded before sending, so the reply is masked in the log however fast it arrives.
// The id stays recorded for the life of the connection.
QCoro::Task<std::optional<QByteArray>> DiveVezClient::request(qint64 act, QJsonValue data, double timeout)
{
    QPointer<DiveVezClient> self(this);
    const QString id = newIdentifier();
    if (concernsWiFiConfig(data))
        m_wifiSecretIds.insert(id);
    co_await send(envelope(act, data, id));
    if (!self)
        co_return std::nullopt;
    // Pushes and strays read meanwhile are consumed here.
    co_return co_await readUntil(deadlineAfter(timeout), [&id](const QByteArray &line) {
        const QJsonValue replyId = jsonObjectOf(line).value_or(QJsonObject()).value(Key::id);
        return replyId.isString() && replyId.toString() == id;
    });
}

QCoro::Task<QList<QByteArray>> DiveVezClient::collect(qint64 act, double duration)
{
    QList<QByteArray> matched;
    // The predicate always returns false, so readUntil() runs until the deadline or the end of the
    // stream, and matching lines build up in matched.
    co_await readUntil(deadlineAfter(duration), [&matched, act](const QByteArray &line) {
        const std::optional<QJsonObject> object = jsonObjectOf(line);
        if (object && intOf(object->value(Key::act)) == act)
            matched.append(line);
        return false; // the whole window, however many came
    });
    co_return matched;
}
