#include "feeds/traffic/TrafficFeed.h"

#include "core/AppSettings.h"
#include "foundation/ByteFormat.h"
#include "foundation/Timing.h"
#include "platform/ToolRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QHostInfo>
#include <QPointer>
#include <QStringDecoder>


#include <netdb.h>

#include <algorithm>
#include <coroutine>

namespace {

// The system's services database (/etc/services).
std::optional<QString> trafficServiceName(qint64 port, const QString &protocol)
{
    if (port < 1 || port > 65535)
        return std::nullopt;
    struct servent entry {};
    struct servent *found = nullptr;
    char buffer[1024];
    const QByteArray proto = protocol.toLatin1();
    if (getservbyport_r(htons(quint16(port)), proto.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->s_name)
        return std::nullopt;
    return QString::fromLatin1(found->s_name);
}

// One reverse lookup through the system resolver; the address itself counts as no name.
struct TrafficLookup {
    QString address;
    QString name;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QHostInfo::lookupHost(address, QCoreApplication::instance(), [this, waiting](const QHostInfo &info) {
            if (info.error() == QHostInfo::NoError && info.hostName() != address)
                name = info.hostName();
            waiting.resume();
        });
    }
    QString await_resume() const { return name; }
};

QCoro::Task<std::optional<QString>> trafficReverse(QString address)
{
    // A named awaiter: g++ 12 destroys a braced temporary awaiter built inside the co_await
    // expression twice.
    TrafficLookup lookup{address, QString()};
    const QString name = co_await lookup;
    co_return name.isEmpty() ? std::nullopt : std::optional(name);
}

quint64 trafficSum(const Traffic::Counters &pair)
{
    return pair.first + pair.second;
}

// The pairs of `table` as a list, largest first.
QList<std::pair<QString, Traffic::Counters>> trafficOrdered(const Traffic::CounterTable &table)
{
    QList<std::pair<QString, Traffic::Counters>> rows;
    for (auto it = table.begin(); it != table.end(); ++it)
        rows.append({it.key(), it.value()});
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return trafficSum(a.second) > trafficSum(b.second); });
    return rows;
}

void trafficAdd(Traffic::CounterTable &table, const QString &key, const Traffic::Counters &pair)
{
    Traffic::Counters &sum = table[key];
    sum.first += pair.first;
    sum.second += pair.second;
}

} // namespace

TrafficFeed::TrafficFeed(FeedContext context)
    : TrafficFeed(std::move(context), Seams{})
{
}

TrafficFeed::TrafficFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
{
    if (!m_seams.sample)
        m_stats = std::make_unique<NetworkStats>();
    if (!m_seams.serviceName)
        m_seams.serviceName = trafficServiceName;
    if (!m_seams.reverse)
        m_seams.reverse = trafficReverse;
}

TrafficFeed::~TrafficFeed() = default;

void TrafficFeed::start()
{
    run(m_loop.restart());
}

void TrafficFeed::stop()
{
    m_loop.cancel();
}

bool TrafficFeed::wanted() const
{
    return m_context.quickWanted && m_context.quickWanted();
}

qint64 TrafficFeed::window() const
{
    return m_context.setting(&AppSettings::trafficWindow, qint64(10));
}

NetworkStats::Sample TrafficFeed::sampleRates()
{
    return m_seams.sample ? m_seams.sample() : m_stats->sample();
}

QCoro::Task<> TrafficFeed::run(CancelToken cancel)
{
    const QPointer<TrafficFeed> self(this);
    while (!cancel.isCancelled() && self) {
        const bool active = wanted();
        if (active) {
            auto stepping = step(cancel);
            co_await std::move(stepping);
            if (!self || cancel.isCancelled())
                co_return;
        } else {
            reset();
        }
        const std::function<bool()> changedMind = [this, self, active] { return !self || wanted() != active; };
        auto sleeping = m_wake.sleepUntil(active ? stepWait : idleWait, changedMind, cancel);
        co_await std::move(sleeping);
    }
}

void TrafficFeed::reset()
{
    if (!m_prevConns && m_rates.isEmpty())
        return;
    m_prevConns.reset();
    m_rates.clear();
    m_buckets.clear();
    sampleRates();
    m_tick = 0;
    Q_EMIT changed();
}

QCoro::Task<> TrafficFeed::step(CancelToken cancel)
{
    const QPointer<TrafficFeed> self(this);
    const QDateTime now = Timing::now();
    const NetworkStats::Sample sample = sampleRates();
    if (m_tick > 0)
        m_rates.append({now, sample.downBytesPerSec, sample.upBytesPerSec});
    const qint64 windowMs = 60 * 1000 * std::max<qint64>(1, window());
    const auto old = [&now, windowMs](const QDateTime &at) { return at.msecsTo(now) > windowMs; };
    m_rates.removeIf([&old](const Rate &rate) { return old(rate.at); });
    if (m_tick % 2 == 0) {
        auto sampling = sampleSs(now, cancel);
        co_await std::move(sampling);
        if (!self || cancel.isCancelled())
            co_return;
    }
    m_buckets.removeIf([&old](const Bucket &bucket) { return old(bucket.at); });
    ++m_tick;
    m_updatedAt = now;
    Q_EMIT changed();
}

