#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/connection/Connection.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FeedHttp;

// The Connection page: the home connection measured from this computer, layer by layer.
// Every 10 s while the page is wanted it reads the default route and the Wi-Fi link, pings
// the router, the provider's first hop and two public resolvers, runs a traceroute every
// 30 minutes to find that hop, times five public web sites every minute, and, with an ASUS
// router login, reads the router's own figures once a minute. A failed measurement leaves
// its figure absent; only the router reports a sentence. Main thread only.
class ConnectionFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString userName = QStringLiteral("asus-user");
    static inline const QString passwordName = QStringLiteral("asus-password");

    // The outside tools and system folders, each replaceable by a test.
    struct Tools {
        QString ping = QStringLiteral("/usr/bin/ping");
        QString traceroute = QStringLiteral("/usr/sbin/traceroute");
        QString iw = QStringLiteral("/usr/sbin/iw");
        QString proc = QStringLiteral("/proc"); // holds "net/route"
        QString sys = QStringLiteral("/sys");   // holds "class/net/<iface>/…"
    };
    struct Site {
        QString name;
        QUrl url;
    };
    struct Seams {
        Tools tools;
        // The timed web sites in order; the FeedHosts rows when empty.
        QList<Site> sites;
        // The two public resolvers; the first is also the traceroute's target.
        QStringList targets{QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9")};
        // Where the router's certificate pins are kept ("asus-cert-…", one per host and
        // port, so not among the page's declared secrets); the store, written at once, when
        // empty.
        std::function<QString(const QString &name)> loadPin;
        std::function<void(const QString &name, const QString &value)> savePin;
    };

    // One history sample: the gateway's and the internet's average, milliseconds.
    struct Sample {
        std::optional<double> gw;
        std::optional<double> net;
    };

    explicit ConnectionFeed(FeedContext context);
    ConnectionFeed(FeedContext context, Seams seams);
    ~ConnectionFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override { m_wake.signal(); }
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // The router login as typed; read from the secrets when the feed is made ("admin" while
    // no name is stored). Setting one stores it (the name trimmed, the password as it is;
    // empty removes the secret) and starts the router over (routerChanged).
    const QString &routerUser() const { return m_routerUser; }
    const QString &routerPassword() const { return m_routerPassword; }
    void setRouterUser(const QString &typed);
    void setRouterPassword(const QString &typed);
    bool hasRouterLogin() const;
    // The login changed: its state is forgotten and the router read at once.
    void routerChanged();
    // The pane's "Try Again": read the router at once, keeping what is known.
    void retryRouter();
    const OptionalText &routerError() const { return m_routerError; }
    const OptionalText &routerName() const { return m_routerName; }
    bool routerRejected() const { return m_routerRejected; }

    // What the last steps measured (for the card and the tests).
    bool wired() const { return m_wired; }
    const QString &iface() const { return m_iface; }
    const std::optional<QString> &gatewayIP() const { return m_gatewayIP; }
    const std::optional<QString> &ispIP() const { return m_ispIP; }
    const std::optional<Connection::WiFi> &wifi() const { return m_wifi; }
    int wifiChannel() const { return m_wifiChannel; }
    const QString &wifiBand() const { return m_wifiBand; }
    const std::optional<Connection::Ping> &gateway() const { return m_gateway; }
    const std::optional<Connection::Ping> &isp() const { return m_isp; }
    const std::optional<Connection::Ping> &internet() const { return m_internet; }
    const QList<Sample> &history() const { return m_history; }
    const QList<Connection::Service> &services() const { return m_services; }
    const std::optional<Connection::Router> &router() const { return m_router; }

    // Many Wi-Fi drivers report no noise; this nominal floor keeps the SNR rules from
    // deciding before the signal rules.
    static constexpr qint64 nominalNoise = -95;
    static constexpr double activeWait = 10;
    static constexpr double idleWait = 600;
    static constexpr double traceAge = 1800;
    static constexpr double servicesAge = 60;
    static constexpr double routerAge = 60;
    static constexpr int historyLength = 60;
    static constexpr double serviceTimeout = 5;
    static constexpr double routerTimeout = 10;
    // The tools bound themselves; these stop one that hangs, so a step always ends.
    static constexpr double pingTimeout = 10;
    static constexpr double tracerouteTimeout = 20;
    static constexpr double iwTimeout = 5;

private:
    // A sentence for the user: the router read failed.
    struct RouterFailure {
        QString message;
    };

    bool wanted() const;
    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> step(CancelToken cancel);
    void readRoute();
    QCoro::Task<> readWiFi(CancelToken cancel);
    QCoro::Task<std::optional<Connection::Ping>> ping(std::optional<QString> address);
    QCoro::Task<QList<Connection::Service>> timeServices(CancelToken cancel);
    // The tool's standard output as text; none when it did not start, ran out of time or
    // wrote something that is not UTF-8.
    static QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments, double timeout);

    // The router (ConnectionFeedRouter.cpp).
    QCoro::Task<> readRouter(CancelToken cancel);
    QCoro::Task<> asusLogin(QString base, CancelToken cancel);
    QCoro::Task<QByteArray> asusGet(QString base, CancelToken cancel);
    static QString jsonProblem(const QByteArray &body);

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_routerHttp;
    WakeSignal m_wake;
    LoopHandle m_loop;

    OptionalTime m_updatedAt;
    std::optional<Connection::WiFi> m_wifi;
    bool m_wired = false;
    QString m_iface;
    std::optional<QString> m_gatewayIP;
    std::optional<QString> m_ispIP;
    std::optional<qint64> m_traceAtMs; // monotonic
    std::optional<Connection::Ping> m_gateway;
    std::optional<Connection::Ping> m_isp;
    std::optional<Connection::Ping> m_internet;
    QList<Sample> m_history;
    QList<Connection::Service> m_services;
    std::optional<qint64> m_servicesAtMs;
    int m_wifiChannel = 0;
    QString m_wifiBand;

    QString m_routerUser;
    QString m_routerPassword;
    OptionalText m_routerError;
    OptionalText m_routerName;
    std::optional<Connection::Router> m_router;
    std::optional<qint64> m_routerAtMs;
    std::optional<QString> m_asusToken;
    QString m_asusCookie = QStringLiteral("asus_token");
    bool m_routerRejected = false;
    bool m_routerForced = false;
};
