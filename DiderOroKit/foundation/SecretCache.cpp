/*
 * Keeps each slot's last known secret in memory and sends reads and writes to the backend. lookup
 * and preload share one read in flight per slot through the reading map, and only the caller that
 * creates the entry starts the backend read. That read's callback fills the cache and then wakes
 * every waiter. setSecret updates the cache at once. It then either writes through the serial
 * queue and waits for the status, or queues a deferred write that any newer write to the slot
 * cancels. Queued tasks and read callbacks hold the State weakly and do nothing once it is gone.
 */
#include "foundation/SecretCache.h"
#include "foundation/KitLogging.h"

#include "foundation/SecretPatience.h"
#include "foundation/SecretReply.h"
#include "foundation/SecretStore.h"
#include "foundation/SerialQueue.h"
#include "foundation/Timing.h"

#include <QHash>
#include <QLoggingCategory>

#include <atomic>
#include <mutex>

namespace {
using ReadReply = SecretReply<std::optional<QString>>;
} // namespace

// Shared with the reads in flight and the deferred writes, which hold it weakly.
struct SecretCache::State {
    std::shared_ptr<SecretStore> backend;
    FailureReport report;
    SecretPatience patience;

    std::mutex mutex; // guards the three maps
    QHash<SecretAccount, std::optional<QString>> cache;
    QHash<SecretAccount, std::shared_ptr<DeferredWrite>> pending;
    QHash<SecretAccount, std::shared_ptr<ReadReply>> reading;

    // Called from the read callback before the reply is fulfilled, so a waiter that wakes finds
    // the cache already filled. The reading entry is removed only while it is still this reply.
    void settleRead(const SecretAccount &slot, const std::shared_ptr<ReadReply> &reply, const std::optional<QString> &value)
    {
        {
            std::lock_guard lock(mutex);
            if (reading.value(slot) == reply)
                reading.remove(slot);
            // A value written while the read was under way is newer than what was read.
            if (!cache.contains(slot))
                cache.insert(slot, value);
        }
        patience.answered();
    }

    // `reply` is the caller waiting for the status, or null for a deferred write.
    void write(const std::optional<QString> &value, const SecretAccount &slot, const std::shared_ptr<SecretReply<qint32>> &reply)
    {
        // Runs on the write queue, or inline from writeNow when already on it.
        const qint32 status = backend->set(value, slot);
        patience.answered();
        // A status the waiting caller takes goes to that caller. A nonzero status that nobody
        // takes, from a debounced write (null reply) or one whose caller stopped waiting, goes to
        // the failure report.
        const bool taken = reply && reply->fulfil(status);
        if (!taken && status != 0 && report)
            report(slot, status);
    }
};

// One debounced write, shared by the pending map and its queued task. setSecret sets cancelled
// when a newer write to the slot replaces it. run() checks the flag first, so a write cancelled
// before it runs never reaches the backend.
struct SecretCache::DeferredWrite {
    std::weak_ptr<State> state;
    std::optional<QString> value;
    SecretAccount slot;
    std::atomic<bool> cancelled{false};

    DeferredWrite(std::weak_ptr<State> s, std::optional<QString> v, SecretAccount a)
        : state(std::move(s)), value(std::move(v)), slot(std::move(a)) {}

    void run()
    {
        if (cancelled.load())
            return;
        if (const auto alive = state.lock())
            alive->write(value, slot, nullptr);
    }
};

SecretCache::SecretCache(std::shared_ptr<SecretStore> backend, FailureReport report)
    : m_state(std::make_shared<State>())
    , m_writeQueue(std::make_unique<SerialQueue>(QStringLiteral("dideroro.store.secrets")))
{
    m_state->backend = std::move(backend);
    m_state->report = std::move(report);
}

SecretCache::~SecretCache()
{
    // The queue is destroyed before m_state, so queued tasks that lock the weak state still find
    // it.
    m_writeQueue.reset();
}

SecretStore &SecretCache::backend() const
{
    return *m_state->backend;
}

void SecretCache::startReading(const SecretAccount &slot, const std::shared_ptr<SecretReply<std::optional<QString>>> &reply)
{
    // The callback holds the reply strongly and the state weakly, so a waiter is woken even if the
    // cache is destroyed before the backend answers.
    m_state->backend->startRead(slot, [weak = std::weak_ptr<State>(m_state), slot, reply](std::optional<QString> value) {
        if (const auto state = weak.lock())
            state->settleRead(slot, reply, value);
        reply->fulfil(std::move(value));
    });
}

