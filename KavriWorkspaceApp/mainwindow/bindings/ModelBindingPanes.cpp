// The context the companion pages' settings panes are made with.
#include "mainwindow/bindings/ModelBinding.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/shared/CryptoStats.h"
#include "cube/CubeArea.h"
#include "cube/pages/CalendarPicker.h"
#include "cube/pages/MusicControls.h"
#include "feeds/PageCatalogue.h"
#include "feeds/PaneContext.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "hub/BarPages.h"
#include "mainwindow/bindings/CubePages.h"
#include "settings/LocationSummaryRow.h"
#include "settings/SettingsBinding.h"
#include "window/SettingsTab.h"
#include "window/SettingsWindow.h"

#include <QPointer>

namespace ModelBinding {

// Builds a new context on each call. The secret and say callbacks hold guarded pointers, so after
// the hub or model is destroyed they return an empty string or do nothing. The location, player
// and calendar makers capture the model or settings by reference and so rely on those outliving
// the pane.
PaneContext paneContext(AppModel &model, AppSettings &settings, const QString &pageId)
{
    const QPointer<BarPages> hub(&model.barPages());
    // A pane reads and writes the secrets its own page names, and no other page's.
    const PageInfo *page = PageCatalogue::find(pageId);
    // An id missing from the catalogue gets an empty list, so that pane reads an empty string for
    // every secret and its writes are dropped.
    const QStringList ownSecrets = page ? page->secrets : QStringList();
    PaneContext context{pageId, settings};
    context.secret = [hub, ownSecrets](const QString &name) {
        return hub && ownSecrets.contains(name) ? hub->secret(name) : QString();
    };
    context.setSecret = [hub, ownSecrets](const QString &name, const QString &value) {
        if (hub && ownSecrets.contains(name))
            hub->setSecret(name, value);
    };
    // True only when the store's secret backend reports the kind "files"; any other kind gives
    // false.
    context.secretsInFiles = model.store().secrets().kind() == QLatin1String("files");
    context.feed = model.barPages().feed(pageId);
    const QPointer<AppModel> heldModel(&model);
    context.say = [heldModel](const QString &text) {
        if (heldModel)
            heldModel->say(text);
    };
    context.locationSummary = [&settings] {
        // Each call makes a new row bound to the settings and hands the widget to the caller.
        auto *row = new LocationSummaryRow;
        SettingsBinding::bindLocationSummary(*row, settings);
        return row;
    };
    context.openLocationSettings = [] { SettingsWindow::open(SettingsTab::location); };
    context.playerControls = [&model] { return new MusicControls(CubePages::music(model)); };
    context.calendarChooser = [&settings] { return new CalendarPicker(settings); };
    // Copies each known coin's id, ticker and name, in the order knownCoins returns them.
    for (const CryptoStats::KnownCoin &coin : CryptoStats::knownCoins())
        context.knownCoins.append({coin.id, coin.ticker, coin.name});
    context.cubeCardLimit = CubeArea::maxCubeCards;
    return context;
}

} // namespace ModelBinding
