// Push answers over the persistent link while the main thread is busy: the fake bar pushes
// 100 times a second over loopback TLS for QUILLMOR_BENCH_SECONDS (default 60) while the
// main thread is blocked for 500 ms at a time. The link answers on the bar I/O thread;
// like the application, the handler answers GET_VOLUME there and hands CPU and NETWORK to
// the main thread. Reported: p50/p99 answer latency per push type, and beside it the round
// trip of one line over a bare TLS socket to the same fake bar.
#include "foundation/BarIoThread.h"
#include "protocol/DiveVezLink.h"
#include "support/FakeBarThread.h"
#include "foundation/OneShot.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace {
constexpr int kPushesPerSecond = 100;
constexpr int kBlockedMs = 500;
constexpr int kEchoRoundTrips = 5000;
constexpr qint64 kActEcho = 99;

int benchSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUILLMOR_BENCH_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

// Send times of the pushes and the latencies of their answers, kept on the bar's thread.
struct Stopwatch {
    QMutex lock;
    QElapsedTimer clock;
    std::map<QString, std::pair<QString, qint64>> sent; // id -> type, ns
    std::map<QString, std::vector<double>> latencyMs;   // type -> answers
    int pushes = 0;
};

QCoro::Task<std::optional<QByteArray>> answerOnMainThread(QString type, QObject *ioContext)
{
    const OneShot<std::optional<QByteArray>> done;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done, ioContext, type] {
            // What the model's handler would compute from its samplers.
            const QByteArray answer = type == QLatin1String("CPU") ? QByteArray("12")
                                                                   : QByteArray("{\"totalReceived\":123456789,\"totalSent\":98765}");
            QMetaObject::invokeMethod(ioContext, [done, answer] { done.finish(answer); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    co_return co_await done;
}

QCoro::Task<std::optional<QByteArray>> answerAtOnce(QByteArray answer)
{
    co_return answer;
}

// Blocks the main thread for 500 ms at a time, with a short breath of event handling.
void busyMainThread(qint64 forMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forMs) {
        QThread::msleep(kBlockedMs);
        QElapsedTimer breath;
        breath.start();
        while (breath.elapsed() < 10)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void runPushes(benchmark::State &state, const QStringList &types)
{
    const int seconds = benchSeconds();
    FakeBarThread bar;
    auto stopwatch = std::make_shared<Stopwatch>();
    stopwatch->clock.start();
    QTimer *pusher = nullptr;
    bar.run([&](FakeBar &fake) {
        QObject::connect(&fake, &FakeBar::lineReceived, &fake, [stopwatch](const QByteArray &line) {
            const QJsonObject frame = QJsonDocument::fromJson(line).object();
            if (frame.value("act").toInteger() != Proto::actPushMessage)
                return;
            QMutexLocker lock(&stopwatch->lock);
            const auto it = stopwatch->sent.find(frame.value("id").toString());
            if (it == stopwatch->sent.end())
                return;
            stopwatch->latencyMs[it->second.first].push_back(double(stopwatch->clock.nsecsElapsed() - it->second.second) / 1e6);
            stopwatch->sent.erase(it);
        });
        pusher = new QTimer(&fake);
        pusher->setTimerType(Qt::PreciseTimer);
        pusher->setInterval(1000 / kPushesPerSecond);
        QObject::connect(pusher, &QTimer::timeout, &fake, [stopwatch, types, &fake] {
            QMutexLocker lock(&stopwatch->lock);
            const QString type = types.at(stopwatch->pushes % types.size());
            const QString id = QString::number(++stopwatch->pushes);
            stopwatch->sent[id] = {type, stopwatch->clock.nsecsElapsed()};
            lock.unlock();
            fake.pushMessage(id, type);
        });
    });

    BarIoThread io;
    auto *link = new DiveVezLink(FakeBar::host(), QStringLiteral("fake-bar-token"), bar.identity().fingerprint, bar.port());
    link->moveToThread(io.thread());
    QObject *ioContext = io.context();
    link->start({}, [ioContext](QString type, std::optional<QByteArray>) -> QCoro::Task<std::optional<QByteArray>> {
        if (type == QLatin1String("GET_VOLUME"))
            return answerAtOnce(QByteArrayLiteral("50"));
        return answerOnMainThread(type, ioContext);
    });
    QElapsedTimer waiting;
    waiting.start();
    while (link->state() != DiveVezLink::State::connected() && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (link->state() != DiveVezLink::State::connected()) {
        state.SkipWithError("the link did not connect");
        QMetaObject::invokeMethod(ioContext, [link] { delete link; }, Qt::BlockingQueuedConnection);
        return;
    }

    for (auto _ : state) {
        bar.run([&](FakeBar &) { pusher->start(); });
        busyMainThread(qint64(seconds) * 1000);
        bar.run([&](FakeBar &) { pusher->stop(); });
        // Let the last answers come in.
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QMutexLocker lock(&stopwatch->lock);
    for (const QString &type : types) {
        const std::vector<double> &values = stopwatch->latencyMs[type];
        state.counters[(type + QStringLiteral("_p50_ms")).toStdString()] = percentile(values, 0.50);
        state.counters[(type + QStringLiteral("_p99_ms")).toStdString()] = percentile(values, 0.99);
        state.counters[(type + QStringLiteral("_answered")).toStdString()] = double(values.size());
    }
    state.counters["pushes"] = stopwatch->pushes;
    state.counters["unanswered"] = double(stopwatch->sent.size());
    state.counters["seconds"] = seconds;
    lock.unlock();
    QMetaObject::invokeMethod(ioContext, [link] { delete link; }, Qt::BlockingQueuedConnection);
}

// Volume pushes alone: the main thread never takes part in an answer.
void BM_VolumePushesWhileMainThreadBlocked(benchmark::State &state)
{
    runPushes(state, {QStringLiteral("GET_VOLUME")});
}

// The three types in turn, 100 pushes a second in all; CPU and NETWORK wait for the main
// thread, and the link reads the next push only after the answer before it.
void BM_MixedPushesWhileMainThreadBlocked(benchmark::State &state)
{
    runPushes(state, {QStringLiteral("GET_VOLUME"), QStringLiteral("CPU"), QStringLiteral("NETWORK")});
}

// One line out and back over a bare TLS socket to the same fake bar, which echoes it.
void BM_BareTlsEchoRoundTrip(benchmark::State &state)
{
    FakeBarThread bar;
    bar.run([](FakeBar &fake) {
        fake.on(kActEcho, [](FakeBarConnection &connection, const QJsonObject &frame) { connection.sendJson(frame); });
    });
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(FakeBar::host(), bar.port());
    if (!socket.waitForEncrypted(10000)) {
        state.SkipWithError("no TLS connection to the fake bar");
        return;
    }
    const QByteArray line = "{\"act\":99,\"id\":\"echo\"}\n";
    std::vector<double> latencyMs;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < kEchoRoundTrips; ++i) {
            clock.start();
            socket.write(line);
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            socket.readLine();
            latencyMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["echo_p50_ms"] = percentile(latencyMs, 0.50);
    state.counters["echo_p99_ms"] = percentile(latencyMs, 0.99);
    state.counters["round_trips"] = double(latencyMs.size());
}

BENCHMARK(BM_BareTlsEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumePushesWhileMainThreadBlocked)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPushesWhileMainThreadBlocked)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment::prepareProcess(); // a temporary home for the test certificates
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
