/*
 * Fills the model with the demo state the screenshot mode shows, and builds the diagnosis that
 * matches it. seed() writes fixed figures into the publisher, maintenance, cube, weather, bar
 * pages and software areas, each time counted back from one clock reading. seedCatalogue() then
 * merges the first catalogue entries into the bar apps and statuses that are already in the model.
 * doctorItems() builds lines whose texts repeat seed()'s figures, so a figure changed in one place
 * has to be changed in the other. The wording of messages() also agrees with the weather and page
 * figures.
 */
#include "app/snapshots/SnapshotSeed.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "feeds/PageCatalogue.h"
#include "feeds/weather/WeatherArea.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareArea.h"

#include <QSysInfo>
#include <QUuid>

#include <algorithm>

namespace SnapshotSeed {

QStringList messages()
{
    // The order is oldest first. seed() prepends each message to the log it builds, so the last
    // message here ends up at the front.
    return {
        QStringLiteral("Connected to kavribar."),
        QStringLiteral("Cube: sent 3 cards (Date, Weather, Calendar)."),
        QStringLiteral("Weather: 11 °C partly cloudy in Amsterdam."),
        QStringLiteral("Quillmor page published: 6 cards."),
        QStringLiteral("Bar apps: config pushed to 14 apps."),
        QStringLiteral("Claude: 2 sessions, 1 waiting for you."),
    };
}

namespace {
// The version of the companion apps on the demo bar, unless a page's seed says otherwise.
constexpr char kSnapshotAppVersion[] = "2.6";

// One app as the bar lists it; none of the demo apps has a port, session token or icon.
DiveVezSession::AppInfo snapshotApp(const QString &package, const QString &name, const QString &version, bool systemApp,
                                    bool allowProfile, bool isScreensaver)
{
    // Any field not set here keeps the value of a default-constructed AppInfo.
    DiveVezSession::AppInfo app;
    app.packageName = package;
    app.appName = name;
    app.versionName = version;
    app.systemApp = systemApp;
    app.allowProfile = allowProfile;
    app.isScreensaver = isScreensaver;
    return app;
}
} // namespace

QList<DiveVezSession::AppInfo> barApps()
{
    QList<DiveVezSession::AppInfo> apps;
    for (const PageInfo &page : PageCatalogue::all()) {
        // A page without a seed function is judged by a default-constructed Seed. Only pages whose
        // seed says installed become bar apps.
        const PageInfo::Seed seed = page.seed ? page.seed() : PageInfo::Seed{};
        if (!seed.installed)
            continue;
        // Companion apps are listed as user apps that allow a profile and are not screensavers. A
        // seed with no version gets kSnapshotAppVersion.
        apps << snapshotApp(page.package(), page.title, seed.version.value_or(QString::fromLatin1(kSnapshotAppVersion)),
                            false, true, false);
    }
    struct VendorRow {
        const char *package;
        const char *name;
        const char *version;
        bool systemApp;
        bool allowProfile;
        bool isScreensaver;
    };
    // These rows are appended after the companion apps, in this order. The two screensaver rows
    // are the only ones that disallow a profile, and seed() picks the flip clock row as the active
    // screensaver.
    static constexpr VendorRow vendor[] = {
        {"com.dideroro.calculator", "Calculator", "1.0.4", false, true, false},
        {"com.dideroro.worldclock", "World Clock", "1.2.0", false, true, false},
        {"com.dideroro.settings", "Settings", "1.0.3", true, true, false},
        {"com.dideroro.music", "Music", "1.1.0", true, true, false},
        {"com.dideroro.screensaver.aquarium", "Aquarium", "1.0.2", false, false, true},
        {"com.dideroro.screensaver.clock", "Flip Clock", "1.1.0", false, false, true},
    };
    for (const VendorRow &row : vendor) {
        apps << snapshotApp(QString::fromUtf8(row.package), QString::fromUtf8(row.name), QString::fromUtf8(row.version),
                            row.systemApp, row.allowProfile, row.isScreensaver);
    }
    return apps;
}

void seed(AppModel &model, AppSettings &settings)
{
    // Every timestamp below is an offset from this single reading, so the ages the pages show
    // agree with each other and with the texts in doctorItems().
    const QDateTime now = Timing::now();

    // These figures agree with the diagnosis line "1842 requests answered · last 3 s ago".
    model.showDemoLink(1842, now.addSecs(-3), now.addSecs(-40));

    PagePublisher &publisher = model.publisher();
    // Each page id maps to the title that is shown. The current page and the diagnosis line
    // "Standard, Quillmor · showing Quillmor" must stay in step with this list.
    publisher.setDivevezPages({{QStringLiteral("default"), QStringLiteral("Standard")},
                               {QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")}});
    publisher.setCurrentPageId(QStringLiteral("quillmor.page"));
    // 10800 s is three hours ago, and the cover refresh at 1200 s is twenty minutes ago.
    publisher.setLastPagePublishedAt(now.addSecs(-10800));
    publisher.setLastCoverRefreshAt(now.addSecs(-1200));

    MaintenanceArea &maintenance = model.maintenance();
    AdbStatus adb;
    adb.adbPath = QStringLiteral("/usr/bin/adb"); // where Debian's adb package puts the tool
    adb.wifi = true;
    adb.persistent = true;
    adb.checkedAt = now;
    maintenance.setAdbStatus(adb);
    maintenance.setBarFirewallState(BarFirewallState::unknown());
    maintenance.setBarScreenOn(true);

    CubeArea &cube = model.cube();
    // Layer names come from the cards the settings list, in that order. doctorItems() builds its
    // Cards line the same way.
    QStringList layers;
    for (Theme card : settings.vivoCards())
        layers << settings.cardTitle(card);
    cube.setVivoLayerNames(layers);
    // With no cards there is nothing to show, so no layer is marked; otherwise layer 1 is marked
    // as showing.
    cube.setVivoLayerShowing(layers.isEmpty() ? OptionalInt() : OptionalInt(1));
    cube.setVivoScreenOn(true);
    // 1800 s back matches the "Accepted 30 min ago" in the first diagnosis line.
    cube.setLastCubeSentAt(now.addSecs(-1800));
    AppleMusic::NowPlaying song;
    song.isPlaying = true;
    song.hasTrack = true;
    song.title = QStringLiteral("Harbour Lights");
    song.artist = QStringLiteral("The Low Tides");
    song.album = QStringLiteral("North Sea Songs");
    cube.setNowPlaying(song);

    OpenMeteo::Now weather;
    weather.temperature = 11.0;
    weather.unitSuffix = QStringLiteral("°C");
    weather.code = 2;
    // The sky the code stands for, so the picture agrees with the "partly cloudy" of the
    // messages and the diagnosis.
    weather.sky = OpenMeteo::sky(weather.code);
    weather.isDay = true;
    weather.humidity = 78;
    weather.windSpeed = 18.0;
    weather.windSuffix = QStringLiteral("km/h");
    weather.place = QStringLiteral("Amsterdam");
    model.weather().setLastWeather(weather);

    // The same address is quoted in the "Data for the bar apps" diagnosis line.
    model.barPages().setBarDataURL(QString::fromLatin1(demoDataURL));
    maintenance.setPresenceStatus(QStringLiteral("On: the bar sleeps after 5 min away, wakes when you are back."));
    maintenance.setLastPresenceAt(now.addSecs(-25));

    SoftwareArea &software = model.software();
    software.setBarApps(barApps());
    DiveVezSession::ScreensaverConfig screensaver;
    screensaver.featureEnabled = true;
    screensaver.lockTime = QStringLiteral("TIME_2MIN");
    // This package is one of the vendor rows of barApps(), so the chosen screensaver also appears
    // in the list of installed apps.
    screensaver.packageName = QStringLiteral("com.dideroro.screensaver.clock");
    screensaver.ver = 2;
    software.setScreensaver(SoftwareArea::OptionalScreensaver(screensaver));

    // say() keeps entries only while the wire log is on; the demo log is set as a whole after.
    QList<AppModel::LogEntry> entries;
    for (const QString &message : messages()) {
        model.say(message);
        // Prepending reverses the order, so after the loop the newest message leads the list. Each
        // entry gets its own id and a time read at this moment, not the shared `now`.
        entries.prepend(AppModel::LogEntry{QUuid::createUuid(), Timing::now(), message});
    }
    // This replaces whatever say() kept, so the log ends up as these entries whether or not the
    // wire log is on.
    model.replaceLog(entries);
}

CatalogueOnBar catalogueOnBar(const QList<BarAppStore::StoreApp> &apps, const QList<BarAppStore::StoreApp> &screensavers,
                              QMap<QString, DiveVezSession::AppStatus> appStatus, QList<DiveVezSession::AppInfo> barApps)
{
    // mid(0, 2) takes at most two, so shorter or empty catalogues give fewer entries, with apps
    // before screensavers.
    const QList<BarAppStore::StoreApp> onBar = apps.mid(0, 2) + screensavers.mid(0, 2);
    for (const BarAppStore::StoreApp &entry : onBar) {
        // Only the catalogue's first app is behind. A screensaver that shares its package would be
        // marked behind too.
        const bool behind = !apps.isEmpty() && entry.package == apps.constFirst().package;
        // The code is one behind but never below 1. A versionCode of 7 gives 6, while a
        // versionCode of 1 gives 0, which is raised to 1, so that app then shows as current.
        const qint64 code = std::max<qint64>(1, behind ? entry.versionCode - 1 : entry.versionCode);
        // insert replaces any status the bar already had for that package, marking it installed
        // with the catalogue's version name.
        appStatus.insert(entry.package, DiveVezSession::AppStatus{true, code, entry.versionName});
        // The check runs against the list as it grows, so a package already listed, or added
        // earlier in this loop, is not added twice.
        const bool listed = std::any_of(barApps.cbegin(), barApps.cend(), [&entry](const DiveVezSession::AppInfo &app) {
            return app.packageName == entry.package;
        });
        if (!listed) {
            const bool isScreensaver = screensavers.contains(entry);
            // Catalogue apps become user apps. Screensavers, found by equality against the
            // screensaver list, disallow a profile and are flagged as screensavers.
            barApps << snapshotApp(entry.package, entry.name, entry.versionName, false, !isScreensaver, isScreensaver);
        }
    }
    return {appStatus, barApps};
}

void seedCatalogue(AppModel &model, const QList<BarAppStore::StoreApp> &apps, const QList<BarAppStore::StoreApp> &screensavers)
{
    SoftwareArea &software = model.software();
    software.setStoreApps(apps);
    software.setStoreScreensavers(screensavers);
    // This starts from the model's current statuses and bar apps, so calling it after seed() keeps
    // the demo apps and adds the catalogue entries to them. A second call moves no version code
    // further back, because behind is always worked out from the catalogue's code.
    const CatalogueOnBar bar = catalogueOnBar(apps, screensavers, software.appStatus(), software.barApps());
    software.setAppStatus(bar.appStatus);
    software.setBarApps(bar.barApps);
}

QList<DoctorItem> doctorItems(const AppModel &model, const AppSettings &settings)
{
    using State = DoctorItem::State;
    auto item = [](const char *group, const char *name, State state, const QString &detail) {
        return DoctorItem::make(QString::fromUtf8(group), QString::fromUtf8(name), state, detail);
    };
    // Without a selected bar, the Connected line falls back to a fixed name.
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    QStringList cards;
    for (Theme card : settings.vivoCards())
        cards << settings.cardTitle(card);
    QStringList modules;
    // With no modules, this line's detail is empty.
    for (const AttachedModule &module : model.modules())
        modules << module.prettyType();
    // The fixed texts repeat what seed() set (30 min, 1842 requests, the page titles, the weather,
    // the data address). The Versions line reads the real system's name, so it differs from one
    // machine to another.
    return {
        item("DezeRude", "Last upload", State::warn,
             QStringLiteral("Accepted 30 min ago, but the cube reported a weak Wi-Fi signal (-78 dBm).")),
        item("DiveVez", "Connected", State::ok,
             (bar ? bar->name : QStringLiteral("dideroro")) + QStringLiteral(" accepts this computer.")),
        item("DiveVez", "Answering the bar", State::ok, QStringLiteral("1842 requests answered · last 3 s ago")),
        item("DiveVez", "Pages", State::ok, QStringLiteral("Standard, Quillmor · showing Quillmor (as set by Quillmor)")),
        item("DezeRude", "Wi-Fi", State::ok, QStringLiteral("Connected to the DiveVez's hotspot.")),
        item("DezeRude", "Screen", State::ok, QStringLiteral("On")),
        item("DezeRude", "Cards", State::info,
             cards.join(QStringLiteral(", ")) + QStringLiteral(" · switching every ") + QString::number(settings.vivoSeconds())
                 + QStringLiteral(" s")),
        item("RuvuzIvod", "Readings", State::ok, QStringLiteral("21.4 °C · 46 % · 312 lux")),
        item("DaziRov", "Volume link", State::ok, QStringLiteral("The bar asked or set the volume 40 s ago")),
        item("Modules", "Known modules", State::ok, modules.join(QStringLiteral(", "))),
        item("This computer", "Weather (Open-Meteo)", State::ok, QStringLiteral("11°C Partly cloudy in Amsterdam")),
        item("This computer", "Data for the bar apps", State::ok,
             QStringLiteral("Served at ") + QString::fromLatin1(demoDataURL) + QStringLiteral(" to the selected bar only.")),
        item("This computer", "Versions", State::info, QStringLiteral("Quillmor dev · ") + QSysInfo::prettyProductName()),
    };
}

void seedDoctor(AppModel &model, AppSettings &settings)
{
    // The items are built from the model as it stands at this call, and the run time is stamped
    // afterwards.
    model.doctor().setDoctorItems(doctorItems(model, settings));
    model.doctor().setDoctorRanAt(Timing::now());
}

} // namespace SnapshotSeed
