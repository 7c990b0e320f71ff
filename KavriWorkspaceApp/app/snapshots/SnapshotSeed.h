#pragma once

#include "maintenance/DoctorItem.h"
#include "protocol/DiveVezSession.h"
#include "software/BarAppStore.h"

#include <QList>
#include <QMap>
#include <QStringList>

class AppModel;
class AppSettings;

// The demo state the screenshot mode shows: the bar's pages, apps and screensaver, the cube,
// the music, the weather, the data server, the debug bridge, presence, the activity messages,
// the catalogue's apps on the bar, a connected link with its push figures and a diagnosis.
namespace SnapshotSeed {
// The data server's address on the demo network.
inline constexpr char demoDataURL[] = "http://192.168.1.20:7432";

// The six activity messages, oldest first.
QStringList messages();
// The apps on the demo bar: the companion apps (all but two pages), then six of the vendor's.
QList<DiveVezSession::AppInfo> barApps();
void seed(AppModel &model, AppSettings &settings);

// What the bar carries of the catalogue: its first two apps and first two screensavers,
// installed, the first app one version code behind the catalogue.
struct CatalogueOnBar {
    QMap<QString, DiveVezSession::AppStatus> appStatus;
    QList<DiveVezSession::AppInfo> barApps;
};
CatalogueOnBar catalogueOnBar(const QList<BarAppStore::StoreApp> &apps, const QList<BarAppStore::StoreApp> &screensavers,
                              QMap<QString, DiveVezSession::AppStatus> appStatus, QList<DiveVezSession::AppInfo> barApps);
// Stores both catalogues in the model and puts their first entries on the bar.
void seedCatalogue(AppModel &model, const QList<BarAppStore::StoreApp> &apps,
                   const QList<BarAppStore::StoreApp> &screensavers);
// The diagnosis lines shown on the overview.
QList<DoctorItem> doctorItems(const AppModel &model, const AppSettings &settings);
void seedDoctor(AppModel &model, AppSettings &settings);
} // namespace SnapshotSeed
