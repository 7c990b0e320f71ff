// The context the companion pages' settings panes are made with.
#include "mainwindow/bindings/ModelBinding.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/shared/CryptoStats.h"
#include "cube/CubeArea.h"
#include "cube/pages/CalendarPicker.h"
#include "cube/pages/MusicControls.h"
#include "feeds/PaneContext.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "hub/BarPages.h"
#include "settings/LocationSummaryRow.h"
#include "settings/SettingsBinding.h"
#include "window/SettingsTab.h"
#include "window/SettingsWindow.h"

#include <QPointer>

namespace ModelBinding {

namespace {
// The hub's secrets by name. The hub keeps the Linear key alone for now.
const QString kLinearSecret = QStringLiteral("linear");
} // namespace

PaneContext paneContext(AppModel &model, AppSettings &settings, const QString &pageId)
{
    const QPointer<BarPages> hub(&model.barPages());
    PaneContext context{pageId, settings};
    context.secret = [hub](const QString &name) {
        return hub && name == kLinearSecret ? hub->linearKey() : QString();
    };
    context.setSecret = [hub](const QString &name, const QString &value) {
        if (hub && name == kLinearSecret)
            hub->setLinearKey(value);
    };
    context.secretsInFiles = model.store().secrets().kind() == QLatin1String("files");
    context.feed = model.barPages().feed(pageId);
    const QPointer<AppModel> heldModel(&model);
    context.say = [heldModel](const QString &text) {
        if (heldModel)
            heldModel->say(text);
    };
    context.locationSummary = [&settings] {
        auto *row = new LocationSummaryRow;
        SettingsBinding::bindLocationSummary(*row, settings);
        return row;
    };
    context.openLocationSettings = [] { SettingsWindow::open(SettingsTab::location); };
    context.playerControls = [&model] { return new MusicControls(model); };
    context.calendarChooser = [&settings] { return new CalendarPicker(settings); };
    for (const CryptoStats::KnownCoin &coin : CryptoStats::knownCoins())
        context.knownCoins.append({coin.id, coin.ticker, coin.name});
    context.cubeCardLimit = CubeArea::maxCubeCards;
    return context;
}

} // namespace ModelBinding
