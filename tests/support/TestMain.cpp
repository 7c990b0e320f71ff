#include "support/TestMain.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {
struct Entry {
    const char *name;
    TestMain::Factory factory;
};
std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

TestMain::Registration::Registration(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory)});
}

int main(int argc, char *argv[])
{
    TestEnvironment::prepareProcess();
    QApplication app(argc, argv);
    TestEnvironment::prepareApplication();

    const QByteArray only = qgetenv("QUILLMOR_TEST_CLASS");
    int failures = 0;
    for (const Entry &entry : registry()) {
        if (!only.isEmpty() && only != entry.name)
            continue;
        std::unique_ptr<QObject> test = entry.factory();
        failures += QTest::qExec(test.get(), argc, argv);
        TestEnvironment::resetBetweenClasses();
    }
    std::printf("%d test classes, %d failed\n", int(registry().size()), failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
