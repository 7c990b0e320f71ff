#include "mainwindow/bindings/CubePages.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/shared/CryptoStats.h"
#include "cube/CubeArea.h"
#include "cube/pages/CardSettingsSections.h"
#include "cube/pages/DezeRudeView.h"
#include "feeds/PaneContext.h"
#include "foundation/ImageCodec.h"
#include "maintenance/MaintenanceArea.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/bindings/MaintenancePages.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "protocol/UploadDiag.h"
#include "publishing/SettingUndo.h"
#include "views/PreviewModel.h"
#include "views/RefreshOn.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace CubePages {

namespace {

// The pictures of the test pattern the maintenance section sends.
constexpr int cubeTestPictureSide = 240;

bool isExtraCoin(Theme kind)
{
    return kind == Theme::crypto2 || kind == Theme::crypto3 || kind == Theme::crypto4 || kind == Theme::crypto5;
}

// The selected kind drawn as the cube would get it; none when the renderer draws nothing.
QCoro::Task<std::optional<QImage>> drawCubeCardPreview(QPointer<CubeArea> cube, QPointer<AppSettings> settings)
{
    if (!cube || !settings)
        co_return std::nullopt;
    auto drawing = cube->renderTheme(cube->selectedAddon(), settings);
    const std::optional<QByteArray> rgba = co_await std::move(drawing);
    if (!rgba)
        co_return std::nullopt;
    co_return PreviewModel::pictureFromPng(ImageCodec::pngData(*rgba, CubeArea::cardSide, CubeArea::cardSide));
}

} // namespace

// ---- The cube page's sections

CubeMaintenanceSection::Binding maintenance(AppModel &model, const QString &cubeSerial)
{
    CubeArea &cube = model.cube();
    MaintenanceArea &maintenance = model.maintenance();
    CubeMaintenanceSection::Binding binding;
    binding.source = [&model, &cube, cubeSerial] {
        return CubeMaintenanceSection::State{.screenOn = cube.vivoScreenOn(),
                                             .wifi = cube.vivoWiFi().value(cubeSerial),
                                             .wifiState = cube.vivoWiFiState(),
                                             .offline = cube.cubeOffline(),
                                             .working = model.isWorking()};
    };
    CubeMaintenanceSection::Actions &actions = binding.actions;
    actions.setScreen = [&maintenance, cubeSerial](bool on) { maintenance.setCubeScreen(on, cubeSerial); };
    actions.refresh = [&cube, &maintenance, cubeSerial] {
        // The read does nothing without a selected, paired bar; the device state runs anyway.
        cube.refreshVivoWiFi(cubeSerial);
        maintenance.refreshDeviceState(); // runs on by itself
    };
    actions.showWiFiSheet = [&cube] { cube.setShowingVivoWiFi(true); };
    actions.fixScreen = [&cube, cubeSerial] { cube.recoverVivoDisplay(cubeSerial); };
    actions.sendTestPicture = [&cube, cubeSerial] { cube.sendPanelSizeTest(cubeSerial, cubeTestPictureSide); };
    actions.openBarSystem = [&model] { model.setNav(NavItem::barSystem); };
    binding.follow = [&model, &cube](QObject *context, const std::function<void()> &again) {
        refreshOn(cube, context, {&CubeArea::vivoScreenOnChanged, &CubeArea::vivoWiFiChanged, &CubeArea::vivoWiFiStateChanged}, again);
        refreshOn(model, context, {&AppModel::isWorkingChanged}, again);
    };
    return binding;
}

CubeSwitchingSection::Binding switching(AppModel &model, AppSettings &settings)
{
    CubeArea &cube = model.cube();
    CubeSwitchingSection::Binding binding;
    binding.source = [&cube, &settings] {
        return CubeSwitchingSection::State{.mode = settings.vivoSwitchMode(),
                                           .seconds = settings.vivoSeconds(),
                                           .running = cube.themeRunning(),
                                           .currentLabel = cube.currentThemeLabel(),
                                           .packageSent = !cube.vivoLayerNames().isEmpty()};
    };
    binding.actions.setMode = [&settings](AppSettings::SwitchMode mode) { settings.setVivoSwitchMode(mode); };
    binding.actions.setSeconds = [&settings](int seconds) { settings.setVivoSeconds(seconds); };
    binding.actions.stopRotation = [&cube] { cube.stopThemeRotation(); };
    binding.actions.send = [&cube] { cube.sendToCube(); };
    binding.follow = [&cube, &settings](QObject *context, const std::function<void()> &again) {
        refreshOn(settings, context, {&AppSettings::vivoSwitchModeChanged, &AppSettings::vivoSecondsChanged}, again);
        refreshOn(cube, context, {&CubeArea::themeRunningChanged, &CubeArea::currentThemeLabelChanged}, again);
    };
    return binding;
}

