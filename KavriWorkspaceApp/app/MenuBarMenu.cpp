/*
 * Builds the tray menu from the model and settings at the moment it is called. It shows a disabled
 * line with the bar's name and link state, the two send commands enabled only when their checks
 * hold, and the window and quit commands with their shortcuts. rebuild() clears the menu first, so
 * calling it again replaces every item.
 */
#include "app/MenuBarMenu.h"

#include "window/AppShortcuts.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/PagePublisher.h"

#include <QAction>
#include <QMenu>

namespace MenuBarMenu {
namespace {
// A reconnecting link that saw a different certificate reads "Certificate changed" rather than
// "Reconnecting…".
QString linkText(const DiveVezLink::State &state)
{
    switch (state.kind) {
    case DiveVezLink::State::Kind::stopped:
        return QStringLiteral("Not connected");
    case DiveVezLink::State::Kind::connecting:
        return QStringLiteral("Connecting…");
    case DiveVezLink::State::Kind::connected:
        return QStringLiteral("Connected");
    case DiveVezLink::State::Kind::reconnecting:
        return state.certMismatch ? QStringLiteral("Certificate changed") : QStringLiteral("Reconnecting…");
    }
    // Reached only for a kind value outside the listed cases.
    return QStringLiteral("Not connected");
}

// An empty action leaves the item with nothing to run. The connection has the item as its context,
// so it goes away when clear() deletes the item.
QAction *addItem(QMenu &menu, const QString &title, const std::function<void()> &action, bool enabled = true,
                 const QKeySequence &key = {})
{
    QAction *item = menu.addAction(title);
    item->setShortcut(key);
    // Shown beside the item only: the menu is no window a shortcut could reach.
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setEnabled(enabled);
    if (action)
        QObject::connect(item, &QAction::triggered, item, [action] { action(); });
    return item;
}
} // namespace

// For example, a bar named "Desk" with an open link reads "Desk: Connected".
QString barLine(const AppModel &model)
{
    if (!model.selectedSerial())
        return QStringLiteral("No bar selected");
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    const QString name = bar ? bar->name : QStringLiteral("DiveVez");
    return name + QStringLiteral(": ") + linkText(model.link());
}

// All three must hold: the link is connected, there are core cards, and no page publishing is
// running.
bool canPublishPage(const AppModel &model, const AppSettings &settings)
{
    return model.link().kind == DiveVezLink::State::Kind::connected && !settings.coreCards().isEmpty()
        && !model.publisher().pageProgress().isRunning();
}

bool canSendToCube(const AppModel &model, const AppSettings &settings)
{
    return model.maintenance().firstDezeRude().has_value() && !settings.vivoCards().isEmpty() && !model.cube().cubeProgress().isRunning();
}

void rebuild(QMenu &menu, const AppModel &model, const AppSettings &settings, const Actions &actions)
{
    menu.clear();
    // The bar's name is its own text: an "&" in it is no keyboard mnemonic.
    addItem(menu, QString(barLine(model)).replace(u'&', QStringLiteral("&&")), {}, false);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Publish Quillmor Page"), actions.publishPage, canPublishPage(model, settings));
    addItem(menu, QStringLiteral("Send to Cube"), actions.sendToCube, canSendToCube(model, settings));
    menu.addSeparator();
    // The keys are those of the same commands in the windows' menus; the menu exists only
    // with the tray icon, where quitting is on Ctrl+Alt+Q.
    addItem(menu, QStringLiteral("Open Quillmor"), actions.openMain, true, AppShortcuts::openMain());
    addItem(menu, QStringLiteral("People…"), actions.openPeople, true, AppShortcuts::people());
    addItem(menu, QStringLiteral("Settings…"), actions.openSettings, true, AppShortcuts::settings());
    menu.addSeparator();
    addItem(menu, QStringLiteral("Quit Quillmor"), actions.quit, true, AppShortcuts::quit(true));
}

} // namespace MenuBarMenu
