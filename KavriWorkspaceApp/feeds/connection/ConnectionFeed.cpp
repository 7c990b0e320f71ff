#include "feeds/connection/ConnectionFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "platform/ToolRunner.h"
#include "protocol/HttpTransportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace {

std::optional<QByteArray> connectionReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(64 * 1024);
}

bool connectionFlagSet(const QString &path)
{
    const std::optional<QByteArray> text = connectionReadFile(path);
    return text && text->trimmed() == "1";
}

// The channel and band of a frequency in MHz.
std::pair<int, QString> connectionChannel(double mhz)
{
    const int f = int(mhz);
    if (f >= 2412 && f <= 2484)
        return {f == 2484 ? 14 : (f - 2407) / 5, QStringLiteral("2.4 GHz")};
    if (f >= 5150 && f <= 5895)
        return {(f - 5000) / 5, QStringLiteral("5 GHz")};
    if (f >= 5955 && f <= 7115)
        return {(f - 5950) / 5, QStringLiteral("6 GHz")};
    return {0, QString()};
}

// The first number after `label` on a line of iw's output ("signal: -52 dBm").
std::optional<double> connectionIwFigure(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QStringLiteral("^\\s*") + QRegularExpression::escape(label)
                                         + QStringLiteral(":\\s*(-?\\d+(?:\\.\\d+)?)"),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

ConnectionFeed::ConnectionFeed(FeedContext context)
    : ConnectionFeed(std::move(context), Seams{})
{
}

ConnectionFeed::ConnectionFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_routerHttp(new FeedHttp(this))
{
    if (!m_seams.loadPin)
        m_seams.loadPin = [](const QString &name) { return Store::shared().loadSecret(name).value_or(QString()); };
    if (!m_seams.savePin)
        m_seams.savePin = [](const QString &name, const QString &value) { Store::shared().saveSecret(value, name, false); };
    if (m_seams.sites.isEmpty()) {
        const std::pair<const char *, FeedHosts::Host> rows[] = {
            {"Microsoft 365", FeedHosts::connectionMicrosoft}, {"Zoom", FeedHosts::connectionZoom},
            {"Google", FeedHosts::connectionGoogle},           {"GitHub", FeedHosts::connectionGitHub},
            {"Apple", FeedHosts::connectionApple},
        };
        for (const auto &[name, host] : rows)
            m_seams.sites.append({QString::fromUtf8(name), FeedHosts::base(host)});
    }
    // The router's own default name stands only while none is stored; a name cleared in
    // this run stays cleared.
    const QString storedUser = m_context.secret ? m_context.secret(userName) : QString();
    m_routerUser = storedUser.isEmpty() ? QStringLiteral("admin") : storedUser;
    m_routerPassword = m_context.secret ? m_context.secret(passwordName) : QString();
}

ConnectionFeed::~ConnectionFeed() = default;

void ConnectionFeed::start()
{
    run(m_loop.restart());
}

void ConnectionFeed::stop()
{
    m_loop.cancel();
}

bool ConnectionFeed::wanted() const
{
    return m_context.quickWanted && m_context.quickWanted();
}

void ConnectionFeed::setRouterUser(const QString &typed)
{
    if (typed == m_routerUser)
        return;
    m_routerUser = typed;
    if (m_context.setSecret)
        m_context.setSecret(userName, typed.trimmed());
    routerChanged();
}

void ConnectionFeed::setRouterPassword(const QString &typed)
{
    if (typed == m_routerPassword)
        return;
    m_routerPassword = typed;
    if (m_context.setSecret)
        m_context.setSecret(passwordName, typed);
    routerChanged();
}

bool ConnectionFeed::hasRouterLogin() const
{
    return !routerUser().trimmed().isEmpty() && !routerPassword().isEmpty();
}

void ConnectionFeed::routerChanged()
{
    m_asusToken.reset();
    m_routerRejected = false;
    m_routerError.reset();
    m_router.reset();
    m_routerAtMs.reset();
    m_routerForced = true;
    Q_EMIT changed();
    m_wake.signal();
}

void ConnectionFeed::retryRouter()
{
    m_routerRejected = false;
    m_routerAtMs.reset();
    m_routerForced = true;
    m_wake.signal();
}

QCoro::Task<> ConnectionFeed::run(CancelToken cancel)
{
    const QPointer<ConnectionFeed> self(this);
    while (!cancel.isCancelled() && self) {
        const bool active = wanted();
        if (active) {
            auto stepping = step(cancel);
            co_await std::move(stepping);
            if (!self || cancel.isCancelled())
                co_return;
        }
        const std::function<bool()> done = [this, self, active] { return !self || m_routerForced || wanted() != active; };
        auto sleeping = m_wake.sleepUntil(active ? activeWait : idleWait, done, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> ConnectionFeed::step(CancelToken cancel)
{
    const QPointer<ConnectionFeed> self(this);
    readRoute();
    {
        auto reading = readWiFi(cancel);
        co_await std::move(reading);
        if (!self || cancel.isCancelled())
            co_return;
    }

    const qint64 now = Timing::monotonicMs();
    if (m_gatewayIP && (!m_traceAtMs || now - *m_traceAtMs > qint64(traceAge * 1000))) {
        m_traceAtMs = now;
        const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("8"), QStringLiteral("-q"),
                                    QStringLiteral("1"),  QStringLiteral("-w"), QStringLiteral("1"), m_seams.targets.value(0)};
        auto tracing = runTool(m_seams.tools.traceroute, arguments, tracerouteTimeout);
        const std::optional<QString> output = co_await std::move(tracing);
        if (!self || cancel.isCancelled())
            co_return;
        m_ispIP = Connection::ispHop(Connection::traceroute(output.value_or(QString())));
    }

    // The four pings at once: each task runs until its first wait when made.
    auto gatewayPing = ping(m_gatewayIP);
    auto ispPing = ping(m_ispIP);
    auto firstPing = ping(m_seams.targets.value(0));
    auto secondPing = ping(m_seams.targets.value(1));
    const std::optional<Connection::Ping> gateway = co_await std::move(gatewayPing);
    const std::optional<Connection::Ping> isp = co_await std::move(ispPing);
    const std::optional<Connection::Ping> first = co_await std::move(firstPing);
    const std::optional<Connection::Ping> second = co_await std::move(secondPing);
    if (!self || cancel.isCancelled())
        co_return;
    m_gateway = gateway;
    m_isp = isp;
    // The better resolver: less loss, then the lower average; a full tie keeps the first.
    std::optional<Connection::Ping> best;
    for (const std::optional<Connection::Ping> &candidate : {first, second}) {
        if (!candidate)
            continue;
        if (!best || candidate->loss() < best->loss()
            || (candidate->loss() == best->loss() && candidate->avg.value_or(9999) < best->avg.value_or(9999)))
            best = candidate;
    }
    m_internet = best;
    m_history.append({m_gateway ? m_gateway->avg : std::nullopt, m_internet ? m_internet->avg : std::nullopt});
    while (m_history.size() > historyLength)
        m_history.removeFirst();
    Q_EMIT changed();

    if (!m_servicesAtMs || Timing::monotonicMs() - *m_servicesAtMs >= qint64(servicesAge * 1000)) {
        m_servicesAtMs = Timing::monotonicMs();
        auto timing = timeServices(cancel);
        const QList<Connection::Service> services = co_await std::move(timing);
        if (!self || cancel.isCancelled())
            co_return;
        m_services = services;
    }

    const bool routerDue = m_routerForced || !m_routerAtMs || Timing::monotonicMs() - *m_routerAtMs >= qint64(routerAge * 1000);
    if (routerDue && hasRouterLogin() && !m_routerRejected) {
        m_routerForced = false;
        auto reading = readRouter(cancel);
        co_await std::move(reading);
        if (!self || cancel.isCancelled())
            co_return;
    }
    m_routerForced = false;
    m_updatedAt = Timing::now();
    Q_EMIT changed();
}

void ConnectionFeed::readRoute()
{
    const std::optional<QByteArray> table = connectionReadFile(m_seams.tools.proc + QStringLiteral("/net/route"));
    std::optional<std::pair<qint64, QString>> best; // metric, interface
    std::optional<QString> gateway;
    if (table) {
        const QList<QByteArray> lines = table->split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 8)
                continue;
            bool ok = false;
            const quint32 destination = fields.at(1).toUInt(&ok, 16);
            const quint32 flags = ok ? fields.at(3).toUInt(&ok, 16) : 0;
            const quint32 mask = ok ? fields.at(7).toUInt(&ok, 16) : 0;
            const qint64 metric = ok ? fields.at(6).toLongLong(&ok) : 0;
            const quint32 address = ok ? fields.at(2).toUInt(&ok, 16) : 0;
            constexpr quint32 routeUp = 0x1;
            if (!ok || destination != 0 || mask != 0 || !(flags & routeUp))
                continue;
            if (best && best->first <= metric)
                continue;
            best = std::pair(metric, QString::fromUtf8(fields.at(0)));
            // The table keeps the address in the kernel's byte order (little-endian here).
            gateway = address == 0 ? std::nullopt
                                   : std::optional(QStringLiteral("%1.%2.%3.%4")
                                                       .arg(address & 0xff)
                                                       .arg((address >> 8) & 0xff)
                                                       .arg((address >> 16) & 0xff)
                                                       .arg((address >> 24) & 0xff));
        }
    }
    m_gatewayIP = gateway;
    if (best)
        m_iface = best->second;
}

QCoro::Task<> ConnectionFeed::readWiFi(CancelToken cancel)
{
    const QPointer<ConnectionFeed> self(this);
    static const QRegularExpression safeName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.:-]{1,15}")));
    const QString iface = m_iface;
    const QString net = m_seams.tools.sys + QStringLiteral("/class/net/") + iface;
    if (!safeName.match(iface).hasMatch() || !QFileInfo::exists(net + QStringLiteral("/wireless"))) {
        m_wired = true;
        m_wifi.reset();
        co_return;
    }
    bool poweredOff = false;
    const std::optional<QByteArray> flags = connectionReadFile(net + QStringLiteral("/flags"));
    bool ok = false;
    const quint32 value = flags ? flags->trimmed().toUInt(&ok, 16) : 0;
    constexpr quint32 interfaceUp = 0x1;
    if (ok && !(value & interfaceUp))
        poweredOff = true;
    const QString phy = net + QStringLiteral("/phy80211");
    for (const QString &entry : QDir(phy).entryList({QStringLiteral("rfkill*")}, QDir::Dirs)) {
        if (connectionFlagSet(phy + u'/' + entry + QStringLiteral("/soft")) || connectionFlagSet(phy + u'/' + entry + QStringLiteral("/hard")))
            poweredOff = true;
    }
    m_wired = poweredOff;
    if (poweredOff) {
        m_wifi.reset();
        co_return;
    }

    auto linking = runTool(m_seams.tools.iw, {QStringLiteral("dev"), iface, QStringLiteral("link")}, iwTimeout);
    const std::optional<QString> link = co_await std::move(linking);
    if (!self || cancel.isCancelled())
        co_return;
    const std::optional<double> signal = link ? connectionIwFigure(*link, QStringLiteral("signal")) : std::nullopt;
    // "Not connected." and a missing tool count as no signal.
    const qint64 rssi = signal ? qint64(*signal) : 0;
    if (rssi == 0) {
        m_wifi.reset();
        co_return;
    }
    auto surveying = runTool(m_seams.tools.iw, {QStringLiteral("dev"), iface, QStringLiteral("survey"), QStringLiteral("dump")}, iwTimeout);
    const std::optional<QString> survey = co_await std::move(surveying);
    if (!self || cancel.isCancelled())
        co_return;
    qint64 noise = nominalNoise;
    if (survey) {
        // Entries start at "frequency:"; the one in use says so on that line.
        const QStringList entries = survey->split(QRegularExpression(QStringLiteral("(?=^\\s*frequency:)"), QRegularExpression::MultilineOption));
        for (const QString &entry : entries) {
            if (!entry.contains(QLatin1String("[in use]")))
                continue;
            if (const std::optional<double> measured = connectionIwFigure(entry, QStringLiteral("noise")))
                noise = qint64(*measured);
        }
    }
    m_wifi = Connection::WiFi{rssi, noise, connectionIwFigure(*link, QStringLiteral("tx bitrate")).value_or(0)};
    if (const std::optional<double> freq = connectionIwFigure(*link, QStringLiteral("freq"))) {
        const auto [channel, band] = connectionChannel(*freq);
        m_wifiChannel = channel;
        m_wifiBand = band;
    }
}

