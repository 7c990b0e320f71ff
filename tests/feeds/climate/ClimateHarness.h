#pragma once

#include "feeds/climate/ClimateFeed.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "support/LoopbackHttpStub.h"
#include "support/MemorySecretStore.h"
#include "support/TestMetaTypes.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(Climate::Heating)
Q_DECLARE_METATYPE(std::optional<Climate::Heating>)
Q_DECLARE_METATYPE(std::optional<Climate::RateLimit>)

// The paths the climate tests answer.
namespace ClimatePaths {
inline const QString token = QStringLiteral("/oauth2/token");
inline const QString device = QStringLiteral("/oauth2/device_authorize");
inline const QString state = QStringLiteral("/api/v2/homes/1/zones/2/state");
inline const QString overlay = QStringLiteral("/api/v2/homes/1/zones/2/overlay");
inline const QString stations = QStringLiteral("/api/getstationsdata");
inline const QString measure = QStringLiteral("/api/getmeasure");
} // namespace ClimatePaths

// A climate feed over two loopback stubs, one standing in for tado (sign-in service and web
// API) and one for Netatmo, with its secrets in memory and its opened links caught.
struct ClimateHarness {
    LoopbackHttpStub tado;
    LoopbackHttpStub netatmo;
    QTemporaryDir folder;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    Store store{folder.path() + QStringLiteral("/app"), secrets};
    bool wanted = true;
    QList<QUrl> opened;
    QString domain = QStringLiteral("tado.test");
    std::unique_ptr<ClimateFeed> feed;

    static inline const QString zonePath = QStringLiteral("/api/v2/homes/1/zones/2");

    ClimateFeed &make()
    {
        FeedContext context;
        context.pageId = QStringLiteral("climate");
        context.pageWanted = [this] { return wanted; };
        ClimateFeed::Seams seams;
        seams.store = &store;
        seams.openUrl = [this](const QUrl &url) { opened << url; };
        seams.tadoAuth = tado.url(QString());
        seams.tadoAPI = tado.url(QString());
        seams.tadoDomain = domain;
        seams.netatmoAPI = netatmo.url(QString());
        feed = std::make_unique<ClimateFeed>(context, seams);
        return *feed;
    }

    // A stored tado sign-in whose access token has `life` seconds left.
    void storeTado(qint64 life, bool withHome = true)
    {
        QJsonObject tokens{{"access", "a1"}, {"refresh", "r1"}, {"expiresAt", Timing::now().toSecsSinceEpoch() + life}};
        if (withHome) {
            tokens.insert("home", 1);
            tokens.insert("zone", 2);
            tokens.insert("homeName", "Home");
        }
        store.saveSecret(QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact)), ClimateFeed::tadoTokensName, false);
    }
    void storeNetatmo(qint64 life, const QString &clientID = QStringLiteral("cid"), const QString &clientSecret = QStringLiteral("cs"))
    {
        const QJsonObject tokens{{"access", "na1"}, {"refresh", "nr1"}, {"expiresAt", Timing::now().toSecsSinceEpoch() + life}};
        store.saveSecret(QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact)), ClimateFeed::netatmoTokensName, false);
        store.saveSecret(clientID, ClimateFeed::netatmoClientIDName, false);
        store.saveSecret(clientSecret, ClimateFeed::netatmoClientSecretName, false);
    }
    std::optional<QJsonObject> stored(const QString &name)
    {
        const std::optional<QString> text = store.loadSecret(name);
        if (!text || text->isEmpty())
            return std::nullopt;
        return QJsonDocument::fromJson(text->toUtf8()).object();
    }
    // The form fields of the requests to `path` of `stub`, one line each, as sent.
    static QList<QByteArray> bodies(const LoopbackHttpStub &stub, const QString &path)
    {
        QList<QByteArray> found;
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            if (request.path() == path)
                found << request.body;
        }
        return found;
    }
};

// A zone state as tado writes it.
inline QByteArray tadoState(double target = 21, const QByteArray &extra = QByteArray())
{
    return R"({"setting":{"type":"HEATING","power":"ON","temperature":{"celsius":)" + QByteArray::number(target)
           + R"(}},"sensorDataPoints":{"insideTemperature":{"celsius":20.4},"humidity":{"percentage":48.1}},"activityDataPoints":{"heatingPower":{"percentage":35}})"
           + extra + "}";
}

// A stations answer with an indoor and an outdoor module read `age` seconds ago.
inline QByteArray netatmoStations(qint64 age = 100)
{
    const QByteArray time = QByteArray::number(Timing::now().toSecsSinceEpoch() - age);
    return R"({"body":{"devices":[{"_id":"70:ee","station_name":"Netatmo Home","module_name":"Living","dashboard_data":{"Temperature":20.4,"CO2":1001,"time_utc":)"
           + time + R"(},"modules":[{"_id":"02:00","type":"NAModule1","module_name":"Garden","dashboard_data":{"Temperature":7.9,"time_utc":)" + time
           + "}}]}]}}";
}

// Runs the feed's private reads one at a time, as a pass of the loop would.
struct ClimateFeedTestAccess {
    static QCoro::Task<> refreshTado(ClimateFeed &feed) { return feed.refreshTado(CancelToken()); }
    static QCoro::Task<> refreshStations(ClimateFeed &feed) { return feed.refreshStations(CancelToken()); }
    static QCoro::Task<> refreshChart(ClimateFeed &feed) { return feed.refreshChart(CancelToken()); }
    static void setHeating(ClimateFeed &feed, std::optional<Climate::Heating> heating)
    {
        feed.m_heatingAt = heating ? OptionalTime(Timing::now()) : std::nullopt;
        feed.m_heating = std::move(heating);
    }
    static void setModules(ClimateFeed &feed, QList<Climate::Module> modules) { feed.m_modules = std::move(modules); }
    static void setChart(ClimateFeed &feed, QHash<QString, QList<double>> chart, OptionalTime from)
    {
        feed.m_chart = std::move(chart);
        feed.m_chartFrom = from;
    }
    static void setErrors(ClimateFeed &feed, OptionalText tado, OptionalText action, OptionalText netatmo)
    {
        feed.m_tadoError = std::move(tado);
        feed.m_actionError = std::move(action);
        feed.m_netatmoError = std::move(netatmo);
    }
};
