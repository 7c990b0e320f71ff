#include "window/SnapshotSeed.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "foundation/Timing.h"
#include "maintenance/Doctor.h"
#include "maintenance/MaintenanceArea.h"

#include <QSysInfo>
#include <QUuid>

namespace SnapshotSeed {

QStringList messages()
{
    return {
        QStringLiteral("Connected to kavribar."),
        QStringLiteral("Cube: sent 3 cards (Date, Weather, Calendar)."),
        QStringLiteral("Weather: 11 °C partly cloudy in Amsterdam."),
        QStringLiteral("Quillmor page published: 6 cards."),
        QStringLiteral("Bar apps: config pushed to 14 apps."),
        QStringLiteral("Claude: 2 sessions, 1 waiting for you."),
    };
}

void seed(AppModel &model, AppSettings &settings)
{
    Q_UNUSED(settings);
    const QDateTime now = Timing::now();
    MaintenanceArea &maintenance = model.maintenance();
    AdbStatus adb;
    adb.adbPath = QStringLiteral("/usr/bin/adb"); // where Debian's adb package puts the tool
    adb.wifi = true;
    adb.persistent = true;
    adb.checkedAt = now;
    maintenance.setAdbStatus(adb);
    maintenance.setBarFirewallState(BarFirewallState::unknown());
    maintenance.setBarScreenOn(true);
    maintenance.setPresenceStatus(QStringLiteral("On: the bar sleeps after 5 min away, wakes when you are back."));
    maintenance.setLastPresenceAt(now.addSecs(-25));

    // say() keeps entries only while the wire log is on; the demo log is set as a whole after.
    QList<AppModel::LogEntry> entries;
    for (const QString &message : messages()) {
        model.say(message);
        entries.prepend(AppModel::LogEntry{QUuid::createUuid(), Timing::now(), message});
    }
    model.replaceLog(entries);
}

QList<DoctorItem> doctorItems(const AppModel &model, const AppSettings &settings)
{
    using State = DoctorItem::State;
    auto item = [](const char *group, const char *name, State state, const QString &detail) {
        return DoctorItem::make(QString::fromUtf8(group), QString::fromUtf8(name), state, detail);
    };
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    QStringList cards;
    for (Theme card : settings.vivoCards())
        cards << settings.cardTitle(card);
    QStringList modules;
    for (const AttachedModule &module : model.modules())
        modules << module.prettyType();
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
             QStringLiteral("Served at http://192.168.1.20:7432 to the selected bar only.")),
        item("This computer", "Versions", State::info, QStringLiteral("Quillmor dev · ") + QSysInfo::prettyProductName()),
    };
}

void seedDoctor(AppModel &model, AppSettings &settings)
{
    model.doctor().setDoctorItems(doctorItems(model, settings));
    model.doctor().setDoctorRanAt(Timing::now());
}

} // namespace SnapshotSeed
