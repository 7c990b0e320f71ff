#include "mainwindow/bindings/MaintenancePages.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorReport.h"
#include "maintenance/MaintenanceArea.h"
#include "maintenance/SenseReader.h"
#include "maintenance/pages/RuvuzIvodView.h"
#include "mainwindow/ViewStates.h"
#include "publishing/PagePublisher.h"
#include "views/RefreshOn.h"

#include <QPointer>

namespace MaintenancePages {

namespace {

bool hasModuleOfType(const AppModel &model, const QString &type)
{
    const QList<AttachedModule> &modules = model.modules();
    return std::any_of(modules.begin(), modules.end(), [&type](const AttachedModule &m) { return m.type == type; });
}

// Calls `refresh` whenever the device status line's facts may have changed.
void refreshOnDeviceFacts(AppModel &model, AppSettings &settings, QObject *context, const std::function<void()> &refresh)
{
    refreshOn(model, context,
                            {&AppModel::linkChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged,
                             &AppModel::modulesChanged, &AppModel::selectedModuleSerialChanged},
                            refresh);
    PagePublisher *publisher = &model.publisher();
    QObject::connect(publisher, &PagePublisher::currentPageIdChanged, context, refresh);
    QObject::connect(publisher, &PagePublisher::divevezPagesChanged, context, refresh);
    QObject::connect(publisher, &PagePublisher::lastPagePublishedAtChanged, context, refresh);
    CubeArea *cube = &model.cube();
    QObject::connect(cube, &CubeArea::vivoLayerShowingChanged, context, refresh);
    QObject::connect(cube, &CubeArea::vivoLayerNamesChanged, context, refresh);
    QObject::connect(cube, &CubeArea::lastCubeSentAtChanged, context, refresh);
    QObject::connect(cube, &CubeArea::vivoWiFiStateChanged, context, refresh);
    QObject::connect(cube, &CubeArea::vivoWiFiChanged, context, refresh);
    QObject::connect(&settings, &AppSettings::quillmorPagePublishedChanged, context, refresh);
}

} // namespace

DeviceStatusText::Facts statusFacts(const AppModel &model, const AppSettings &settings)
{
    DeviceStatusText::Facts facts;
    const PagePublisher &publisher = model.publisher();
    facts.currentPageId = publisher.currentPageId();
    facts.pages = publisher.divevezPages();
    facts.pagePublished = settings.quillmorPagePublished();
    facts.lastPagePublishedAt = publisher.lastPagePublishedAt();
    const CubeArea &cube = model.cube();
    facts.cubePackageStale = cube.cubePackageStale();
    facts.layerShowing = cube.vivoLayerShowing();
    facts.layerNames = cube.vivoLayerNames();
    facts.lastCubeSentAt = cube.lastCubeSentAt();
    return facts;
}

OverviewView::State overviewState(const AppModel &model, const AppSettings &settings)
{
    OverviewView::State state;
    state.connection = ViewStates::connection(model);
    const DeviceStatusText::Facts facts = statusFacts(model, settings);
    if (model.selectedDiveVez()) {
        state.barShowing = DeviceStatusText::showing(facts, false, true);
        if (hasModuleOfType(model, QStringLiteral("VIVO_CUBE")))
            state.cubeShowing = DeviceStatusText::showing(facts, true, true);
    }
    const Doctor &doctor = model.doctor();
    state.items = doctor.doctorItems();
    state.running = doctor.doctorRunning();
    state.ranAt = doctor.doctorRanAt();
    return state;
}

DeviceStatusSection::State sectionState(const AppModel &model, AppSettings &settings, DeviceStatusSection::Kind kind)
{
    const bool cube = kind == DeviceStatusSection::Kind::cube;
    DeviceStatusSection::State state;
    state.showing = DeviceStatusText::showing(statusFacts(model, settings), cube, false);
    if (cube) {
        if (const OptionalText &serial = model.selectedModuleSerial()) {
            if (const auto wifi = model.cube().vivoWiFi().value(*serial))
                state.wifi = DeviceStatusSection::wifiRow(wifi->ssid, model.cube().cubeOffline(), model.cube().vivoWiFiState());
        }
    }
    if (const auto fault = model.maintenance().deviceFault(cube))
        state.fault = DeviceStatusSection::Fault{fault->message, fault->action.title};
    return state;
}

PageView *overview(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    QPointer<AppModel> heldModel(&model);
    QPointer<AppSettings> heldSettings(&settings);
    auto *view = new OverviewView(
        [heldModel] {
            if (heldModel)
                heldModel->doctor().runDoctor();
        },
        [heldModel, heldSettings] {
            return heldModel && heldSettings ? DoctorReport::text(heldModel->doctor(), *heldSettings) : QString();
        });
    const auto update = [view, &model, &settings] { view->setState(overviewState(model, settings)); };
    refreshOnDeviceFacts(model, settings, view, update);
    Doctor *doctor = &model.doctor();
    QObject::connect(doctor, &Doctor::doctorItemsChanged, view, update);
    QObject::connect(doctor, &Doctor::doctorRunningChanged, view, update);
    QObject::connect(doctor, &Doctor::doctorRanAtChanged, view, update);
    update();
    return view;
}

PageView *ruvuzIvod(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    SenseReader &reader = model.maintenance().senseReader();
    QString serial = sources.module ? sources.module->serial : QString();
    if (serial.isEmpty()) {
        for (const AttachedModule &module : model.modules()) {
            if (module.type == QLatin1String("SENSE_CUBE")) {
                serial = module.serial;
                break;
            }
        }
    }
    QPointer<SenseReader> heldReader(&reader);
    QPointer<AppModel> heldModel(&model);
    QPointer<AppSettings> heldSettings(&settings);
    RuvuzIvodView::Actions actions;
    actions.startReading = [heldReader, serial] {
        if (heldReader)
            heldReader->start(serial);
    };
    actions.stopReading = [heldReader] {
        if (heldReader)
            heldReader->stop();
    };
    actions.addAllCards = [heldSettings] {
        if (!heldSettings)
            return;
        // Saved after each card, so every step is on disk even if a later one fails.
        for (const QStringList &cards : RuvuzIvodView::addingMissing(heldSettings->coreCards())) {
            heldSettings->setCoreCards(cards);
            heldSettings->save();
        }
    };
    actions.openBarPage = [heldModel] {
        if (heldModel)
            heldModel->setNav(NavItem::diveVezPage);
    };
    auto *view = new RuvuzIvodView(std::move(actions));
    const auto update = [view, &reader, &settings] {
        view->setState({reader.reading(), reader.updated(), reader.busy(), settings.coreCards()});
    };
    QObject::connect(&reader, &SenseReader::changed, view, update);
    QObject::connect(&settings, &AppSettings::coreCardsChanged, view, update);
    update();
    return view;
}

DeviceStatusSection *statusSection(DeviceStatusSection::Kind kind, AppModel &model, AppSettings &settings, QWidget *parent)
{
    QPointer<AppModel> heldModel(&model);
    auto *section = new DeviceStatusSection(
        kind,
        [heldModel]() -> QCoro::Task<> {
            if (!heldModel)
                co_return;
            auto refreshing = heldModel->maintenance().refreshDeviceState();
            co_await std::move(refreshing);
        },
        parent);
    const auto update = [section, &model, &settings, kind] { section->setState(sectionState(model, settings, kind)); };
    refreshOnDeviceFacts(model, settings, section, update);
    QObject::connect(section, &DeviceStatusSection::faultActionPressed, section, [heldModel, kind] {
        if (!heldModel)
            return;
        if (const auto fault = heldModel->maintenance().deviceFault(kind == DeviceStatusSection::Kind::cube))
            fault->action.run();
    });
    update();
    return section;
}

} // namespace MaintenancePages
