#pragma once

// The software on the bar: the vendor's app catalogue and installs, apps turned off, the
// screensaver, the vendor's launcher, bridge and firmware, and our companion apps.
//
// Model members held here: selectedApp, barApps, turnedOffApps, unlistedBarApps, storeApps,
// storeScreensavers, appStatus, appBusy, appStoreError, staleCatalogue, barAppError,
// barSoftware, barSoftwareBusy, screensaver, barAppBusy.

#include "core/StateTypes.h"
#include "core/shared/AdbBridge.h"
#include "core/shared/SoftwareSeams.h"
#include "foundation/WakeSignal.h"
#include "protocol/DiveVezSession.h"
#include "software/BarAppPage.h"
#include "software/BarAppStore.h"
#include "software/BarSoftwareStatus.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

struct AreaContext;

class SoftwareArea : public QObject
{
    Q_OBJECT
public:
    using AppInfoList = QList<DiveVezSession::AppInfo>;
    using StoreAppList = QList<BarAppStore::StoreApp>;
    using AppStatusMap = QMap<QString, DiveVezSession::AppStatus>;
    using TextSet = QSet<QString>;
    using TextMap = QMap<QString, QString>;
    using VersionCodeMap = QMap<QString, qint64>;
    using OptionalScreensaver = std::optional<DiveVezSession::ScreensaverConfig>;
    using Seams = SoftwareSeams;

    // A package to install and the name to show for it.
    struct Update {
        QString package;
        QString name;
        friend bool operator==(const Update &, const Update &) = default;
    };
    using UpdateList = QList<Update>;

    // An install is followed this many times, this far apart, before it counts as failed.
    static constexpr int installPolls = 20;
    static constexpr double installPollSeconds = 3;
    // The pause after the vendor's installs before the versions are read again.
    static constexpr double vendorSettleSeconds = 3;