// Two threads asking for the same unknown slot find one reading entry. Only the first starts the
// backend read, and both wait on the same reply.
SecretCache::Lookup SecretCache::lookup(const SecretAccount &slot)
{
    std::shared_ptr<ReadReply> reply;
    bool start = false;
    {
        std::lock_guard lock(m_state->mutex);
        const auto cached = m_state->cache.constFind(slot);
        if (cached != m_state->cache.cend())
            return {*cached, true};
        reply = m_state->reading.value(slot);
        if (!reply) {
            reply = ReadReply::make();
            m_state->reading.insert(slot, reply);
            start = true;
        }
    }
    // Started outside the lock: a backend that answers at once calls settleRead, which takes the
    // same non-recursive mutex.
    if (start)
        startReading(slot, reply);

    const auto answer = reply->waitFor(m_state->patience.allowance());
    // Nothing is cached and settled is false. The read stays in reading, so a later lookup joins
    // it instead of starting another.
    if (!answer) {
        m_state->patience.gaveUp();
        qCWarning(lcSecrets) << "the secret backend has not answered yet for" << slot.description();
        return {std::nullopt, false};
    }
    // The cache is checked again because a setSecret made during the wait is newer than the value
    // read, and settleRead leaves such a value in place.
    std::lock_guard lock(m_state->mutex);
    const auto cached = m_state->cache.constFind(slot);
    return {cached != m_state->cache.cend() ? *cached : *answer, true};
}

void SecretCache::preload(const QList<SecretAccount> &accounts)
{
    for (const SecretAccount &slot : accounts) {
        std::shared_ptr<ReadReply> reply;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->cache.contains(slot) || m_state->reading.contains(slot))
                continue;
            reply = ReadReply::make();
            m_state->reading.insert(slot, reply);
        }
        startReading(slot, reply);
    }
}

qint32 SecretCache::setSecret(std::optional<QString> value, const SecretAccount &slot, bool debounce)
{
    // An empty text becomes no value, so the write deletes the slot and the cache records an
    // absence.
    if (value && value->isEmpty())
        value.reset();
    std::shared_ptr<DeferredWrite> item;
    if (debounce)
        item = std::make_shared<DeferredWrite>(m_state, value, slot);
    {
        std::lock_guard lock(m_state->mutex);
        // The cache takes the new value before the backend does, so lookups see it at once. Any
        // write still pending for the slot is cancelled and replaced under the same lock.
        m_state->cache.insert(slot, value);
        if (const auto superseded = m_state->pending.take(slot))
            superseded->cancelled.store(true);
        if (item)
            m_state->pending.insert(slot, item);
    }
    if (!item)
        return writeNow(value, slot);
    // Two debounced writes 0.5 s apart: queuing the second cancels the first, so only the second
    // reaches the backend, 0.8 s after it was issued.
    m_writeQueue->asyncAfter(Timing::duration(debounceSeconds), [item] { item->run(); });
    return 0;
}

qint32 SecretCache::writeNow(const std::optional<QString> &value, const SecretAccount &slot)
{
    auto reply = SecretReply<qint32>::make();
    if (m_writeQueue->isCurrent()) { // called from a failure report: waiting would wait on itself
        m_state->write(value, slot, reply);
        // write has already run to its end here, so a zero wait reads the status it left.
        return *reply->waitFor(std::chrono::milliseconds(0));
    }
    m_writeQueue->async([weak = std::weak_ptr<State>(m_state), value, slot, reply] {
        if (const auto state = weak.lock())
            state->write(value, slot, reply);
        else
            reply->fulfil(SecretStatus::notAvailable);
    });
    auto status = reply->waitFor(m_state->patience.allowance());
    // When the allowance runs out, the status comes from abandon if it gives one. Without one, the
    // caller gets timedOut and the write still runs on the queue.
    if (!status)
        status = reply->abandon();
    if (!status) {
        m_state->patience.gaveUp();
        qCWarning(lcSecrets) << "the secret backend is still writing" << slot.description();
        return SecretStatus::timedOut;
    }
    return *status;
}

void SecretCache::flushPendingSecrets()
{
    // Takes every pending debounced write out of the map under the lock and runs them all now on
    // the write queue, before they fall due. The timer task of each item still calls run() later.
    QList<std::shared_ptr<DeferredWrite>> items;
    {
        std::lock_guard lock(m_state->mutex);
        items = m_state->pending.values();
        m_state->pending.clear();
    }
    if (items.isEmpty())
        return;
    const auto runAll = [items] {
        for (const auto &item : items)
            item->run();
    };
    // Already on the write queue, so the writes run inline, as in writeNow, instead of waiting on
    // the queue from inside it.
    if (m_writeQueue->isCurrent()) {
        runAll();
        return;
    }
    auto done = SecretReply<bool>::make();
    m_writeQueue->async([runAll, done] {
        runAll();
        done->fulfil(true);
    });
    // A timeout that abandon does not answer leaves the writes running and only logs.
    if (!done->waitFor(m_state->patience.allowance()) && !done->abandon()) {
        m_state->patience.gaveUp();
        qCWarning(lcSecrets) << "secret writes are still under way";
    }
}
