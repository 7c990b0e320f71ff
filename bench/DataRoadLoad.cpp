// The data road under load, for data-road-load.sh: the hub with one stub feed ("chess",
// serving the given JSON) behind the data server, started as the application starts it.
// With "busy" the main thread is kept busy 50 ms in every 100 ms, as a heavy user interface
// would. With a bar address, that address is admitted as the selected bar's and the bar's
// data key is printed ("key <hex>") for the load tool to send.
// Usage: data_road_load <port> <json file> [busy|idle] [bar address]
#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "foundation/Store.h"
#include "foundation/WireLog.h"
#include "hub/BarPages.h"
#include "feeds/PageCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// A feed that serves a fixed page.
class FixedPageFeed : public Feed
{
public:
    FixedPageFeed(const QString &pageId, QJsonObject page)
        : Feed(pageId)
        , m_page(std::move(page))
    {
    }
    void start() override {}
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override { return m_page; }
    std::optional<HomeLine> homeLine() const override { return HomeLine{QStringLiteral("12 open"), QStringLiteral("warn"), 3}; }

private:
    QJsonObject m_page;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <port> <json file> [busy|idle] [bar address]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const QJsonObject page = QJsonDocument::fromJson(file.readAll()).object();

    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults); // off, as by default
    Store store(dir.path() + QStringLiteral("/app"));
    AreaSignals announcements;
    AreaContext context;
    context.store = &store;
    context.announcements = &announcements;
    const QString barAddress = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    std::optional<Store::PairedDiveVez> bar;
    if (!barAddress.isEmpty())
        bar = Store::PairedDiveVez{.serialNo = QStringLiteral("BENCH0001"), .name = QStringLiteral("Bench"), .lastIp = barAddress};
    context.selectedBar = [bar] { return bar; };
    context.address = [barAddress](const QString &) {
        return barAddress.isEmpty() ? std::optional<QString>() : std::optional<QString>(barAddress);
    };
    AppSettings settings(SettingsSecrets{[] { return std::optional<QString>(); },
                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                         dir.path());

    MonitorServer::Options options;
    options.log = &log;
    MonitorServer server(options);

    BarPages::Seams seams;
    seams.idle = [] { return false; };
    QList<PageInfo> catalogue = PageCatalogue::all();
    for (PageInfo &info : catalogue) {
        if (info.id == QLatin1String("chess") || info.id == QLatin1String("jira"))
            info.feed = [page](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<FixedPageFeed>(c.pageId, page)); };
    }
    seams.catalogue = catalogue;
    BarPages hub(context, {}, std::move(seams));
    BarPages::Road road;
    road.server = &server;
    road.port = quint16(QByteArray(argv[1]).toUInt());
    road.findAdb = [] { return std::optional<QString>(); };
    road.beacon = MonitorBeacon(1, QHostAddress(QHostAddress::LocalHost));
    hub.setRoad(road);
    context.settings = &settings;
    hub.startBarDataServer();
    if (hub.barDataError()) {
        std::fprintf(stderr, "%s\n", qPrintable(*hub.barDataError()));
        return 1;
    }

    QTimer busy;
    if (argc > 3 && QByteArray(argv[3]) == "busy") {
        QObject::connect(&busy, &QTimer::timeout, [] {
            QElapsedTimer spent;
            spent.start();
            while (spent.elapsed() < 50) {
            }
        });
        busy.start(100);
    }
    std::printf("listening on %u\n", server.port());
    if (bar) {
        // The key is made once the secret store has answered; the server's loop picks it up.
        QString key = store.barKey(bar->serialNo);
        for (int i = 0; key.isEmpty() && i < 100; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            key = store.barKey(bar->serialNo);
        }
        server.setPeerKey(key);
        std::printf("key %s\n", qPrintable(key));
    }
    std::fflush(stdout);
    return app.exec();
}