    Q_PROPERTY(OptionalText selectedApp READ selectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(AppInfoList barApps READ barApps NOTIFY barAppsChanged)
    Q_PROPERTY(TextSet turnedOffApps READ turnedOffApps NOTIFY turnedOffAppsChanged)
    Q_PROPERTY(TextMap unlistedBarApps READ unlistedBarApps NOTIFY unlistedBarAppsChanged)
    Q_PROPERTY(StoreAppList storeApps READ storeApps NOTIFY storeAppsChanged)
    Q_PROPERTY(StoreAppList storeScreensavers READ storeScreensavers NOTIFY storeScreensaversChanged)
    Q_PROPERTY(AppStatusMap appStatus READ appStatus NOTIFY appStatusChanged)
    Q_PROPERTY(OptionalText appBusy READ appBusy NOTIFY appBusyChanged)
    Q_PROPERTY(OptionalText appStoreError READ appStoreError NOTIFY appStoreErrorChanged)
    Q_PROPERTY(VersionCodeMap staleCatalogue READ staleCatalogue NOTIFY staleCatalogueChanged)
    Q_PROPERTY(OptionalText barAppError READ barAppError NOTIFY barAppErrorChanged)
    Q_PROPERTY(BarSoftwareStatus barSoftware READ barSoftware NOTIFY barSoftwareChanged)
    Q_PROPERTY(OptionalText barSoftwareBusy READ barSoftwareBusy NOTIFY barSoftwareBusyChanged)
    Q_PROPERTY(OptionalScreensaver screensaver READ screensaver NOTIFY screensaverChanged)
    Q_PROPERTY(OptionalText barAppBusy READ barAppBusy NOTIFY barAppBusyChanged)

    // Reads the catalogue's stale versions from the user defaults.
    SoftwareArea(const AreaContext &context, const Seams &seams = {}, QObject *parent = nullptr);
    ~SoftwareArea() override;

    // ---- State

    const OptionalText &selectedApp() const { return m_selectedApp; }
    const AppInfoList &barApps() const { return m_barApps; }
    const TextSet &turnedOffApps() const { return m_turnedOffApps; }
    const TextMap &unlistedBarApps() const { return m_unlistedBarApps; }
    const StoreAppList &storeApps() const { return m_storeApps; }
    const StoreAppList &storeScreensavers() const { return m_storeScreensavers; }
    const AppStatusMap &appStatus() const { return m_appStatus; }
    const OptionalText &appBusy() const { return m_appBusy; }
    const OptionalText &appStoreError() const { return m_appStoreError; }
    const VersionCodeMap &staleCatalogue() const { return m_staleCatalogue; }
    const OptionalText &barAppError() const { return m_barAppError; }
    const BarSoftwareStatus &barSoftware() const { return m_barSoftware; }
    const OptionalText &barSoftwareBusy() const { return m_barSoftwareBusy; }
    const OptionalScreensaver &screensaver() const { return m_screensaver; }
    const OptionalText &barAppBusy() const { return m_barAppBusy; }

    // A setter stores and announces a value that differs. These are the user's choice, what
    // the publisher lists and what the screenshot mode shows; the rest are the area's own
    // (below, private).
    void setSelectedApp(const OptionalText &value);
    void setBarApps(const AppInfoList &value);
    void setStoreApps(const StoreAppList &value);
    void setStoreScreensavers(const StoreAppList &value);
    void setAppStatus(const AppStatusMap &value);
    void setScreensaver(const OptionalScreensaver &value);

    // ---- Vendor apps (SoftwareAreaApps.cpp)

    // Reloads both catalogues, the bar's apps, the screensaver setting and the statuses.
    // Calls during a refresh fold into it and at most one more pass after it.
    void refreshAppStore();
    // Installs or updates a catalogue app; nothing while another app operation runs.
    void installApp(QString package, QString name);
    // True when the bar ended up with at least the listed version.
    QCoro::Task<bool> performInstall(QString package, QString name);
    // Installs the entries one after another; nothing while busy or for an empty list.
    void updateAll(UpdateList list);
    // The marketplace updates, and beside them the companion apps that need one.
    void updateApps();
    void uninstallApp(QString package, QString name);
    // The catalogue entry to install when it is newer than what the bar has.
    std::optional<BarAppStore::StoreApp> marketUpdate(const QString &package) const;
    UpdateList marketUpdates() const;
    UpdateList appMarketUpdates() const;
    UpdateList screensaverUpdates() const;
    // Companion pages whose app on the bar is older than ours, in table order.
    QStringList quillmorUpdates() const;
    // "marketplace lists 58, its file is 57" for an entry known to serve an older file.
    OptionalText staleCatalogueNote(const QString &package) const;

    // ---- Firmware apps (SoftwareAreaFirmware.cpp)

    // Whether the package may be turned off from here; every package that reaches the bar's
    // shell has passed this.
    static bool canTurnOff(const QString &package);
    static QString firmwareAppName(const QString &package);
    OptionalText turnedOffName(const QString &package) const;
    void refreshTurnedOffApps();
    void setAppTurnedOn(QString package, QString name, bool on);

    // ---- Screensaver (SoftwareAreaScreensaver.cpp)

    AppInfoList screensaverApps() const;
    bool isActiveScreensaver(const DiveVezSession::AppInfo &app) const;
    static QString lockTimeLabel(const QString &code);
    // Each given part changes that part of the setting. Changes go to the bar one at a
    // time, each built on the setting as it stands after the one before.
    void setScreensaver(std::optional<bool> enabled, std::optional<QString> lockTime,
                        std::optional<DiveVezSession::AppInfo> app);

    // ---- The vendor's launcher and bridge (SoftwareAreaBarSoftware.cpp)

    void checkBarSoftware();
    void updateBarSoftware();
    // Where verified downloads are kept (created owner-only on first use).
    QString vendorCacheDir() const;

    // ---- Companion apps (SoftwareAreaCompanion.cpp)

    // The companion app's version as the bar last listed it; none when it is not there.
    std::optional<QString> barAppVersion(const QString &page) const;
    bool barAppNeedsUpdate(const QString &page) const;
    std::optional<QUrl> barAppIconURL(const QString &page) const;
    // The installed folder of companion APKs ("../share/quillmor/bar-apps" from the
    // executable's folder), then a development copy ("dist/bar-apps" beside it).
    static QStringList standardBarAppFolders();
    // The first of `folders` (empty: the standard ones) holding `apk` + ".apk".
    static std::optional<QString> bundledAPK(const QString &apk, const QStringList &folders = {});
    // Installs one companion app, then refreshes the lists; nothing while one runs.
    void installBarApp(QString page);
    QCoro::Task<bool> performInstallBarApp(QString page);
    // One after another, then one refresh.
    void updateBarApps(QStringList pages);
    void uninstallBarApp(QString page);

Q_SIGNALS:
    // A companion app arrived: the hub should send its configuration again now.
    void configPushWanted();

    void selectedAppChanged();
    void barAppsChanged();
    void turnedOffAppsChanged();
    void unlistedBarAppsChanged();
    void storeAppsChanged();
    void storeScreensaversChanged();
    void appStatusChanged();
    void appBusyChanged();
    void appStoreErrorChanged();
    void staleCatalogueChanged();
    void barAppErrorChanged();
    void barSoftwareChanged();
    void barSoftwareBusyChanged();
    void screensaverChanged();
    void barAppBusyChanged();

private:
    friend struct SoftwareAreaTestAccess; // tests/support: sets the area's own members

    // Every assignment of the stale versions is also written whole to the user defaults.
    void setTurnedOffApps(const TextSet &value);
    void setUnlistedBarApps(const TextMap &value);
    void setAppBusy(const OptionalText &value);
    void setAppStoreError(const OptionalText &value);
    void setStaleCatalogue(const VersionCodeMap &value);
    void setBarAppError(const OptionalText &value);
    void setBarSoftware(const BarSoftwareStatus &value);
    void setBarSoftwareBusy(const OptionalText &value);
    void setBarAppBusy(const OptionalText &value);

    struct ScreensaverChange {
        std::optional<bool> enabled;
        std::optional<QString> lockTime;
        std::optional<DiveVezSession::AppInfo> app;
    };

    std::optional<AdbBridge> adbForBar() const;
    VendorHosts hosts() const;
    QSslConfiguration tls() const;
    void setAppStatusOf(const QString &package, const DiveVezSession::AppStatus &status);
    QCoro::Task<> refreshPass(DiveVezSession session);
    QCoro::Task<> reloadBarApps(DiveVezSession session);
    QCoro::Task<> writeScreensaverChanges();
    // The bar's screensaver setting, read on the bar I/O thread; none when the read fails.
    QCoro::Task<OptionalScreensaver> readScreensaverSetting(DiveVezSession session) const;
    QCoro::Task<> runBarSoftwareUpdate(AdbBridge bridge, QList<VendorRelease::Asset> assets);

    const AreaContext &m_context;
    const SoftwareSeams m_seams;
    WakeSignal m_pauses; // the waits of installs and updates; ended when the area goes
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    QList<ScreensaverChange> m_screensaverChanges;
    bool m_writingScreensaver = false;

    OptionalText m_selectedApp;
    AppInfoList m_barApps;
    TextSet m_turnedOffApps;
    TextMap m_unlistedBarApps;
    StoreAppList m_storeApps;
    StoreAppList m_storeScreensavers;
    AppStatusMap m_appStatus;
    OptionalText m_appBusy;
    OptionalText m_appStoreError;
    VersionCodeMap m_staleCatalogue;
    OptionalText m_barAppError;
    BarSoftwareStatus m_barSoftware;
    OptionalText m_barSoftwareBusy;
    OptionalScreensaver m_screensaver;
    OptionalText m_barAppBusy;
};
