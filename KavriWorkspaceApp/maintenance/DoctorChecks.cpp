#include "maintenance/DoctorChecks.h"

#include "core/AppInfo.h"
#include "core/AppSettings.h"
#include "foundation/Timing.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorRows.h"

#include <QPointer>
#include <QSysInfo>

namespace DoctorChecks {

namespace {

// Waits for a token check: the doctor's own time-out.
constexpr double doctorTokenCheckSeconds = 6;

// A run goes on while its doctor and the owner of its inputs live.
bool alive(const QPointer<Doctor> &doctor, const QPointer<AppSettings> &settings)
{
    return doctor && settings && doctor->inputs().owner;
}

DoctorAction findBarAction(const DoctorInputs &in)
{
    return in.action(DoctorRows::findBarTitle, in.scan);
}

DoctorAction findModulesAction(const DoctorInputs &in)
{
    return in.action(DoctorRows::findModulesTitle, in.refreshModules);
}

DoctorAction openBarPageAction(const DoctorInputs &in, const QString &title)
{
    return in.action(title, in.showBarPage);
}

// Forgetting a bar whose certificate changed throws its pin away, and a changed certificate
// is what an interception looks like: the user sees both fingerprints and agrees first.
DoctorAction pairAgainAction(Doctor *doctor, const Store::PairedDiveVez &bar, const std::optional<QString> &presented)
{
    return DoctorAction::on(doctor, DoctorRows::pairAgainTitle, [bar, presented](Doctor &d) {
        const auto &confirm = d.seams().confirmPairAgain;
        if (!confirm)
            return;
        const DoctorInputs &in = d.inputs();
        confirm(bar.certSHA256.value_or(QString()), presented.value_or(QString()),
                [guard = in.owner, forget = in.forget, scan = in.scan, bar](bool agreed) {
                    if (!agreed || !guard)
                        return;
                    forget(bar);
                    scan();
                });
    });
}

std::optional<QString> pageNameOf(const QList<DiveVezSession::PageInfo> &pages, const QString &id)
{
    for (const DiveVezSession::PageInfo &page : pages) {
        if (page.id == id)
            return page.name;
    }
    return std::nullopt;
}

QStringList pageNames(const QList<DiveVezSession::PageInfo> &pages)
{
    QStringList names;
    for (const DiveVezSession::PageInfo &page : pages)
        names << page.name;
    return names;
}

std::optional<qint64> secondsSince(const OptionalTime &at)
{
    return at ? std::optional<qint64>(DoctorRows::secondsBetween(*at, Timing::now())) : std::nullopt;
}

// Rows 9 to 12: what the bar's page list says.
void addPageLines(QList<DoctorItem> &items, const DoctorInputs &in, AppSettings &settings, const QList<DiveVezSession::PageInfo> &pages)
{
    const QStringList names = pageNames(pages);
    const bool hasQuillmorPage = pageNameOf(pages, in.quillmorPageId).has_value();
    if (hasQuillmorPage) {
        std::optional<QString> showing;
        if (const OptionalText current = in.currentPageId())
            showing = pageNameOf(pages, *current).value_or(*current);
        items << DoctorRows::pagesFine(names, showing);
    } else if (settings.quillmorPagePublished()) {
        items << DoctorRows::quillmorPageMissing(names, in.action(DoctorRows::publishTitle, in.publishQuillmorPage));
    } else {
        items << DoctorRows::pagesNotPublished(names, openBarPageAction(in, DoctorRows::publishTitle));
    }
    if (const auto foreign = in.foreignPages(); !foreign.isEmpty())
        items << DoctorRows::foreignPages(pageNames(foreign));
}

// Rows 16 and 17.
DoctorItem moduleLine(const DoctorInputs &in, const Store::PairedDiveVez &bar)
{
    const QList<AttachedModule> modules = in.modules();
    if (modules.isEmpty())
        return DoctorRows::noModules(findModulesAction(in));
    int missing = 0;
    const QMap<QString, QJsonObject> known = in.store->knownModules(bar.serialNo);
    for (auto it = known.keyBegin(); it != known.keyEnd(); ++it) {
        const bool attached = std::any_of(modules.begin(), modules.end(),
                                          [&](const AttachedModule &module) { return module.serial == *it; });
        missing += attached ? 0 : 1;
    }
    return DoctorRows::knownModules(modules, missing, findModulesAction(in));
}

std::optional<AttachedModule> firstOfType(const QList<AttachedModule> &modules, const QString &type)
{
    for (const AttachedModule &module : modules) {
        if (module.type == type)
            return module;
    }
    return std::nullopt;
}

// Rows 18 to 23: this computer's own services.
QCoro::Task<QList<DoctorItem>> computerLines(QPointer<Doctor> doctor, QPointer<AppSettings> settings)
{
    QList<DoctorItem> items;
    if (!alive(doctor, settings))
        co_return items;
    const bool metric = settings->units() == AppSettings::Units::metric;
    std::optional<OpenMeteo::Now> weather;
    try {
        auto resolving = doctor->resolveWeather(settings, metric);
        weather = co_await std::move(resolving);
    } catch (const std::exception &) {
        weather.reset();
    }
    if (!alive(doctor, settings))
        co_return items;
    const DoctorInputs &in = doctor->inputs();
    if (weather) {
        items << DoctorRows::weatherFine(*weather);
    } else {
        items << DoctorItem(DoctorRows::weatherFailed(
            DoctorAction{DoctorRows::locationSettingsTitle, [open = doctor->seams().openLocationSettings] {
                if (open)
                    open();
            }}));
    }
    if (const OptionalText error = in.barDataError())
        items << DoctorRows::dataServerError(*error);
    else if (const OptionalText url = in.barDataURL())
        items << DoctorRows::dataServerServed(*url);
    if (settings->quillmorPagePublished())
        items << DoctorRows::clockPicture(in.lastCoverRefreshAt());
    items << DoctorRows::versions(AppInfo::version(), QSysInfo::prettyProductName());
    co_return items;
}

} // namespace

QCoro::Task<QList<DoctorItem>> run(Doctor *doctorPointer, AppSettings *settingsPointer)
{
    QPointer<Doctor> doctor(doctorPointer);
    QPointer<AppSettings> settings(settingsPointer);
    QList<DoctorItem> items;
    if (!alive(doctor, settings))
        co_return items;
    // A copy: the members reach the model when called, whatever the doctor does meanwhile.
    const DoctorInputs in = doctor->inputs();

    // 1–3: the bar, its address and its key.
    const std::optional<Store::PairedDiveVez> bar = in.selectedBar();
    if (!bar)
        co_return QList<DoctorItem>{DoctorRows::noBar(findBarAction(in))};
    const QString address = in.selectedAddress().value_or(bar->lastIp);
    const std::optional<DiveVezSession> session = in.session(*bar);
    if (!session)
        co_return QList<DoctorItem>{DoctorRows::notPaired(bar->name, findBarAction(in))};

    // 4: does the bar accept our key?
    auto checking = session->checkToken(doctorTokenCheckSeconds);
    const DiveVezSession::TokenCheck check = co_await std::move(checking);
    if (!alive(doctor, settings))
        co_return items;
    if (check.accepted) {
        items << DoctorRows::connected(bar->name, address);
    } else if (check.mismatch) {
        items << DoctorRows::certificateChanged(pairAgainAction(doctor, *bar, check.presentedCert));
    } else {
        items << DoctorRows::notReachable(address, DoctorAction::on(doctor.data(), DoctorRows::refreshTitle, [](Doctor &d) { d.runDoctor(); }));
    }

    // 5: the link.
    if (const DiveVezLink::State link = in.link(); link.kind == DiveVezLink::State::Kind::connected)
        items << DoctorRows::answering(in.pushCount(), secondsSince(in.lastPushAt()));
    else
        items << DoctorRows::notConnected(link, in.action(DoctorRows::reconnectTitle, in.startLink));

    // 6: the bar's pages.
    std::optional<QList<DiveVezSession::PageInfo>> pages;
    try {
        auto listing = session->listPages();
        pages = co_await std::move(listing);
    } catch (const std::exception &) {
        pages.reset();
    }
    if (!alive(doctor, settings))
        co_return items;
    if (pages) {
        in.setDivevezPages(*pages);
        addPageLines(items, in, *settings, *pages);
    } else {
        items << DoctorRows::pagesFailed();
    }

    // 7: the bar's own weather card wants a key.
    if (settings->coreCards().contains(QStringLiteral("WEATHER"))) {
        const bool keyStored = !settings->accuWeatherKey().isEmpty();
        items << DoctorRows::weatherKey(keyStored, openBarPageAction(in, DoctorRows::addKeyTitle));
    }

    // 8: the picture cube.
    auto cubeChecking = cube(doctor, settings);
    items << co_await std::move(cubeChecking);
    if (!alive(doctor, settings))
        co_return items;

    // 9: the sense cube, the first one listed.
    if (const auto sense = firstOfType(in.modules(), QStringLiteral("SENSE_CUBE"))) {
        auto reading = session->readRuvuzIvod(sense->serial);
        const DiveVezSession::SenseReading values = co_await std::move(reading);
        if (!alive(doctor, settings))
            co_return items;
        items << DoctorRows::senseReadings(values, findModulesAction(in));
    }

    // 10: the knob.
    if (firstOfType(in.modules(), QStringLiteral("KNOB_KEY"))) {
        DoctorRows::VolumeLink link;
        link.pagePublished = settings->quillmorPagePublished();
        link.secondsSinceVolumePush = secondsSince(in.lastVolumePushAt());
        link.deviceName = in.audioName();
        link.volume = in.audioVolume();
        items << DoctorRows::volumeLink(link, openBarPageAction(in, DoctorRows::publishTitle));
    }

    // 11: the modules, against those seen on this bar before.
    items << moduleLine(in, *bar);

    // 12, 13: this computer.
    auto computer = computerLines(doctor, settings);
    items << co_await std::move(computer);
    co_return items;
}

} // namespace DoctorChecks
