#include "support/MemorySecretStore.h"

MemorySecretStore::MemorySecretStore(QString kind)
    : m_kind(std::move(kind))
{
}

MemorySecretStore::~MemorySecretStore()
{
    releaseWrites();
}

std::optional<QString> MemorySecretStore::get(const SecretAccount &slot)
{
    std::lock_guard lock(m_mutex);
    ++m_reads[slot.account()];
    const auto it = m_values.constFind(slot.account());
    if (it == m_values.cend())
        return std::nullopt;
    return m_garble ? *it + QStringLiteral("~") : *it;
}

qint32 MemorySecretStore::set(const std::optional<QString> &value, const SecretAccount &slot)
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return !m_holdWrites; });
    m_writes.append({slot.account(), value});
    if (m_failStatus != 0)
        return m_failStatus;
    if (value && !value->isEmpty())
        m_values.insert(slot.account(), *value);
    else
        m_values.remove(slot.account());
    return 0;
}

void MemorySecretStore::startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_holdReads) {
            m_heldReads.append({slot, std::move(done)});
            return;
        }
    }
    done(get(slot));
}

bool MemorySecretStore::answersAtOnce() const
{
    std::lock_guard lock(m_mutex);
    return !m_holdReads;
}

void MemorySecretStore::put(const SecretAccount &slot, const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_values.insert(slot.account(), value);
}

std::optional<QString> MemorySecretStore::peek(const SecretAccount &slot) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.constFind(slot.account());
    return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QList<MemorySecretStore::Write> MemorySecretStore::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int MemorySecretStore::reads() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int n : m_reads)
        total += n;
    return total;
}

int MemorySecretStore::reads(const SecretAccount &slot) const
{
    std::lock_guard lock(m_mutex);
    return m_reads.value(slot.account());
}

void MemorySecretStore::failWrites(qint32 status)
{
    std::lock_guard lock(m_mutex);
    m_failStatus = status;
}

void MemorySecretStore::garbleReadBack(bool on)
{
    std::lock_guard lock(m_mutex);
    m_garble = on;
}

void MemorySecretStore::holdReads(bool on)
{
    std::lock_guard lock(m_mutex);
    m_holdReads = on;
}

void MemorySecretStore::releaseReads()
{
    QList<HeldRead> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_heldReads);
        m_holdReads = false;
    }
    for (HeldRead &read : held)
        read.done(get(read.slot));
}

int MemorySecretStore::heldReads() const
{
    std::lock_guard lock(m_mutex);
    return int(m_heldReads.size());
}

void MemorySecretStore::holdWrites(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_holdWrites = on;
    }
    m_released.notify_all();
}

void MemorySecretStore::releaseWrites()
{
    holdWrites(false);
}