CubeTwinSection::Binding twin(AppModel &model, AppSettings &settings)
{
    CubeArea &cube = model.cube();
    CubeTwinSection::Binding binding;
    binding.source = [&cube, &settings] {
        return CubeTwinSection::State{.layerShowing = cube.vivoLayerShowing(),
                                      .layerIndex = cube.vivoLayerIndex(),
                                      .layerNames = cube.vivoLayerNames(),
                                      .layerImages = cube.vivoLayerImages(),
                                      .screenOn = cube.vivoScreenOn(),
                                      .offline = cube.cubeOffline(),
                                      .packageStale = cube.cubePackageStale(),
                                      .cardsListed = !settings.vivoCards().isEmpty()};
    };
    binding.actions.step = [&cube](int delta) { cube.stepCube(delta); };
    binding.follow = [&cube, &settings](QObject *context, const std::function<void()> &again) {
        refreshOn(cube, context,
                  {&CubeArea::vivoLayerShowingChanged, &CubeArea::vivoLayerImagesChanged, &CubeArea::vivoLayerNamesChanged,
                   &CubeArea::vivoScreenOnChanged, &CubeArea::vivoWiFiStateChanged, &CubeArea::lastCubeSentAtChanged,
                   &CubeArea::cubeProgressChanged},
                  again);
        refreshOn(settings, context, {&AppSettings::vivoThemesChanged}, again);
    };
    return binding;
}

CubeCardsSection::State cardsState(const AppModel &model, const AppSettings &settings)
{
    const CubeArea &cube = model.cube();
    const QList<Theme> cards = settings.vivoCards();
    const QList<Theme> package = settings.cubePackageCards();
    const QStringList coins = settings.cryptoCoinsConfigured();
    const qsizetype sent = cube.vivoLayerNames().size();
    const int shown = cube.vivoLayerShowing() ? *cube.vivoLayerShowing() : cube.vivoLayerIndex() + 1;
    // Nothing is marked before a package went out from here, nor for a card beyond it.
    const bool marks = sent > 0 && shown >= 1 && shown <= sent;

    QStringList symbols;
    for (const QString &coin : coins)
        symbols << CryptoStats::symbol(coin);
    const QString coinText = symbols.join(QStringLiteral(", ")) + QStringLiteral(" · ") + QString::number(coins.size())
        + QStringLiteral(" card") + (coins.size() == 1 ? QString() : QStringLiteral("s"));

    CubeCardsSection::State s;
    QHash<Theme, int> seen;
    qsizetype slot = 0;
    for (const Theme kind : cards) {
        CubeCardsSection::Row row;
        row.kind = kind;
        row.id = kind.rawValue() + QLatin1Char('#') + QString::number(++seen[kind]);
        // The row's slots: its own entry of the package and, for the coin card, the extra
        // coin cards it expands into. A row past the sixth slot has none.
        if (slot < package.size() && package.at(slot) == kind) {
            row.firstSlot = int(++slot);
            if (kind == Theme::crypto) {
                while (slot < package.size() && isExtraCoin(package.at(slot)))
                    ++slot;
            }
            row.lastSlot = int(slot);
        }
        row.showing = marks && shown >= row.firstSlot && shown <= row.lastSlot;
        row.needsPicture = kind == Theme::picture && settings.vivoPicturePath().isEmpty();
        if (kind == Theme::crypto) {
            row.needsCoins = coins.isEmpty();
            row.coins = coins.isEmpty() ? QString() : coinText;
        }
        s.rows << row;
    }
    s.slotsUsed = int(package.size());
    for (const Theme kind : Theme::library()) {
        if (!cards.contains(kind))
            s.addable << kind;
    }
    s.full = package.size() >= CubeArea::maxCubeCards;
    return s;
}

