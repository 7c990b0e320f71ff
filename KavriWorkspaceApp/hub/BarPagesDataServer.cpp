// The data server's start-up: the hub, the two hooks, the admitted bar and its key, the
// server itself and the loop that keeps the bar's address, key and beacon current. Also the
// route for this computer's own figures, answered without the main thread.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "core/AreaContext.h"
#include "foundation/CancellableSleep.h"
#include "foundation/Json.h"
#include "foundation/NetworkStats.h"
#include "foundation/SystemStats.h"
#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

namespace {
const QString kFiguresPath = QStringLiteral("/monitor/stats.json");
const QString kGlancePath = QStringLiteral("/home/glance.json");
// Where the local address is worked out toward while no bar address is known.
const QString kNoBarAddress = QStringLiteral("192.168.255.255");

qint64 dataServerRounded(double value)
{
    return Json::roundedInt64(value).value_or(0);
}

double dataServerTenths(double value)
{
    return double(Json::roundedInt64(value * 10).value_or(0)) / 10;
}

} // namespace

// What the figures route keeps from one start-up; shared with every request in flight, so a
// later start-up replacing it frees nothing a request still uses. The samplers lock each
// sample themselves.
struct BarPages::Figures {
    std::shared_ptr<SystemStats> system;
    std::shared_ptr<NetworkStats> network;
    QString host;
    std::function<int()> diskUsedPercent;

    qint64 cpuNow() { return dataServerRounded(system->sample().cpuPercent); }

    QJsonObject answer()
    {
        const SystemStats::Sample machine = system->sample();
        const NetworkStats::Sample traffic = network->sample();
        return {{QStringLiteral("cpu"), dataServerRounded(machine.cpuPercent)},
                {QStringLiteral("mem"), dataServerRounded(machine.memPercent)},
                {QStringLiteral("memUsedGB"), dataServerTenths(machine.memUsedGB)},
                {QStringLiteral("memTotalGB"), dataServerTenths(machine.memTotalGB)},
                {QStringLiteral("down"), Json::truncatedInt64(traffic.downBytesPerSec).value_or(0)},
                {QStringLiteral("up"), Json::truncatedInt64(traffic.upBytesPerSec).value_or(0)},
                {QStringLiteral("disk"), diskUsedPercent ? diskUsedPercent() : 0},
                {QStringLiteral("host"), host},
                {QStringLiteral("t"), Timing::nowSecsSinceEpoch()}};
    }
};

MonitorServer &BarPages::dataServer() const
{
    return m_road.server ? *m_road.server : MonitorServer::shared();
}

MonitorServer::Route BarPages::dataServerRoute(std::shared_ptr<Figures> figures, std::shared_ptr<PageAnswers> answers)
{
    return [figures = std::move(figures), answers = std::move(answers)](const QString &path) -> std::optional<MonitorServer::Response> {
        // Answered even when the hub is gone; nothing here waits for the main thread.
        if (path == kFiguresPath)
            return MonitorServer::Response::json(figures->answer());
        if (path != kGlancePath)
            return route(*answers, path);
        return route(*answers, path, [&figures] { return figures->cpuNow(); });
    };
}

std::optional<MonitorServer::Response> BarPages::withMonitorLine(std::optional<MonitorServer::Response> answer, qint64 cpu)
{
    if (!answer || answer->status != QLatin1String("200 OK"))
        return answer;
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(answer->body, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return answer;
    QJsonObject glance = parsed.object();
    QJsonObject apps = glance.value(QLatin1String("apps")).toObject(); // empty unless an object
    apps.insert(QStringLiteral("monitor"), QJsonObject{{QStringLiteral("line"), QStringLiteral("CPU %1%").arg(cpu)}});
    glance.insert(QStringLiteral("apps"), apps);
    return MonitorServer::Response::json(glance);
}

void BarPages::startBarDataServer()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_barDataTask.cancel();

    auto figures = std::make_shared<Figures>();
    figures->system = std::make_shared<SystemStats>(m_road.procRoot, m_road.figuresSharedFor);
    figures->network = std::make_shared<NetworkStats>(m_road.procRoot, m_road.sysRoot, NetworkStats::Clock(), m_road.figuresSharedFor);
    figures->system->sample(); // the first request measures against this baseline
    figures->network->sample();
    figures->host = QSysInfo::machineHostName();
    if (figures->host.isEmpty())
        figures->host = QStringLiteral("Mac");
    figures->diskUsedPercent = m_road.diskUsedPercent;

    start();
    startAnswering();

    MonitorServer &server = dataServer();
    const QPointer<BarPages> hub(this);
    server.setActionRoute([hub](const QString &path) { return action(hub, path); });
    // Every page answer is read from what was made ahead: the socket loops answer it at once.
    server.setRoute(dataServerRoute(std::move(figures), m_answers), HttpListener::Answering::AtOnce);

    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar ? m_context.selectedBar() : std::nullopt;
    const std::optional<QString> address = bar && m_context.address ? m_context.address(bar->serialNo) : std::nullopt;
    server.setAllowedPeers(address ? QSet<QString>{*address} : QSet<QString>());
    server.setPeerKey(bar ? std::optional<QString>(m_context.store->barKey(bar->serialNo)) : std::nullopt);

    const std::optional<QString> failure = server.start(m_road.port);
    if (failure) {
        setBarDataError(*failure);
        if (m_context.say)
            m_context.say(QStringLiteral("The bar apps' data could not be served: ") + *failure);
        return;
    }
    setBarDataError(std::nullopt);
    runBarDataLoop(m_barDataTask.restart());
}

void BarPages::runBarDataLoop(CancelToken token)
{
    [](QPointer<BarPages> self, CancelToken token) -> QCoro::Task<> {
        while (self && !token.isCancelled()) {
            MonitorServer &server = self->dataServer();
            const AreaContext &context = self->m_context;
            const std::optional<Store::PairedDiveVez> bar = context.selectedBar ? context.selectedBar() : std::nullopt;
            const std::optional<QString> address = bar && context.address ? context.address(bar->serialNo) : std::nullopt;
            const std::optional<QString> key = bar ? std::optional<QString>(context.store->barKey(bar->serialNo)) : std::nullopt;
            server.setAllowedPeers(address ? QSet<QString>{*address} : QSet<QString>());
            server.setPeerKey(key);

            const std::optional<QString> base = server.baseURL(address.value_or(kNoBarAddress));
            if (base != self->barDataURL())
                self->setBarDataURL(base);
            if (base)
                self->m_road.beacon.send(*base, address, key);

            auto sleeping = cancellableSleep(self->m_road.loopSeconds, token);
            co_await std::move(sleeping);
        }
    }(this, std::move(token));
}
