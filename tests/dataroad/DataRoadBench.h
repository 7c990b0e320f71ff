#pragma once

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "feeds/PageCatalogue.h"
#include "server/MonitorServer.h"
#include "server/ServerTestKit.h"
#include "support/HubFeeds.h"
#include "support/OfflineNetFeeds.h"
#include "support/MemorySecretStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <memory>

// Sets the pages the hub's own pages' feeds fill.
using BarPagesTestAccess = FeedTestAccess;

// A feed whose page data and home line the test sets; its page says whether its page's key
// (its first secret) is set, as it reads it from its context.
class RoadFeed : public Feed
{
public:
    RoadFeed(FeedContext context, QStringList secrets)
        : Feed(context.pageId)
        , m_context(std::move(context))
        , m_secrets(std::move(secrets))
    {
    }
    void start() override {}
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override
    {
        QJsonObject out = page;
        out.insert(QStringLiteral("hasKey"), !m_secrets.isEmpty() && !m_context.secret(m_secrets.first()).isEmpty());
        return out;
    }
    std::optional<HomeLine> homeLine() const override { return line; }

    QJsonObject page;
    std::optional<HomeLine> line;

private:
    FeedContext m_context;
    QStringList m_secrets;
};

// A hub whose feeds are RoadFeeds for `pages`, over a store in memory, with a data server
// of its own on 127.0.0.1 and a port of the system's choosing.
struct DataRoadBench {
    QTemporaryDir folder;
    Store store{folder.path() + QStringLiteral("/app"), std::make_shared<MemorySecretStore>()};
    AreaSignals announcements;
    std::optional<Store::PairedDiveVez> bar;
    std::optional<QString> barAddress;
    QStringList said;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); },
                        [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder.path());
    AreaContext context = [this] {
        AreaContext c;
        c.store = &store;
        c.settings = settings.get();
        c.announcements = &announcements;
        c.selectedBar = [this] { return bar; };
        c.address = [this](const QString &) { return barAddress; };
        c.say = [this](const QString &text) { said.append(text); };
        return c;
    }();
    TestLog log;
    std::unique_ptr<MonitorServer> server = [this] {
        MonitorServer::Options options;
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.log = &log.log;
        return std::make_unique<MonitorServer>(options);
    }();
    std::unique_ptr<BarPages> hub;

    static QStringList somePages()
    {
        return {QStringLiteral("chess"), QStringLiteral("haven"), QStringLiteral("cask"), QStringLiteral("strava"),
                QStringLiteral("schiphol"), QStringLiteral("seo"), QStringLiteral("jira"), QStringLiteral("walk"),
                QStringLiteral("teams")};
    }
    // `feedless`: pages made without their feed (a served page whose feed is missing).
    explicit DataRoadBench(const QStringList &pages = somePages(), std::function<void(HubFeedSeams &)> adjust = {},
                           const QStringList &feedless = {})
    {
        BarPages::Seams seams;
        seams.idle = [] { return false; };
        HubFeedSeams feeds;
        if (adjust)
            adjust(feeds);
        QList<PageInfo> catalogue = OfflineNetFeeds::apply(withHubFeeds(PageCatalogue::all(), feeds));
        for (PageInfo &page : catalogue) {
            if (pages.contains(page.id))
                page.feed = [secrets = page.secrets](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<RoadFeed>(c, secrets)); };
            if (feedless.contains(page.id))
                page.feed = {};
        }
        seams.catalogue = catalogue;
        hub = std::make_unique<BarPages>(context, BarPages::Neighbours{}, std::move(seams));
        BarPages::Road road;
        road.server = server.get();
        road.port = 0;
        road.folder = folder.path();
        road.beacon = MonitorBeacon(1, QHostAddress(QHostAddress::LocalHost)); // port 1: nobody listens
        road.findAdb = [] { return std::optional<QString>(); };
        hub->setRoad(road);
    }
    ~DataRoadBench()
    {
        hub.reset();
        server.reset();
    }

    RoadFeed &feed(const QString &page) { return *static_cast<RoadFeed *>(hub->feed(page)); }
    void selectBar(const QString &serial, const QString &address)
    {
        Store::PairedDiveVez paired;
        paired.serialNo = serial;
        paired.lastIp = address;
        bar = paired;
        barAddress = address;
    }
    quint16 port() const { return server->port(); }
};

namespace RoadWire {
// Runs `request` on another thread while this (the main) thread keeps its event loop going,
// as the hub's hops need.
inline QByteArray exchange(quint16 port, const QByteArray &request)
{
    std::future<QByteArray> answer = std::async(std::launch::async, [port, request] { return Wire::exchange(port, request); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return answer.get();
}
inline QByteArray get(quint16 port, const QByteArray &path, const QByteArray &method = "GET", const QList<QByteArray> &headers = {})
{
    return exchange(port, Wire::head(method + ' ' + path + " HTTP/1.1", headers));
}
// The same from another thread, for calls such as BarPages::route that must not run here.
template<typename T>
T offMain(std::function<T()> work)
{
    std::future<T> result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}
} // namespace RoadWire
