// Push answers over the persistent link while the main thread is busy: a fake bar pushes 100
// times a second over loopback TLS for QUILLMOR_BENCH_SECONDS (default 60) while the main
// thread is blocked for 500 ms at a time. The answers are the application's own: a real
// model, linked to the fake bar, answers through its push router (the volume and this
// computer's figures on the bar I/O thread, the rest through a hop to the main thread).
// Reported: p50/p99 answer latency per push type and over all pushes, and, measured in the
// same run against the same fake bar, the round trip of one line over a bare TLS socket, so
// the two p99 figures can be set side by side: once before the pushes, and once alongside
// them, one round trip per push interval from a thread of its own, under the same load.
#include "core/AppModel.h"
#include "protocol/Proto.h"
#include "support/AppModelFixture.h"
#include "support/FakeBarThread.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {
constexpr int kPushesPerSecond = 100;
constexpr int kBlockedMs = 500;
constexpr int kEchoRoundTrips = 5000;
constexpr qint64 kActEcho = 99;
// What the persistent link, and only the link, sends every 3 s: it tells the link's
// connection apart from those that single operations open beside it.
constexpr qint64 kActHeartbeat = 20;
constexpr qint64 kHeartbeatWaitMs = 10000;
const QString kSerial = QStringLiteral("BENCH0001");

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

