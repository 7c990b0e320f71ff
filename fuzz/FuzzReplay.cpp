// The replay of the fuzz corpus in the usual build: every file of fuzz/corpus/<target>/
// goes once through its target's entry, the same function the fuzz programs call.
//
//   fuzz_replay [corpus folder]           every target over its corpus (the test)
//   fuzz_replay TARGET FILE...            one target over the named files (a reproducer)

#include "FuzzEnvironment.h"
#include "FuzzTarget.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cstdio>
#include <cstring>

namespace {

const fuzz::Target *findTarget(const char *name)
{
    for (const fuzz::Target &target : fuzz::targets()) {
        if (std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

bool feed(const fuzz::Target &target, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "FAIL %s: cannot read %s\n", target.name, qPrintable(path));
        return false;
    }
    // Printed before the call: a crash leaves the file it came from as the last line.
    std::fprintf(stderr, "%s %s\n", target.name, qPrintable(QFileInfo(path).fileName()));
    target.entry(file.readAll());
    return true;
}

int replayAll(const QString &corpusRoot)
{
    const QDir root(corpusRoot);
    int failures = 0;
    int inputs = 0;
    QSet<QString> names;
    QElapsedTimer timer;
    timer.start();
    for (const fuzz::Target &target : fuzz::targets()) {
        names.insert(QString::fromLatin1(target.name));
        const QDir folder(root.filePath(QString::fromLatin1(target.name)));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        if (files.isEmpty()) {
            std::fprintf(stderr, "FAIL %s: no seeds in %s\n", target.name, qPrintable(folder.path()));
            ++failures;
        }
        for (const QString &file : files) {
            failures += feed(target, folder.filePath(file)) ? 0 : 1;
            ++inputs;
        }
    }
    // A corpus folder whose target was renamed or dropped would silently stop being replayed.
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!names.contains(folder)) {
            std::fprintf(stderr, "FAIL corpus folder %s has no target\n", qPrintable(folder));
            ++failures;
        }
    }
    std::fprintf(stderr, "%d inputs through %d targets in %lld ms, %d failures\n", inputs,
                 int(fuzz::targets().size()), static_cast<long long>(timer.elapsed()), failures);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    fuzz::setUpOnce(argc, argv);
    if (argc >= 3) {
        const fuzz::Target *target = findTarget(argv[1]);
        if (!target) {
            std::fprintf(stderr, "no target %s\n", argv[1]);
            return 2;
        }
        bool ok = true;
        for (int i = 2; i < argc; ++i)
            ok = feed(*target, QString::fromLocal8Bit(argv[i])) && ok;
        return ok ? 0 : 1;
    }
    const QString corpus = argc == 2 ? QString::fromLocal8Bit(argv[1])
                                     : QStringLiteral(QUILLMOR_FUZZ_CORPUS);
    return replayAll(corpus);
}
