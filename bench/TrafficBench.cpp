// Cost of the Traffic page's reading beside the tool it reads: with 2,000 loopback TCP
// connections open, one run of `ss -tinpHO state established` beside our parse, delta and
// bucket sums of its output (targets: ours within 10 % of the run). And the router's
// answer: Connection::asusJSON of a 1 MB answer that needs the repair, beside
// QJsonDocument::fromJson of the repaired text (target: within 2×).
#include "feeds/connection/Connection.h"
#include "feeds/traffic/Traffic.h"

#include <QJsonDocument>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Pairs of connected loopback sockets, closed when the object goes.
class LoopbackConnections
{
public:
    explicit LoopbackConnections(int count)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 4096) != 0
            || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_fds.push_back(listener);
        for (int i = 0; i < count; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(client);
                break;
            }
            m_fds.push_back(client);
            m_fds.push_back(accept(listener, nullptr, nullptr));
            (void)!::write(client, "x", 1);
        }
    }
    ~LoopbackConnections()
    {
        for (int fd : m_fds)
            ::close(fd);
    }

private:
    std::vector<int> m_fds;
};

QByteArray runSs()
{
    QProcess ss;
    ss.start(QStringLiteral("/usr/bin/ss"), {QStringLiteral("-tinpHO"), QStringLiteral("state"), QStringLiteral("established")});
    ss.waitForFinished(30000);
    return ss.readAllStandardOutput();
}

LoopbackConnections &connections()
{
    static LoopbackConnections open(2000);
    return open;
}

void BM_SsRun(benchmark::State &state)
{
    connections();
    for (auto _ : state)
        benchmark::DoNotOptimize(runSs());
}
BENCHMARK(BM_SsRun)->Unit(benchmark::kMillisecond);

// What a tool run costs the feed once the text is in: parse, the counter table, the delta
// against the run before, and the bucket's sums by host, service and program.
void BM_SsRead(benchmark::State &state)
{
    connections();
    const QString text = QString::fromUtf8(runSs());
    Traffic::CounterTable previous;
    for (auto _ : state) {
        Traffic::CounterTable current;
        QHash<QString, QString> hosts;
        QHash<QString, QString> services;
        for (const Traffic::Process &process : Traffic::parseSs(text, [](qint64) { return std::optional<QString>(QStringLiteral("p")); })) {
            for (const Traffic::Connection &connection : process.connections) {
                const QString key = QString::number(process.pid) + u' ' + connection.key();
                current.insert(key, {connection.bytesIn, connection.bytesOut});
                hosts.insert(key, connection.remoteIP);
                services.insert(key, Traffic::service(connection.localPort, connection.remotePort, {}, connection.proto));
            }
        }
        Traffic::CounterTable byHost;
        Traffic::CounterTable byService;
        const Traffic::CounterTable growth = Traffic::delta(current, previous);
        for (auto it = growth.begin(); it != growth.end(); ++it) {
            byHost[hosts.value(it.key())].first += it->first;
            byService[services.value(it.key())].first += it->first;
        }
        benchmark::DoNotOptimize(byHost);
        benchmark::DoNotOptimize(byService);
        previous = current;
    }
    state.counters["lines"] = double(text.count(u'\n'));
}
BENCHMARK(BM_SsRead)->Unit(benchmark::kMillisecond);

// About 1 MB of a router's answer written as the router writes it: node lists as objects
// without keys, trailing commas.
QByteArray brokenAnswer()
{
    QByteArray clients;
    QByteArray nodes;
    for (int i = 0; clients.size() < 900 * 1024; ++i) {
        clients += "\"AA:BB:CC:" + QByteArray::number(i) + "\":{\"isOnline\":\"1\",\"isWL\":\"" + QByteArray::number(i % 3)
                   + "\",\"name\":\"client " + QByteArray::number(i) + "\",\"amesh_papMac\":\"aa:bb\",},";
        if (i % 100 == 0)
            nodes += "{\"mac\":\"aa:bb\",\"alias\":\"node " + QByteArray::number(i) + "\",\"online\":\"1\",},";
    }
    return "{\"productid\":\"RT-AX92U\",\"get_clientlist\":{" + clients + "},\"get_cfg_clientlist\":{" + nodes + "},}";
}

void BM_AsusJSON(benchmark::State &state)
{
    const QByteArray answer = brokenAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(Connection::asusJSON(answer));
    state.SetBytesProcessed(qint64(state.iterations()) * answer.size());
}
BENCHMARK(BM_AsusJSON)->Unit(benchmark::kMillisecond);

void BM_FromJsonRepaired(benchmark::State &state)
{
    const QByteArray repaired = QJsonDocument(Connection::asusJSON(brokenAnswer())).toJson(QJsonDocument::Compact);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(repaired));
    state.SetBytesProcessed(qint64(state.iterations()) * repaired.size());
}
BENCHMARK(BM_FromJsonRepaired)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