void waitUntil(const std::function<bool()> &done, qint64 forMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < forMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Send times of the pushes and the latencies of their answers, kept on the bar's thread.
struct Stopwatch {
    QMutex lock;
    QElapsedTimer clock;
    std::map<QString, std::pair<QString, qint64>> sent; // id -> type, ns
    std::map<QString, std::vector<double>> latencyMs;   // type -> answers
    std::vector<double> allMs;
    int pushes = 0;
};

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

// Round trips of one line out and back over a bare TLS socket to the fake bar, which
// echoes it: `count` of them, or one every `pauseMs` until `stop` is set. Empty when no
// connection came about. Blocking calls only, so it runs on any thread.
std::vector<double> echoRoundTrips(FakeBarThread &bar, int count, int pauseMs = 0, const std::atomic<bool> *stop = nullptr)
{
    bar.run([](FakeBar &fake) {
        fake.on(kActEcho, [](FakeBarConnection &connection, const QJsonObject &frame) { connection.sendJson(frame); });
    });
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(FakeBar::host(), bar.port());
    if (!socket.waitForEncrypted(10000))
        return {};
    const QByteArray line = "{\"act\":99,\"id\":\"echo\"}\n";
    std::vector<double> latencyMs;
    QElapsedTimer clock;
    for (int i = 0; stop ? !stop->load() : i < count; ++i) {
        clock.start();
        socket.write(line);
        // Only the echo ends the round trip.
        bool echoed = false;
        while (!echoed && (socket.canReadLine() || socket.waitForReadyRead(5000)))
            echoed = socket.canReadLine() && socket.readLine().contains("\"echo\"");
        latencyMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
    }
    socket.disconnectFromHost();
    return latencyMs;
}

// The same round trips on a thread of their own, one every push interval, while the pushes
// run: the bare echo under the very same load.
class EchoAlongside
{
public:
    explicit EchoAlongside(FakeBarThread &bar)
        : m_thread([this, &bar] { m_latencyMs = echoRoundTrips(bar, 0, 1000 / kPushesPerSecond, &m_stop); })
    {
    }
    std::vector<double> finish()
    {
        m_stop = true;
        m_thread.join();
        return m_latencyMs;
    }

private:
    std::atomic<bool> m_stop = false;
    std::vector<double> m_latencyMs;
    std::thread m_thread;
};

void runPushes(benchmark::State &state, const QStringList &types)
{
    const int seconds = benchSeconds();
    FakeBarThread bar;
    const std::vector<double> echoMs = echoRoundTrips(bar, kEchoRoundTrips);
    if (echoMs.empty()) {
        state.SkipWithError("no TLS connection to the fake bar");
        return;
    }

    auto stopwatch = std::make_shared<Stopwatch>();
    stopwatch->clock.start();
    QTimer *pusher = nullptr;
    QString token;
    auto linkConnection = std::make_shared<QPointer<FakeBarConnection>>();
    bar.run([&](FakeBar &fake) {
        token = fake.token();
        // What the model asks of a bar once it is linked.
        fake.servePropertyTable();
        fake.answer(Proto::actTriggerProfileChange);
        fake.on(kActHeartbeat, [linkConnection](FakeBarConnection &connection, const QJsonObject &) {
            *linkConnection = &connection;
        });
        QObject::connect(&fake, &FakeBar::lineReceived, &fake, [stopwatch](const QByteArray &line) {
            const QJsonObject frame = QJsonDocument::fromJson(line).object();
            if (frame.value("act").toInteger() != Proto::actPushMessage)
                return;
            QMutexLocker lock(&stopwatch->lock);
            const auto it = stopwatch->sent.find(frame.value("id").toString());
            if (it == stopwatch->sent.end())
                return;
            const double latency = double(stopwatch->clock.nsecsElapsed() - it->second.second) / 1e6;
            stopwatch->latencyMs[it->second.first].push_back(latency);
            stopwatch->allMs.push_back(latency);
            stopwatch->sent.erase(it);
        });
        pusher = new QTimer(&fake);
        pusher->setTimerType(Qt::PreciseTimer);
        pusher->setInterval(1000 / kPushesPerSecond);
        // To the link alone: a connection that never answers would hold back the bar's
        // later writes to it (small writes wait for the peer's acknowledgement).
        QObject::connect(pusher, &QTimer::timeout, &fake, [stopwatch, types, linkConnection] {
            if (!*linkConnection)
                return;
            QMutexLocker lock(&stopwatch->lock);
            const QString type = types.at(stopwatch->pushes % types.size());
            const QString id = QString::number(++stopwatch->pushes);
            stopwatch->sent[id] = {type, stopwatch->clock.nsecsElapsed()};
            lock.unlock();
            (*linkConnection)->sendJson({{"act", Proto::actPushMessage}, {"id", id}, {"data", QJsonObject{{"type", type}}}});
        });
    });

    // The application's model, linked to the fake bar as to a paired one.
    AppModelFixture fixture;
    fixture.addPairedBar(kSerial, QStringLiteral("Bench bar"), FakeBar::host(), bar.identity().fingerprint, token);
    fixture.setBarPorts(bar.port());
    AppModel &model = fixture.makeModel();
    waitUntil([&model] { return model.link() == DiveVezLink::State::connected(); }, 10000);
    if (model.link() != DiveVezLink::State::connected()) {
        state.SkipWithError("the link did not connect");
        return;
    }
    // The link's connection is the one its heartbeat comes over; single operations may
    // have connections of their own open meanwhile.
    const auto linkKnown = [&bar, linkConnection] {
        bool known = false;
        bar.run([&](FakeBar &) { known = *linkConnection && (*linkConnection)->isOpen(); });
        return known;
    };
    waitUntil(linkKnown, kHeartbeatWaitMs);
    if (!linkKnown()) {
        state.SkipWithError("no heartbeat came over the link");
        return;
    }
    waitUntil([] { return false; }, 500); // what the model does on connecting settles first

    std::vector<double> echoAlongsideMs;
    for (auto _ : state) {
        EchoAlongside echo(bar);
        bar.run([&](FakeBar &) { pusher->start(); });
        busyMainThread(qint64(seconds) * 1000);
        bar.run([&](FakeBar &) { pusher->stop(); });
        echoAlongsideMs = echo.finish();
        // Let the last answers come in.
        waitUntil([] { return false; }, 1500);
    }

    QMutexLocker lock(&stopwatch->lock);
    for (const QString &type : types) {
        const std::vector<double> &values = stopwatch->latencyMs[type];
        state.counters[(type + QStringLiteral("_p50_ms")).toStdString()] = percentile(values, 0.50);
        state.counters[(type + QStringLiteral("_p99_ms")).toStdString()] = percentile(values, 0.99);
        state.counters[(type + QStringLiteral("_answered")).toStdString()] = double(values.size());
    }
    const double allP99 = percentile(stopwatch->allMs, 0.99);
    const double echoP99 = percentile(echoAlongsideMs, 0.99);
    state.counters["all_p50_ms"] = percentile(stopwatch->allMs, 0.50);
    state.counters["all_p99_ms"] = allP99;
    // Before the pushes, alone; and alongside them, under the same load.
    state.counters["echo_before_p50_ms"] = percentile(echoMs, 0.50);
    state.counters["echo_before_p99_ms"] = percentile(echoMs, 0.99);
    state.counters["echo_alongside_p50_ms"] = percentile(echoAlongsideMs, 0.50);
    state.counters["echo_alongside_p99_ms"] = echoP99;
    state.counters["p99_over_echo_ms"] = allP99 - echoP99;
    state.counters["pushes"] = stopwatch->pushes;
    state.counters["unanswered"] = double(stopwatch->sent.size());
    state.counters["seconds"] = seconds;
}

// Volume pushes alone: the main thread never takes part in an answer.
void BM_VolumePushesWhileMainThreadBlocked(benchmark::State &state)
{
    runPushes(state, {QStringLiteral("GET_VOLUME")});
}

// The three types in turn, 100 pushes a second in all; all three are answered on the bar
// I/O thread, and the link reads the next push only after the answer before it.
void BM_MixedPushesWhileMainThreadBlocked(benchmark::State &state)
{
    runPushes(state, {QStringLiteral("GET_VOLUME"), QStringLiteral("CPU"), QStringLiteral("NETWORK")});
}

// The bare TLS round trip alone.
void BM_BareTlsEchoRoundTrip(benchmark::State &state)
{
    FakeBarThread bar;
    std::vector<double> latencyMs;
    for (auto _ : state)
        latencyMs = echoRoundTrips(bar, kEchoRoundTrips);
    if (latencyMs.empty()) {
        state.SkipWithError("no TLS connection to the fake bar");
        return;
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
    TestEnvironment::prepareProcess(); // a temporary home for the test certificates and the store
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
