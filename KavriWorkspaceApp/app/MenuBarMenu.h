#pragma once

#include <QString>

#include <functional>

class AppModel;
class AppSettings;
class QMenu;

// The tray icon's menu: a line naming the bar and its link, the two things to send to the
// bar, the windows, and quitting. It is built anew each time it opens, so every line and
// every enabled state is that of the moment.
namespace MenuBarMenu {

// What the menu's items do.
struct Actions {
    std::function<void()> publishPage;
    std::function<void()> sendToCube;
    std::function<void()> openMain;
    std::function<void()> openPeople;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

// "No bar selected", or the selected bar's name ("DiveVez" when it is no longer paired)
// followed by its link state.
QString barLine(const AppModel &model);

// The link is up, the page has cards and it is not being published already.
bool canPublishPage(const AppModel &model, const AppSettings &settings);
// A picture cube is attached, there are cards for it and none are on their way.
bool canSendToCube(const AppModel &model, const AppSettings &settings);

// Empties `menu` and fills it for the model and settings now.
void rebuild(QMenu &menu, const AppModel &model, const AppSettings &settings, const Actions &actions);

} // namespace MenuBarMenu