std::optional<QString> TrafficFeed::comm(qint64 pid) const
{
    QFile file(m_seams.proc + u'/' + QString::number(pid) + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromUtf8(file.read(256)).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

QString TrafficFeed::programName(qint64 pid, const QString &printed)
{
    if (pid == 0)
        return QStringLiteral("Linux");
    const auto cached = m_appNames.constFind(pid);
    if (cached != m_appNames.constEnd())
        return *cached;
    QString name = printed;
    const QString exe = QFileInfo(m_seams.proc + u'/' + QString::number(pid) + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        QString path = exe;
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        if (const std::optional<QString> fromPath = Traffic::appName(path))
            name = *fromPath;
    }
    if (m_appNames.size() > maxAppNames)
        m_appNames.clear();
    m_appNames.insert(pid, name);
    return name;
}

QCoro::Task<> TrafficFeed::sampleSs(QDateTime now, CancelToken cancel)
{
    const QPointer<TrafficFeed> self(this);
    ToolRun run;
    run.program = m_seams.ss;
    run.arguments = {QStringLiteral("-tinpHO"), QStringLiteral("state"), QStringLiteral("established")};
    run.timeoutSeconds = ssTimeout;
    run.maxOutputBytes = 32 * 1024 * 1024;
    auto running = ToolRunner::run(std::move(run));
    const ToolResult result = co_await std::move(running);
    if (!self || cancel.isCancelled())
        co_return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(result.output);
    if (!result.succeeded() || decoder.hasError()) {
        m_lastError = QStringLiteral("ss did not answer.");
        co_return;
    }
    m_lastError.reset();

    Traffic::CounterTable current;
    QHash<QString, QString> serviceOf;
    QHash<QString, std::pair<qint64, QString>> processOf;
    QHash<QString, QString> hosts;
    const QList<Traffic::Process> processes = Traffic::parseSs(text, [this](qint64 pid) { return comm(pid); });
    for (const Traffic::Process &process : processes) {
        for (const Traffic::Connection &connection : process.connections) {
            if (Traffic::isLoopback(connection.remoteIP))
                continue;
            const QString key = QString::number(process.pid) + u' ' + connection.key();
            current.insert(key, {connection.bytesIn, connection.bytesOut});
            hosts.insert(key, connection.remoteIP);
            processOf.insert(key, {process.pid, process.name});
            serviceOf.insert(key, Traffic::service(connection.localPort, connection.remotePort, m_seams.serviceName, connection.proto));
        }
    }
    if (m_prevConns) {
        Bucket bucket;
        bucket.at = now;
        const Traffic::CounterTable growth = Traffic::delta(current, *m_prevConns);
        for (auto it = growth.begin(); it != growth.end(); ++it) {
            trafficAdd(bucket.hosts, hosts.value(it.key()), it.value());
            trafficAdd(bucket.services, serviceOf.value(it.key(), QStringLiteral("?")), it.value());
            const auto owner = processOf.constFind(it.key());
            if (owner != processOf.constEnd())
                trafficAdd(bucket.programs, programName(owner->first, owner->second), it.value());
        }
        m_buckets.append(bucket);
        resolve(bucket.hosts.keys());
    }
    m_prevConns = current;
    m_connHost = hosts;
}

void TrafficFeed::resolve(const QStringList &addresses)
{
    QStringList batch;
    for (const QString &address : addresses) {
        if (batch.size() >= lookupsPerRun)
            break;
        if (!m_names.contains(address) && !m_resolving.contains(address) && !batch.contains(address))
            batch.append(address);
    }
    if (batch.isEmpty())
        return;
    for (const QString &address : std::as_const(batch))
        m_resolving.insert(address);
    resolveBatch(batch);
}

QCoro::Task<> TrafficFeed::resolveBatch(QStringList batch)
{
    const QPointer<TrafficFeed> self(this);
    const auto reverse = m_seams.reverse; // the feed may be gone while a lookup runs
    QHash<QString, QString> found;
    for (const QString &address : batch) {
        auto looking = reverse(address);
        const std::optional<QString> name = co_await std::move(looking);
        found.insert(address, name ? Traffic::domain(*name) : address);
    }
    if (!self)
        co_return;
    if (m_names.size() > maxNames)
        m_names.clear();
    for (auto it = found.begin(); it != found.end(); ++it) {
        m_names.insert(it.key(), it.value());
        m_resolving.remove(it.key());
    }
    Q_EMIT changed();
}

QJsonObject TrafficFeed::snapshot() const
{
    const QDateTime now = Timing::now();
    QJsonObject card{{QStringLiteral("at"), now.toSecsSinceEpoch()}, {QStringLiteral("window"), window()}};
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    if (!m_rates.isEmpty())
        card.insert(QStringLiteral("rate"), QJsonObject{{QStringLiteral("down"), m_rates.last().down}, {QStringLiteral("up"), m_rates.last().up}});
    if (m_rates.isEmpty() && m_buckets.isEmpty()) {
        card.insert(QStringLiteral("warming"), true);
        return card;
    }
    QJsonArray down;
    QJsonArray up;
    for (const Rate &rate : m_rates) {
        down.append(qint64(std::max(0.0, rate.down)));
        up.append(qint64(std::max(0.0, rate.up)));
    }
    card.insert(QStringLiteral("chart"), QJsonObject{{QStringLiteral("down"), down},
                                                     {QStringLiteral("up"), up},
                                                     {QStringLiteral("from"), m_rates.isEmpty() ? 0 : m_rates.first().at.toSecsSinceEpoch()}});

    Traffic::CounterTable hosts;
    Traffic::CounterTable services;
    Traffic::CounterTable programs;
    for (const Bucket &bucket : m_buckets) {
        for (auto it = bucket.hosts.begin(); it != bucket.hosts.end(); ++it)
            trafficAdd(hosts, it.key(), it.value());
        for (auto it = bucket.services.begin(); it != bucket.services.end(); ++it)
            trafficAdd(services, it.key(), it.value());
        for (auto it = bucket.programs.begin(); it != bucket.programs.end(); ++it)
            trafficAdd(programs, it.key(), it.value());
    }
    // Hosts group by their shown name; a group is local when its largest address is.
    QList<std::pair<QString, Traffic::Counters>> groups;
    QHash<QString, bool> groupLocal;
    for (const auto &[address, pair] : trafficOrdered(hosts)) {
        const QString shown = m_names.value(address, address);
        const auto known = std::find_if(groups.begin(), groups.end(), [&shown](const auto &g) { return g.first == shown; });
        if (known == groups.end()) {
            groups.append({shown, pair});
            groupLocal.insert(shown, Traffic::isLocal(address));
        } else {
            known->second.first += pair.first;
            known->second.second += pair.second;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return trafficSum(a.second) > trafficSum(b.second); });
    QJsonArray hostRows;
    for (qsizetype i = 0; i < std::min<qsizetype>(listRows, groups.size()); ++i)
        hostRows.append(QJsonObject{{QStringLiteral("name"), groups.at(i).first},
                                    {QStringLiteral("in"), qint64(groups.at(i).second.first)},
                                    {QStringLiteral("out"), qint64(groups.at(i).second.second)},
                                    {QStringLiteral("local"), groupLocal.value(groups.at(i).first)}});
    card.insert(QStringLiteral("hosts"), hostRows);
    const auto rowsOf = [](const Traffic::CounterTable &table) {
        QJsonArray rows;
        const auto ordered = trafficOrdered(table);
        for (qsizetype i = 0; i < std::min<qsizetype>(listRows, ordered.size()); ++i)
            rows.append(QJsonObject{{QStringLiteral("name"), ordered.at(i).first},
                                    {QStringLiteral("in"), qint64(ordered.at(i).second.first)},
                                    {QStringLiteral("out"), qint64(ordered.at(i).second.second)}});
        return rows;
    };
    card.insert(QStringLiteral("services"), rowsOf(services));
    card.insert(QStringLiteral("programs"), rowsOf(programs));

    double totalIn = 0;
    double totalOut = 0;
    for (qsizetype i = 1; i < m_rates.size(); ++i) {
        const double seconds = double(m_rates.at(i - 1).at.msecsTo(m_rates.at(i).at)) / 1000.0;
        totalIn += m_rates.at(i).down * seconds;
        totalOut += m_rates.at(i).up * seconds;
    }
    card.insert(QStringLiteral("total"), QJsonObject{{QStringLiteral("in"), qint64(std::max(0.0, totalIn))},
                                                     {QStringLiteral("out"), qint64(std::max(0.0, totalOut))}});
    card.insert(QStringLiteral("since"), (m_rates.isEmpty() ? now : m_rates.first().at).toSecsSinceEpoch());
    return card;
}

std::optional<Feed::HomeLine> TrafficFeed::homeLine() const
{
    if (m_rates.isEmpty())
        return std::nullopt;
    const Rate &last = m_rates.last();
    const QString line = QStringLiteral("↓ ") + ByteFormat::perSec(last.down) + QStringLiteral("  ↑ ") + ByteFormat::perSec(last.up);
    return HomeLine{line, last.down + last.up > liveBytesPerSec ? QStringLiteral("live") : QString(), std::nullopt, {}};
}