CubeCardsSection::Binding cards(AppModel &model, AppSettings &settings)
{
    CubeArea &cube = model.cube();
    CubeCardsSection::Binding binding;
    binding.source = [&model, &settings] { return cardsState(model, settings); };
    binding.actions.move = [&settings](const QList<int> &sources, int destination) {
        settings.setVivoThemes(CubeCardsSection::movedThemes(settings.vivoThemes(), settings.vivoCards(), sources, destination));
    };
    binding.actions.remove = [&settings](Theme kind, QWidget *from) {
        const QStringList old = settings.vivoThemes();
        settings.removeVivoCard(kind);
        registerUndo(ContentView::undoStackOf(from), &settings, &AppSettings::vivoThemes, &AppSettings::setVivoThemes, old,
                     QStringLiteral("Remove ") + kind.title());
    };
    binding.actions.add = [&model, &settings](Theme kind, QWidget *from) { addCard(model, settings, kind, from); };
    binding.actions.openSettings = [&model, &cube](Theme kind) {
        cube.setSelectedAddon(kind);
        model.setNav(NavItem::cubeCards);
    };
    binding.follow = [&cube, &settings](QObject *context, const std::function<void()> &again) {
        // The shown card number also follows vivoLayerIndex, which has no signal of its own:
        // it changes only beside the sends' and the switches' published values.
        refreshOn(cube, context,
                  {&CubeArea::vivoLayerShowingChanged, &CubeArea::vivoLayerNamesChanged, &CubeArea::cubeProgressChanged,
                   &CubeArea::lastCubeSentAtChanged},
                  again);
        refreshOn(settings, context,
                  {&AppSettings::vivoThemesChanged, &AppSettings::cryptoCoinsChanged, &AppSettings::vivoPicturePathChanged}, again);
    };
    return binding;
}

// ---- The Wi-Fi sheet

VivoWiFiSheet::Actions wifiSheet(AppModel &model, const QString &cubeSerial)
{
    CubeArea &cube = model.cube();
    VivoWiFiSheet::Actions actions;
    actions.currentNetwork = [&cube, cubeSerial] { return cube.vivoWiFi().value(cubeSerial); };
    actions.savedNetworks = [&model]() -> QList<Store::SavedNetwork> {
        const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
        return bar ? model.store().savedNetworks(bar->serialNo) : QList<Store::SavedNetwork>();
    };
    actions.forgetNetwork = [&model](const QString &ssid) {
        if (const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez())
            model.store().forgetNetwork(bar->serialNo, ssid);
    };
    actions.join = [&cube, cubeSerial](const QString &ssid, const QString &password) { cube.setVivoWiFi(cubeSerial, ssid, password); };
    return actions;
}

