#include "maintenance/DoctorChecks.h"

#include "app/AppInfo.h"
#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/MacAudio.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorRows.h"
#include "publishing/PagePublisher.h"
#include "window/SettingsWindow.h"

#include <QPointer>
#include <QSysInfo>

namespace DoctorChecks {

namespace {

// Waits for a token check: the doctor's own time-out.
constexpr double doctorTokenCheckSeconds = 6;

DoctorAction findBarAction(AppModel *model)
{
    return DoctorAction::on(model, DoctorRows::findBarTitle, [](AppModel &m) { m.scan(); });
}

DoctorAction findModulesAction(AppModel *model)
{
    return DoctorAction::on(model, DoctorRows::findModulesTitle, [](AppModel &m) { m.refreshModules(); });
}

DoctorAction openBarPageAction(AppModel *model, const QString &title)
{
    return DoctorAction::on(model, title, [](AppModel &m) { m.setNav(NavItem::diveVezPage); });
}

// Forgetting a bar whose certificate changed throws its pin away, and a changed certificate
// is what an interception looks like: the user sees both fingerprints and agrees first.
DoctorAction pairAgainAction(AppModel *model, const Store::PairedDiveVez &bar, const std::optional<QString> &presented)
{
    return DoctorAction::on(model, DoctorRows::pairAgainTitle, [bar, presented](AppModel &m) {
        const auto &confirm = m.doctor().seams().confirmPairAgain;
        if (!confirm)
            return;
        confirm(bar.certSHA256.value_or(QString()), presented.value_or(QString()),
                [guard = QPointer<AppModel>(&m), bar](bool agreed) {
                    if (!agreed || !guard)
                        return;
                    guard->unpair(bar);
                    guard->scan();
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
void addPageLines(QList<DoctorItem> &items, AppModel &model, AppSettings &settings, const QList<DiveVezSession::PageInfo> &pages)
{
    PagePublisher &publisher = model.publisher();
    const QStringList names = pageNames(pages);
    const bool hasQuillmorPage = pageNameOf(pages, PagePublisher::quillmorPageId).has_value();
    if (hasQuillmorPage) {
        std::optional<QString> showing;
        if (const OptionalText &current = publisher.currentPageId())
            showing = pageNameOf(pages, *current).value_or(*current);
        items << DoctorRows::pagesFine(names, showing);
    } else if (settings.quillmorPagePublished()) {
        QPointer<AppSettings> heldSettings(&settings);
        items << DoctorRows::quillmorPageMissing(
            names, DoctorAction::on(&model, DoctorRows::publishTitle, [heldSettings](AppModel &m) {
                if (heldSettings)
                    m.publisher().publishQuillmorPage(heldSettings);
            }));
    } else {
        items << DoctorRows::pagesNotPublished(names, openBarPageAction(&model, DoctorRows::publishTitle));
    }
    if (const auto foreign = publisher.foreignPages(); !foreign.isEmpty())
        items << DoctorRows::foreignPages(pageNames(foreign));
}

// Rows 16 and 17.
DoctorItem moduleLine(AppModel &model, const Store::PairedDiveVez &bar)
{
    const QList<AttachedModule> &modules = model.modules();
    if (modules.isEmpty())
        return DoctorRows::noModules(findModulesAction(&model));
    int missing = 0;
    const QMap<QString, QJsonObject> known = model.store().knownModules(bar.serialNo);
    for (auto it = known.keyBegin(); it != known.keyEnd(); ++it) {
        const bool attached = std::any_of(modules.begin(), modules.end(),
                                          [&](const AttachedModule &module) { return module.serial == *it; });
        missing += attached ? 0 : 1;
    }
    return DoctorRows::knownModules(modules, missing, findModulesAction(&model));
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
QCoro::Task<QList<DoctorItem>> computerLines(QPointer<AppModel> model, QPointer<AppSettings> settings)
{
    QList<DoctorItem> items;
    if (!model || !settings)
        co_return items;
    const bool metric = settings->units() == AppSettings::Units::metric;
    std::optional<OpenMeteo::Now> weather;
    try {
        auto resolving = model->doctor().resolveWeather(settings, metric);
        weather = co_await std::move(resolving);
    } catch (const std::exception &) {
        weather.reset();
    }
    if (!model || !settings)
        co_return items;
    if (weather) {
        items << DoctorRows::weatherFine(*weather);
    } else {
        items << DoctorItem(DoctorRows::weatherFailed(DoctorAction{DoctorRows::locationSettingsTitle, [] {
            SettingsWindow::open(SettingsTab::location);
        }}));
    }
    const BarPages &pages = model->barPages();
    if (const OptionalText &error = pages.barDataError())
        items << DoctorRows::dataServerError(*error);
    else if (const OptionalText &url = pages.barDataURL())
        items << DoctorRows::dataServerServed(*url);
    if (settings->quillmorPagePublished())
        items << DoctorRows::clockPicture(model->publisher().lastCoverRefreshAt());
    items << DoctorRows::versions(AppInfo::version(), QSysInfo::prettyProductName());
    co_return items;
}

} // namespace

QCoro::Task<QList<DoctorItem>> run(AppModel *modelPointer, AppSettings *settingsPointer)
{
    QPointer<AppModel> model(modelPointer);
    QPointer<AppSettings> settings(settingsPointer);
    QList<DoctorItem> items;
    if (!model || !settings)
        co_return items;

    // 1–3: the bar, its address and its key.
    const std::optional<Store::PairedDiveVez> bar = model->selectedDiveVez();
    if (!bar)
        co_return QList<DoctorItem>{DoctorRows::noBar(findBarAction(model))};
    std::optional<QString> found;
    if (const OptionalText &serial = model->selectedSerial())
        found = model->address(*serial);
    const QString address = found.value_or(bar->lastIp);
    const std::optional<DiveVezSession> session = model->session(*bar);
    if (!session)
        co_return QList<DoctorItem>{DoctorRows::notPaired(bar->name, findBarAction(model))};

    // 4: does the bar accept our key?
    auto checking = session->checkToken(doctorTokenCheckSeconds);
    const DiveVezSession::TokenCheck check = co_await std::move(checking);
    if (!model || !settings)
        co_return items;
    if (check.accepted) {
        items << DoctorRows::connected(bar->name, address);
    } else if (check.mismatch) {
        items << DoctorRows::certificateChanged(pairAgainAction(model, *bar, check.presentedCert));
    } else {
        QPointer<AppSettings> heldSettings = settings;
        items << DoctorRows::notReachable(address, DoctorAction::on(model.data(), DoctorRows::refreshTitle, [heldSettings](AppModel &m) {
                                              if (heldSettings)
                                                  m.doctor().runDoctor(heldSettings);
                                          }));
    }

    // 5: the link.
    if (model->link().kind == DiveVezLink::State::Kind::connected)
        items << DoctorRows::answering(model->pushCount(), secondsSince(model->lastPushAt()));
    else
        items << DoctorRows::notConnected(model->link(), DoctorAction::on(model.data(), DoctorRows::reconnectTitle,
                                                                          [](AppModel &m) { m.startLink(); }));

    // 6: the bar's pages.
    std::optional<QList<DiveVezSession::PageInfo>> pages;
    try {
        auto listing = session->listPages();
        pages = co_await std::move(listing);
    } catch (const std::exception &) {
        pages.reset();
    }
    if (!model || !settings)
        co_return items;
    if (pages) {
        model->publisher().setDivevezPages(*pages);
        addPageLines(items, *model, *settings, *pages);
    } else {
        items << DoctorRows::pagesFailed();
    }

    // 7: the bar's own weather card wants a key.
    if (settings->coreCards().contains(QStringLiteral("WEATHER"))) {
        const bool keyStored = !settings->accuWeatherKey().isEmpty();
        items << DoctorRows::weatherKey(keyStored, openBarPageAction(model, DoctorRows::addKeyTitle));
    }

    // 8: the picture cube.
    auto cubeChecking = cube(model, settings);
    items << co_await std::move(cubeChecking);
    if (!model || !settings)
        co_return items;

    // 9: the sense cube, the first one listed.
    if (const auto sense = firstOfType(model->modules(), QStringLiteral("SENSE_CUBE"))) {
        auto reading = session->readRuvuzIvod(sense->serial);
        const DiveVezSession::SenseReading values = co_await std::move(reading);
        if (!model || !settings)
            co_return items;
        items << DoctorRows::senseReadings(values, findModulesAction(model));
    }

    // 10: the knob.
    if (firstOfType(model->modules(), QStringLiteral("KNOB_KEY"))) {
        DoctorRows::VolumeLink link;
        link.pagePublished = settings->quillmorPagePublished();
        link.secondsSinceVolumePush = secondsSince(model->lastVolumePushAt());
        link.deviceName = model->audio().name();
        link.volume = model->audio().volume();
        items << DoctorRows::volumeLink(link, openBarPageAction(model, DoctorRows::publishTitle));
    }

    // 11: the modules, against those seen on this bar before.
    items << moduleLine(*model, *bar);

    // 12, 13: this computer.
    auto computer = computerLines(model, settings);
    items << co_await std::move(computer);
    co_return items;
}

} // namespace DoctorChecks
