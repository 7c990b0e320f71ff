#pragma once

#include "cube/pages/CubeCardsSection.h"
#include "cube/pages/CubeCardsView.h"
#include "cube/pages/CubeMaintenanceSection.h"
#include "cube/pages/CubeSwitchingSection.h"
#include "cube/pages/CubeTwinSection.h"
#include "cube/pages/MusicControls.h"
#include "cube/pages/VivoWiFiSheet.h"
#include "mainwindow/bindings/ModelBinding.h"

#include <functional>
#include <optional>

class AppModel;
class AppSettings;
class QWidget;

// The cube area's pages (the cube's own page, the cube cards page) and their sections,
// bound to the model and the settings: each view's state read from them and read again
// when a member it shows changes, its requests turned into the cube area's and the
// model's operations. The views never see the model; the router's page factory builds the
// pages through here.
namespace CubePages {

CubeMaintenanceSection::Binding maintenance(AppModel &model, const QString &cubeSerial);
CubeSwitchingSection::Binding switching(AppModel &model, AppSettings &settings);
CubeTwinSection::Binding twin(AppModel &model, AppSettings &settings);
CubeCardsSection::Binding cards(AppModel &model, AppSettings &settings);
CubeCardsSection::State cardsState(const AppModel &model, const AppSettings &settings);
MusicControls::Binding music(AppModel &model);
CubeCardsView::Binding cubeCards(AppModel &model, AppSettings &settings);
CubeCardsView::State cubeCardsState(const AppModel &model, const AppSettings &settings);

// The Wi-Fi sheet of the cube with `cubeSerial`.
VivoWiFiSheet::Actions wifiSheet(AppModel &model, const QString &cubeSerial);
// Opens the sheet window-modally over `host` whenever the cube area's showingVivoWiFi is
// set, for the serial `cubeSerial` names then, and clears the flag when the sheet closes;
// clearing the flag closes it. Nothing opens while `cubeSerial` gives none.
void followWiFiSheet(AppModel &model, QWidget *host, std::function<std::optional<QString>()> cubeSerial);

// Puts `kind` on the user's card list: the picture card without a picture asks for one
// first and is added whatever the answer; then what the card needs is asked for (calendar
// access). `done` runs afterwards, while the model and the settings live.
void addCard(AppModel &model, AppSettings &settings, Theme kind, QWidget *parent, std::function<void()> done = {});

PageView *makeCubePage(const ModelBinding::PageSources &sources);
PageView *makeCubeCardsPage(const ModelBinding::PageSources &sources);

} // namespace CubePages