void followWiFiSheet(AppModel &model, QWidget *host, std::function<std::optional<QString>()> cubeSerial)
{
    auto shown = std::make_shared<QPointer<VivoWiFiSheet>>();
    CubeArea &cube = model.cube();
    const auto followFlag = [&model, &cube, host, shown, cubeSerial = std::move(cubeSerial)] {
        if (!cube.showingVivoWiFi()) {
            if (*shown && (*shown)->isVisible())
                (*shown)->done(QDialog::Rejected);
            return;
        }
        if (*shown)
            return;
        const std::optional<QString> serial = cubeSerial ? cubeSerial() : std::nullopt;
        if (!serial) {
            cube.setShowingVivoWiFi(false);
            return;
        }
        auto *sheet = new VivoWiFiSheet(*serial, wifiSheet(model, *serial), host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(sheet, &QDialog::finished, &cube, [&cube] { cube.setShowingVivoWiFi(false); });
        *shown = sheet;
        // open(): window-modal, and no nested event loop.
        sheet->open();
    };
    QObject::connect(&cube, &CubeArea::showingVivoWiFiChanged, host, followFlag);
    followFlag();
}

// ---- The music controls

MusicControls::Binding music(AppModel &model)
{
    CubeArea &cube = model.cube();
    MusicControls::Binding binding;
    binding.source = [&cube] { return cube.nowPlaying(); };
    binding.actions.storeNowPlaying = [&cube](const AppleMusic::NowPlaying &now) { cube.setNowPlaying(now); };
    binding.follow = [&cube](QObject *context, const std::function<void()> &again) {
        refreshOn(cube, context, {&CubeArea::nowPlayingChanged}, again);
    };
    return binding;
}

// ---- The cube cards page

CubeCardsView::State cubeCardsState(const AppModel &model, const AppSettings &settings)
{
    const CubeArea &cube = model.cube();
    return CubeCardsView::State{.selected = cube.selectedAddon(),
                                .listed = settings.vivoCards(),
                                .packageCards = int(settings.cubePackageCards().size()),
                                .cube = CubeCardsView::cubeLine(cube.lastCubeSentAt().has_value(), cube.cubeOffline(),
                                                                UploadDiag::shared().last())};
}

CubeCardsView::Binding cubeCards(AppModel &model, AppSettings &settings)
{
    CubeArea &cube = model.cube();
    CubeCardsView::Binding binding;
    binding.source = [&model, &settings] { return cubeCardsState(model, settings); };
    CubeCardsView::Actions &actions = binding.actions;
    actions.select = [&cube](Theme kind) { cube.setSelectedAddon(kind); };
    actions.add = [&model, &settings](Theme kind, QWidget *parent, std::function<void()> done) {
        addCard(model, settings, kind, parent, std::move(done));
    };
    actions.remove = [&settings](Theme kind) { settings.removeVivoCard(kind); };
    actions.openCubePage = [&model] { model.setNav(NavItem::dezeRude); };
    actions.drawPreview = [heldCube = QPointer<CubeArea>(&cube), heldSettings = QPointer<AppSettings>(&settings)] {
        return drawCubeCardPreview(heldCube, heldSettings);
    };
    actions.settingsPane = [&model, &settings](Theme kind) {
        return new CardSettingsSections(kind, settings, [&model, &settings](const QString &pageId) {
            return ModelBinding::paneContext(model, settings, pageId);
        });
    };
    actions.followPreview = [&settings](QObject *context, const std::function<void()> &again) {
        refreshOn(settings, context, {&AppSettings::vivoPicturePathChanged}, again);
    };
    binding.follow = [&cube, &settings](QObject *context, const std::function<void()> &again) {
        refreshOn(cube, context,
                  {&CubeArea::selectedAddonChanged, &CubeArea::lastCubeSentAtChanged, &CubeArea::cubeProgressChanged,
                   &CubeArea::vivoWiFiStateChanged},
                  again);
        refreshOn(settings, context, {&AppSettings::vivoThemesChanged, &AppSettings::cryptoCoinsChanged}, again);
    };
    return binding;
}

void addCard(AppModel &model, AppSettings &settings, Theme kind, QWidget *parent, std::function<void()> done)
{
    // The card goes on the list whatever the user does with the picture dialog, also when
    // the page has gone by the time it closes.
    auto add = [heldModel = QPointer<AppModel>(&model), heldSettings = QPointer<AppSettings>(&settings), kind,
                done = std::move(done)] {
        if (!heldModel || !heldSettings)
            return;
        heldSettings->addVivoCard(kind);
        heldModel->cube().requestCardPermissions(kind);
        if (done)
            done();
    };
    if (kind == Theme::picture && settings.vivoPicturePath().isEmpty())
        CubeCardsView::choosePicture(settings, parent, std::move(add));
    else
        add();
}

// ---- The pages

PageView *makeCubePage(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    CubeArea &cube = model.cube();
    // The router opens this page only for a listed cube module.
    const AttachedModule module = sources.module.value_or(AttachedModule{});
    const QString serial = module.serial;

    DezeRudeView::Binding binding;
    binding.source = [&model, &cube, &settings] {
        return DezeRudeView::State{.canSend = !settings.vivoCards().isEmpty() && !cube.cubeProgress().isRunning() && !model.isWorking(),
                                   .progress = cube.cubeProgress(),
                                   .lastSentAt = cube.lastCubeSentAt()};
    };
    binding.actions.send = [&cube] { cube.sendToCube(); };
    binding.actions.restartCube = [&model, serial] { model.maintenance().restartCube(serial); };
    binding.actions.selectModule = [&model, serial] { model.setSelectedModuleSerial(serial); };
    binding.actions.followWiFiSheet = [&model, serial](QWidget *host) {
        followWiFiSheet(model, host, [serial] { return std::optional<QString>(serial); });
    };
    binding.follow = [&model, &cube, &settings](QObject *context, const std::function<void()> &again) {
        refreshOn(cube, context, {&CubeArea::cubeProgressChanged, &CubeArea::lastCubeSentAtChanged}, again);
        refreshOn(model, context, {&AppModel::isWorkingChanged}, again);
        refreshOn(settings, context, {&AppSettings::vivoThemesChanged}, again);
    };

    DezeRudeView::Parts parts;
    parts.status = [&model, &settings] {
        return MaintenancePages::statusSection(DeviceStatusSection::Kind::cube, model, settings);
    };
    parts.twin = twin(model, settings);
    parts.cards = cards(model, settings);
    parts.switching = switching(model, settings);
    parts.maintenance = maintenance(model, serial);
    return new DezeRudeView(module, std::move(binding), std::move(parts));
}

PageView *makeCubeCardsPage(const ModelBinding::PageSources &sources)
{
    return new CubeCardsView(cubeCards(sources.model, sources.settings));
}

} // namespace CubePages

