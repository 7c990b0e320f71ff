#pragma once

#include "foundation/SecretAccount.h"

#include <QString>

#include <functional>
#include <optional>

// Status numbers of the secret backends, in the keychain's numbering: the log lines and the
// migration report carry them as "OSStatus" values, and the same number means the same
// thing whichever backend produced it.
namespace SecretStatus {
constexpr qint32 ok = 0;
constexpr qint32 ioError = -36;               // a file write failed
constexpr qint32 userCanceled = -128;         // the user refused access
constexpr qint32 notAvailable = -25291;       // no keyring answers
constexpr qint32 authFailed = -25293;         // the keyring is locked or access was denied
constexpr qint32 itemNotFound = -25300;
constexpr qint32 timedOut = -25308;           // no answer within the wait the caller allows
constexpr qint32 readBackMismatch = -26275;   // written, but read back missing or different
constexpr qint32 internalError = -2070;       // anything else the keyring reports
} // namespace SecretStatus

// A place that keeps secrets by slot: the keyring or owner-only files.
//
// Backends hold no state a caller could race on; the store calls set() only from its
// write queue and get() from the reading thread.
class SecretStore
{
public:
    virtual ~SecretStore();

    // The stored value; absent when there is none or it cannot be read.
    virtual std::optional<QString> get(const SecretAccount &slot) = 0;
    // Stores the value, or deletes the slot when the value is absent or empty. 0 on success.
    virtual qint32 set(const std::optional<QString> &value, const SecretAccount &slot) = 0;
    // "Keychain" or "files": names the backend in log lines and in the migration's flag.
    virtual QString kind() const = 0;

    // Starts a read and hands the value to `done`. A backend that answers at once calls
    // `done` before returning; one that answers from its own thread calls it from there.
    virtual void startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done);
    virtual bool answersAtOnce() const { return true; }
};