QCoro::Task<std::optional<QString>> ConnectionFeed::runTool(QString program, QStringList arguments, double timeout)
{
    ToolRun run;
    run.program = std::move(program);
    run.arguments = std::move(arguments);
    run.timeoutSeconds = timeout;
    run.maxOutputBytes = 1024 * 1024;
    auto running = ToolRunner::run(std::move(run));
    const ToolResult result = co_await std::move(running);
    // A run stopped early counts as one without output; the exit status is not looked at.
    if (result.end == ToolResult::End::notStarted || result.end == ToolResult::End::timedOut || result.end == ToolResult::End::capped)
        co_return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(result.output);
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<Connection::Ping>> ConnectionFeed::ping(std::optional<QString> address)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F:.]+")));
    if (!address || !form.match(*address).hasMatch())
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("10"), QStringLiteral("-i"),
                                QStringLiteral("0.2"), QStringLiteral("-w"), QStringLiteral("4"), *address};
    auto running = runTool(m_seams.tools.ping, arguments, pingTimeout);
    const std::optional<QString> output = co_await std::move(running);
    co_return Connection::ping(output.value_or(QString()));
}

QCoro::Task<QList<Connection::Service>> ConnectionFeed::timeServices(CancelToken cancel)
{
    // A fresh client per pass, so nothing of one pass (connections, sessions) helps the next.
    auto http = std::make_unique<FeedHttp>();
    auto timeOne = [](FeedHttp *client, QUrl url, CancelToken token) -> QCoro::Task<std::optional<double>> {
        FeedHttp::Request request{.url = url, .method = "HEAD", .timeout = serviceTimeout};
        const qint64 started = Timing::monotonicMs();
        try {
            auto sending = client->send(request, token);
            co_await std::move(sending);
        } catch (const HttpTransportError &) {
            co_return std::nullopt;
        } catch (const CancelledError &) {
            co_return std::nullopt;
        }
        co_return double(Timing::monotonicMs() - started);
    };
    const QList<Site> sites = m_seams.sites; // the feed may be gone once the answers are in
    std::vector<QCoro::Task<std::optional<double>>> pending;
    for (const Site &site : sites)
        pending.push_back(timeOne(http.get(), site.url, cancel));
    QList<Connection::Service> services;
    for (size_t i = 0; i < pending.size(); ++i) {
        const std::optional<double> ms = co_await std::move(pending[i]);
        services.append({sites.at(qsizetype(i)).name, ms});
    }
    co_return services;
}
