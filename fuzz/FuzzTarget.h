#pragma once
// One fuzz target: the function that hands outside bytes to a reader exactly as the program
// does. A target file names itself with QUILLMOR_FUZZ_TARGET(name); the fuzz build links each
// file into a libFuzzer program of its own, the usual build links them all into the replay
// test that feeds every file of fuzz/corpus/<name>/ through its target once.

#include <QtCore/QByteArray>

#include <vector>

namespace fuzz {

using Entry = void (*)(const QByteArray &bytes);

struct Target {
    const char *name;
    Entry entry;
};

// The targets linked into this program, in link order.
std::vector<Target> &targets();

struct Registration {
    Registration(const char *name, Entry entry) { targets().push_back({name, entry}); }
};

} // namespace fuzz

#define QUILLMOR_FUZZ_TARGET(name)                                                   \
    static void fuzz_##name(const QByteArray &bytes);                                \
    static const fuzz::Registration fuzz_##name##_registration(#name, &fuzz_##name); \
    static void fuzz_##name(const QByteArray &bytes)
