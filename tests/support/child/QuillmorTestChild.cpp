#include "platform/ToolRunner.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstring>

#include <unistd.h>

namespace {
QCoro::Task<> startLongChild()
{
    ToolRun run;
    run.program = QStringLiteral("/bin/sleep");
    run.arguments = {QStringLiteral("600")};
    run.timeoutSeconds = 600;
    auto running = ToolRunner::run(run);
    co_await std::move(running);
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--middle") != 0) {
        // A tool that never ends by itself: a log tail, a hung command.
        for (;;)
            ::pause();
    }
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { startLongChild(); });
    return app.exec();
}
