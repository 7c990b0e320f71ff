#pragma once

// The software on the bar: the vendor's app catalogue and installs, apps turned off, the
// screensaver, the vendor's launcher, bridge and firmware, and our companion apps.
//
// Model members held here: selectedApp, barApps, turnedOffApps, unlistedBarApps, storeApps,
// storeScreensavers, appStatus, appBusy, appStoreError, staleCatalogue, barAppError,
// barSoftware, barSoftwareBusy, screensaver, barAppBusy.

#include "core/StateTypes.h"
#include "protocol/DiveVezSession.h"
#include "software/BarAppStore.h"
#include "software/BarSoftwareStatus.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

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
    explicit SoftwareArea(const AreaContext &context, QObject *parent = nullptr);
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

    // A setter stores and announces a value that differs; every assignment of the stale
    // versions is also written whole to the user defaults.
    void setSelectedApp(const OptionalText &value);
    void setBarApps(const AppInfoList &value);
    void setTurnedOffApps(const TextSet &value);
    void setUnlistedBarApps(const TextMap &value);
    void setStoreApps(const StoreAppList &value);
    void setStoreScreensavers(const StoreAppList &value);
    void setAppStatus(const AppStatusMap &value);
    void setAppBusy(const OptionalText &value);
    void setAppStoreError(const OptionalText &value);
    void setStaleCatalogue(const VersionCodeMap &value);
    void setBarAppError(const OptionalText &value);
    void setBarSoftware(const BarSoftwareStatus &value);
    void setBarSoftwareBusy(const OptionalText &value);
    void setScreensaver(const OptionalScreensaver &value);
    void setBarAppBusy(const OptionalText &value);

Q_SIGNALS:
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
    const AreaContext &m_context;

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
