/*
 * Fills byte buffers from getrandom, or from the process-wide replacement installed through
 * setForTesting, which bytes() reads atomically on every call.
 */
#include "foundation/SecureRandom.h"

#include <atomic>
#include <cerrno>

#include <sys/random.h>

namespace {
std::atomic<SecureRandom::Source> g_source{nullptr};

std::optional<QByteArray> systemBytes(qsizetype count)
{
    QByteArray buffer(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(buffer.data() + filled, size_t(count - filled), 0);
        // A call cut short by a signal is retried; any other error, or a zero return, gives no
        // bytes rather than a partly filled buffer.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += n;
    }
    return buffer;
}
} // namespace

namespace SecureRandom {

std::optional<QByteArray> bytes(qsizetype count)
{
    if (count < 0)
        return std::nullopt;
    const Source source = g_source.load();
    return source ? source(count) : systemBytes(count);
}

void setForTesting(Source source)
{
    g_source.store(source);
}

} // namespace SecureRandom
