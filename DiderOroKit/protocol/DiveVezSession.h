#pragma once

#include "protocol/AttachedModule.h"
#include "protocol/DiveVezClient.h"
#include "protocol/Proto.h"
#include "protocol/UploadDiag.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class CancelToken;

// What it takes to reach and authenticate with one paired bar, and every single operation
// on it. A session keeps no connection: each operation opens its own, authenticates with
// the token, does its exchange and closes the connection again without waiting for the
// close. A plain value; operations copy it, so a temporary session may start one.
//
// Operations run on the calling thread (the bar I/O thread in the application). Those
// that may fail throw DiderOroError (uploads also HttpTransportError); the token check, the
// property reads and writes, the module Wi-Fi and the sense readings never fail and fold
// every failure into an absent or negative result.
class DiveVezSession
{
public:
    QString ip;
    QString token;
    std::optional<QString> certPin; // SHA-256 of the bar's certificate; absent accepts any
    quint16 port = Proto::controlPort;
    quint16 uploadPort = Proto::uploadPort;

    DiveVezSession(QString ip, QString token, std::optional<QString> certPin, quint16 port = Proto::controlPort,
                   quint16 uploadPort = Proto::uploadPort);

    // ---- Token check and raw requests

    struct TokenCheck {
        bool accepted = false;
        std::optional<QString> presentedCert; // upper-case hex; none when the handshake never got that far
        bool mismatch = false;                // the bar showed another certificate than the pin
        friend bool operator==(const TokenCheck &, const TokenCheck &) = default;
    };

    // Never fails. `timeout` bounds the whole check (callers pass 6).
    QCoro::Task<TokenCheck> checkToken(double timeout) const;
    // The reply line as text: "<no reply to act N>" when none came, "<non-utf8 reply>"
    // when it is not UTF-8.
    QCoro::Task<QString> rawRequest(qint64 act, QJsonObject data, double timeout) const;

    // ---- App status, installs and screensaver

    struct AppStatus {
        bool installed = false;
        qint64 versionCode = 0;
        QString versionName;
        friend bool operator==(const AppStatus &, const AppStatus &) = default;
    };

    struct ScreensaverConfig {
        bool featureEnabled = false;
        QString lockTime;
        std::optional<QString> packageName;
        std::optional<QString> uri;
        qint64 ver = 0;

        // The idle times the bar offers, in its order.
        static const QStringList lockTimes;
        // The older "uri" form before version 2, else the package.
        std::optional<QString> activeHost() const;
        friend bool operator==(const ScreensaverConfig &, const ScreensaverConfig &) = default;
    };

    QCoro::Task<AppStatus> appStatus(QString package) const;
    QCoro::Task<QString> installApp(QString package, qint64 appType) const;
    QCoro::Task<bool> uninstallApp(QString package) const;
    QCoro::Task<ScreensaverConfig> readScreensaver() const;
    QCoro::Task<bool> writeScreensaver(ScreensaverConfig config) const;

    // ---- Modules

    struct Provisioned {
        QList<AttachedModule> modules;
        QByteArray endpointsJSON; // a JSON array of endpoint objects; "[]" when none
        QString diagnostic;
    };

    // Scans `scanSeconds` (in passes of 5 s), merges with the remembered endpoints and
    // writes the result into the bar's gateway configuration.
    QCoro::Task<Provisioned> provision(double scanSeconds, std::optional<QByteArray> priorEndpoints) const;
    static QList<AttachedModule> modulesFromEndpoints(const QByteArray &endpointsJSON);
    QCoro::Task<QList<AttachedModule>> listModules() const;
    // The module type code of a "productId".
    static QString productType(const QJsonValue &productId);

    // ---- Properties

    QCoro::Task<std::optional<qint64>> readProperty(QString serial, qint64 deviceId, qint64 propertyId, double timeout) const;
    // The "result" as the bar sent it; a JSON null is a value, not an absent result.
    QCoro::Task<std::optional<QJsonValue>> readPropertyRaw(QString serial, qint64 deviceId, qint64 propertyId, double timeout) const;
    // The reply's code; 200 means the bar took the write.
    QCoro::Task<std::optional<qint64>> writeProperty(QString serial, qint64 propertyId, QJsonValue value, double timeout) const;

    struct ModuleWiFi {
        QString ssid;
        QString password;
        // The bar's own hotspot.
        bool isDiveVezHotspot() const;
        friend bool operator==(const ModuleWiFi &, const ModuleWiFi &) = default;
    };

    struct CubeWiFiState {
        enum Value { notConfigured = 0, connected = 1, notConnected = 2, connecting = 3 };
        static std::optional<Value> from(qint64 raw);
        static QString label(std::optional<qint64> raw);
        static bool isConnected(std::optional<qint64> raw);
    };

