#pragma once

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "hub/FeedTable.h"
#include "server/MonitorServer.h"
#include "server/ServerTestKit.h"
#include "support/MemorySecretStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <memory>

// Sets the pages the hub's own loops fill, and reads what the routes record.
struct BarPagesTestAccess {
    static void setClaude(BarPages &hub, const QJsonObject &value) { hub.m_claude = value; }
    static void setMusic(BarPages &hub, const QJsonObject &value) { hub.m_music = value; }
    static void setCalendar(BarPages &hub, const QJsonObject &value) { hub.m_calendar = value; }
    static void setArt(BarPages &hub, std::optional<BarPages::Art> value) { hub.m_art = std::move(value); }
    static void setHomeWeather(BarPages &hub, std::optional<OpenMeteo::Now> value) { hub.m_homeWeather = std::move(value); }
    // The loop `key` rebuilt its pages `seconds` ago.
    static void rebuiltAgo(BarPages &hub, const QString &key, double seconds)
    {
        hub.m_updated.insert(key, Timing::monotonicMs() - qint64(seconds * 1000));
    }
};

// A feed whose page data and home line the test sets; it records the arguments it was asked with.
class RoadFeed : public Feed
{
public:
    explicit RoadFeed(const QString &pageId) : Feed(pageId) {}
    void start() override {}
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override { return page; }
    std::optional<HomeLine> homeLine() const override { return line; }

    QJsonObject page;
    std::optional<HomeLine> line;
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
    AreaContext context = [this] {
        AreaContext c;
        c.store = &store;
        c.announcements = &announcements;
        c.selectedBar = [this] { return bar; };
        c.address = [this](const QString &) { return barAddress; };
        c.say = [this](const QString &text) { said.append(text); };
        return c;
    }();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); },
                        [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder.path());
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
    explicit DataRoadBench(const QStringList &pages = somePages(), std::function<void(BarPages::Seams &)> adjust = {})
    {
        BarPages::Seams seams;
        seams.idle = [] { return false; };
        QList<FeedTable::Row> rows;
        for (const QString &page : pages)
            rows.append({page, [page] { return std::unique_ptr<Feed>(std::make_unique<RoadFeed>(page)); }, {}});
        seams.feeds = rows;
        if (adjust)
            adjust(seams);
        hub = std::make_unique<BarPages>(context, BarPages::Neighbours{}, std::move(seams));
        BarPages::Road road;
        road.server = server.get();
        road.port = 0;
        road.tideFile = folder.path() + QStringLiteral("/tide.json");
        road.teletekstFile = folder.path() + QStringLiteral("/teletekst.json");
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
