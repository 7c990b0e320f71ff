// libFuzzer's side of a fuzz program: exactly one target is linked in.
#include "FuzzEnvironment.h"
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (fuzz::targets().size() != 1) {
        std::fprintf(stderr, "a fuzz program links exactly one target\n");
        std::abort();
    }
    fuzz::setUpOnce(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, as the program's reads hand over a buffer of their own: the sanitizer then
    // sees the exact end of the bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzz::targets().front().entry(bytes);
    return 0;
}