    struct SenseReading {
        std::optional<double> temperatureC;
        std::optional<double> humidity;
        std::optional<qint64> lux;
        friend bool operator==(const SenseReading &, const SenseReading &) = default;
    };

    // Longest network name and password, in UTF-8 bytes: one length byte each.
    static constexpr qsizetype maxWiFiFieldBytes = 255;
    static QString encodeWiFi(const ModuleWiFi &wifi);
    static std::optional<ModuleWiFi> decodeWiFi(const QString &hex);
    QCoro::Task<std::optional<ModuleWiFi>> readModuleWiFi(QString serial) const;
    QCoro::Task<std::optional<qint64>> writeModuleWiFi(QString serial, ModuleWiFi wifi) const;
    QCoro::Task<SenseReading> readRuvuzIvod(QString serial) const;
    QCoro::Task<std::optional<qint64>> setScreen(QString serial, bool on) const;
    static qint64 layerWidgetValue(qint64 layer, qint64 widget);
    QCoro::Task<std::optional<qint64>> setLayer(QString serial, qint64 layer, qint64 widget) const;
    QCoro::Task<std::optional<std::pair<qint64, qint64>>> readLayerWidget(QString serial) const;
    // Screen on, then layer 1 widget 101; true only when both writes were taken.
    QCoro::Task<bool> recoverDisplay(QString serial) const;
    QCoro::Task<> reboot(QString serial) const;

    // ---- Uploads

    struct UploadReply {
        enum class Kind { cubeOffline, other, accepted, hotspotNoIp, moduleNotFound, launcherExhausted, moduleOffline };
        Kind kind = Kind::other;
        qint64 code = 0; // cubeOffline: 2 or 4
        QString text;    // other: the reply text

        // The launcher's verdict on one package upload.
        static UploadReply classify(bool accepted, const QString &text);
        friend bool operator==(const UploadReply &, const UploadReply &) = default;
    };

    struct PostResult {
        bool accepted = false;
        QString text;
        friend bool operator==(const PostResult &, const PostResult &) = default;
    };

    static const QString launcherExhaustedText;
    static const QString moduleOfflineText;
    static const QString hotspotNoIpText;
    // Waits of the package upload's retries, in seconds.
    static constexpr double hotspotRetryWait = 6;
    static constexpr int hotspotRetries = 3;
    static constexpr double provisionRetryWait = 1.5;
    static constexpr double provisionRetryScan = 14;
    static constexpr double uploadTimeout = 60;

    // One package request; throws when no HTTP reply came.
    QCoro::Task<PostResult> postUpload(QString serial, QByteArray tgz) const;
    // The same, folding a missing reply into (false, "no HTTP reply").
    QCoro::Task<PostResult> uploadOnce(QString serial, QByteArray tgz) const;
    // The package upload with its retries; true when taken, else uploadRejected.
    QCoro::Task<bool> upload(QString serial, QByteArray tgz, CancelToken cancel) const;
    QCoro::Task<bool> upload(QString serial, QByteArray tgz) const;
    QCoro::Task<PostResult> uploadScreenZip(QByteArray zip, QString subDir, bool isFull) const;
    QCoro::Task<> uploadPageAsset(QByteArray bytes, QString name) const;
    QCoro::Task<QString> previewScreen(QString url, bool isVideo) const;

    // The summary of the last package upload reply, shared by every session.
    QString lastUploadReply() const { return UploadDiag::shared().last(); }
    void setLastUploadReply(const QString &text) const { UploadDiag::shared().setLast(text); }

    // ---- Launcher apps and pages, weather key

    struct AppInfo {
        QString packageName;
        QString appName;
        QString versionName;
        bool systemApp = false;
        bool allowProfile = false;
        bool isScreensaver = false;
        std::optional<qint64> port;
        std::optional<QString> sessionToken;
        std::optional<QString> iconUrl;

        static std::optional<AppInfo> fromJson(const QJsonObject &object);
        friend bool operator==(const AppInfo &, const AppInfo &) = default;
    };

    struct PageInfo {
        QString id;
        QString name;

        static std::optional<PageInfo> fromJson(const QJsonObject &object);
        friend bool operator==(const PageInfo &, const PageInfo &) = default;
    };

    QCoro::Task<QList<AppInfo>> listApps() const;
    QCoro::Task<QList<PageInfo>> listPages() const;
    // Replaces every page of the bar's launcher with `pages`; refuses an empty list and
    // pages without an id or a widget list before connecting.
    QCoro::Task<QString> savePages(QList<QJsonObject> pages) const;
    QCoro::Task<QString> switchPage(QString id) const;
    QCoro::Task<QString> setWeatherAPIKey(QString key, bool metric) const;

    // The integer "code" of a reply: a JSON number, a fraction cut; none otherwise.
    static std::optional<qint64> code(const QJsonObject &reply);
};
