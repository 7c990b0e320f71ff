#pragma once

#include "foundation/SecretStore.h"

#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>

// A secret backend in memory that records what reaches it. It can refuse writes, hand
// back something else than was written, hold reads until released (a keyring that answers
// late) and hold writes until released (a keyring waiting for an unlock prompt).
class MemorySecretStore : public SecretStore
{
public:
    struct Write {
        QString account;
        std::optional<QString> value;
        friend bool operator==(const Write &, const Write &) = default;
    };

    explicit MemorySecretStore(QString kind = QStringLiteral("Keychain"));
    ~MemorySecretStore() override;

    std::optional<QString> get(const SecretAccount &slot) override;
    qint32 set(const std::optional<QString> &value, const SecretAccount &slot) override;
    QString kind() const override { return m_kind; }
    void startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done) override;
    bool answersAtOnce() const override;

    // Seeds a value without counting it as a write.
    void put(const SecretAccount &slot, const QString &value);
    std::optional<QString> peek(const SecretAccount &slot) const;
    QList<Write> writes() const;
    int reads() const;
    int reads(const SecretAccount &slot) const;

    void failWrites(qint32 status);         // 0 stores again
    void garbleReadBack(bool on);           // get() answers something else than was stored
    void holdReads(bool on);                // startRead() waits for releaseReads()
    void releaseReads();                    // answers the held reads on this thread
    int heldReads() const;
    void holdWrites(bool on);               // set() blocks until releaseWrites()
    void releaseWrites();

private:
    struct HeldRead {
        SecretAccount slot;
        std::function<void(std::optional<QString>)> done;
    };

    const QString m_kind;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QHash<QString, QString> m_values;
    QList<Write> m_writes;
    QHash<QString, int> m_reads;
    qint32 m_failStatus = 0;
    bool m_garble = false;
    bool m_holdReads = false;
    bool m_holdWrites = false;
    QList<HeldRead> m_heldReads;
};
