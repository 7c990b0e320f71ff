#pragma once

#include "foundation/SecretAccount.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SecretStore;
class SerialQueue;
template<class T>
class SecretReply;

// The store's memory of secrets and its writes to the backend.
//
// Every slot read or written is remembered for the rest of the run, absences included, so
// the backend is asked at most once per slot. Writes run on one queue
// ("dideroro.store.secrets") in the order they were issued; a debounced write waits 0.8 s
// and is superseded by any newer write to its slot. A read that was in flight when a newer
// value was written never replaces that value.
//
// A backend that answers from its own thread (the keyring) is waited for only briefly on
// the main thread: see SecretPatience.
class SecretCache
{
public:
    static constexpr double debounceSeconds = 0.8;

    // Called on the write queue when a write fails that no caller waits for: a debounced
    // one, or an immediate one the main thread stopped waiting for.
    using FailureReport = std::function<void(const SecretAccount &slot, qint32 status)>;

    struct Lookup {
        std::optional<QString> value;
        bool settled = true; // false: the backend has not answered yet, nothing is known
    };

    SecretCache(std::shared_ptr<SecretStore> backend, FailureReport report);
    // Finishes the writes already queued; debounced writes not yet due are dropped.
    ~SecretCache();
    SecretCache(const SecretCache &) = delete;
    SecretCache &operator=(const SecretCache &) = delete;

    Lookup lookup(const SecretAccount &slot);
    std::optional<QString> secret(const SecretAccount &slot) { return lookup(slot).value; }
    // An empty value deletes the slot. Debounced writes return 0 at once.
    qint32 setSecret(std::optional<QString> value, const SecretAccount &slot, bool debounce);
    void flushPendingSecrets();
    // Starts reading the slots not yet known, without waiting for them.
    void preload(const QList<SecretAccount> &accounts);

    SecretStore &backend() const;

private:
    struct State;
    struct DeferredWrite;

    void startReading(const SecretAccount &slot, const std::shared_ptr<SecretReply<std::optional<QString>>> &reply);
    qint32 writeNow(const std::optional<QString> &value, const SecretAccount &slot);

    std::shared_ptr<State> m_state;
    std::unique_ptr<SerialQueue> m_writeQueue; // last: drained while the state still exists
};
