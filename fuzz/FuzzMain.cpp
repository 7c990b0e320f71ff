// libFuzzer's side of a fuzz program: exactly one target is linked in.
#include "FuzzEnvironment.h"
#include "FuzzTarget.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// A memory blow-up is one input holding more than this at once. libFuzzer's own limit
// measures the whole process, which over a long run grows with the allocator's kept pages
// and the corpus whatever the reader does; this one counts the heap the input itself holds.
// QUILLMOR_FUZZ_HEAP_MB replaces the 256 MB (to show the check at work).
long long heapLimitBytes = 256LL * 1024 * 1024;

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void countMalloc(const volatile void *, size_t size)
{
    const long long now = liveBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size);
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void countFree(const volatile void *pointer)
{
    liveBytes.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void *>(pointer))),
                        std::memory_order_relaxed);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (fuzz::targets().size() != 1) {
        std::fprintf(stderr, "a fuzz program links exactly one target\n");
        std::abort();
    }
    fuzz::setUpOnce(*argc, *argv);
    if (const char *limit = std::getenv("QUILLMOR_FUZZ_HEAP_MB"); limit && std::atoll(limit) > 0)
        heapLimitBytes = std::atoll(limit) * 1024 * 1024;
    __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const long long before = liveBytes.load(std::memory_order_relaxed);
    peakBytes.store(before, std::memory_order_relaxed);
    {
        // A copy, as the program's reads hand over a buffer of their own: the sanitizer then
        // sees the exact end of the bytes.
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
        fuzz::targets().front().entry(bytes);
    }
    const long long held = peakBytes.load(std::memory_order_relaxed) - before;
    if (held > heapLimitBytes) {
        std::fprintf(stderr, "==%d== ERROR: memory blow-up: one input held %lld MB at once (limit %lld MB)\n", int(getpid()),
                     held >> 20, heapLimitBytes >> 20);
        std::abort();
    }
    return 0;
}
