#include "support/TestMain.h"
#include "support/TestEnvironment.h"

#include "platform/ToolRunner.h"
#include "protocol/Discovery.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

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
// Loops and operations stopped by the last tests resume from posted events to end: give
// them those turns, so the program ends with none of them left suspended. A scan or a tool
// run a test left behind ends by its own time-out (a few seconds at most).
void settle()
{
    if (!QTest::qWaitFor([] { return Discovery::listensUnderWay() == 0 && ToolRunner::runsUnderWay() == 0; }, 30000))
        std::fprintf(stderr, "still under way at the end: %d scans, %d tool runs\n", Discovery::listensUnderWay(),
                     ToolRunner::runsUnderWay());
    QElapsedTimer spent;
    spent.start();
    for (int quiet = 0; quiet < 3 && spent.elapsed() < 2000;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool worked = QThread::currentThread()->eventDispatcher()->processEvents(QEventLoop::AllEvents);
        quiet = worked ? 0 : quiet + 1;
        if (!worked)
            QThread::msleep(5);
    }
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
        QElapsedTimer took;
        took.start();
        std::unique_ptr<QObject> test = entry.factory();
        failures += QTest::qExec(test.get(), argc, argv);
        TestEnvironment::resetBetweenClasses();
        // Each class's time, so a class that starts waiting in real time shows.
        std::printf("%s: %.1f s\n", entry.name, double(took.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    settle();
    std::printf("%d test classes, %d failed\n", int(registry().size()), failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
