// The picture cube's lines of the diagnosis.
#include "maintenance/DoctorChecks.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "cube/Theme.h"
#include "maintenance/DoctorRows.h"
#include "maintenance/MaintenanceArea.h"
#include "protocol/UploadDiag.h"

#include <QPointer>

namespace DoctorChecks {

namespace {

// The cube's uptime, module property 3 of device 256.
constexpr qint64 cubeDeviceId = 256;
constexpr qint64 cubeUptimeProperty = 3;
constexpr double cubeUptimeReadSeconds = 8;

DoctorAction cubeWiFiSheetAction(AppModel *model)
{
    return DoctorAction::on(model, DoctorRows::cubeWiFiTitle, [](AppModel &m) {
        m.setNav(NavItem::dezeRude);
        m.cube().setShowingVivoWiFi(true);
    });
}

// Rows 2 to 4.
DoctorItem wifiLine(AppModel &model, const QString &serial)
{
    const CubeArea &cube = model.cube();
    const auto entry = cube.vivoWiFi().value(serial);
    const OptionalInt &state = cube.vivoWiFiState();
    const QString network = DoctorRows::cubeNetworkText(entry);
    if (state && DiveVezSession::CubeWiFiState::isConnected(*state))
        return DoctorRows::cubeWiFiConnected(network);
    if (!entry && !state)
        return DoctorRows::cubeSilent(DoctorAction::on(&model, DoctorRows::findModulesTitle, [](AppModel &m) { m.refreshModules(); }));
    return DoctorRows::cubeWiFiNotJoined(network, state, cubeWiFiSheetAction(&model));
}

// Rows 8 to 11.
DoctorItem shownLine(AppModel &model, const QString &serial)
{
    const CubeArea &cube = model.cube();
    const OptionalInt &shown = cube.vivoLayerShowing();
    if (!shown)
        return DoctorRows::cubeShownUnknown();
    const QStringList &names = cube.vivoLayerNames();
    if (names.isEmpty())
        return DoctorRows::cubeShownNothingSent(*shown);
    if (*shown >= 1 && *shown <= names.size())
        return DoctorRows::cubeShown(*shown, names);
    return DoctorRows::cubeShownOutside(*shown, int(names.size()), DoctorAction::on(&model, DoctorRows::fixBlackTitle, [serial](AppModel &m) {
                                            m.cube().recoverVivoDisplay(serial);
                                        }));
}

// Rows 12 to 15.
DoctorItem uploadLine(AppModel &model, AppSettings &settings, const QString &serial)
{
    const CubeArea &cube = model.cube();
    const QString reply = UploadDiag::shared().last();
    if (reply.isEmpty())
        return DoctorRows::uploadNothing();
    if (reply.startsWith(QLatin1String("accepted"))) {
        if (!cube.cubeOffline())
            return DoctorRows::uploadAccepted(cube.lastCubeSentAt());
        const auto entry = cube.vivoWiFi().value(serial);
        std::optional<DoctorAction> repair;
        if (!entry || entry->ssid.startsWith(QLatin1String("AndroidAP")))
            repair = cubeWiFiSheetAction(&model);
        else
            repair = model.maintenance().hotspotAction(serial);
        return DoctorRows::uploadUndelivered(cube.lastCubeSentAt(), std::move(repair));
    }
    QPointer<AppSettings> heldSettings(&settings);
    return DoctorRows::uploadFailed(reply, DoctorAction::on(&model, DoctorRows::sendAgainTitle, [heldSettings](AppModel &m) {
                                        if (heldSettings)
                                            m.cube().sendToCube(heldSettings);
                                    }));
}

// Rows 16 and 17.
DoctorItem cardsLine(AppModel &model, AppSettings &settings)
{
    const QList<Theme> cards = settings.vivoCards();
    if (cards.isEmpty())
        return DoctorRows::cubeNoCards();
    QStringList titles;
    for (const Theme &card : cards)
        titles << card.title();
    return DoctorRows::cubeCards(titles, DoctorRows::switchingText(settings.vivoSwitchMode(), model.cube().themeRunning(),
                                                                   settings.vivoSeconds()));
}

} // namespace

QCoro::Task<QList<DoctorItem>> cube(AppModel *modelPointer, AppSettings *settingsPointer)
{
    QPointer<AppModel> model(modelPointer);
    QPointer<AppSettings> settings(settingsPointer);
    QList<DoctorItem> items;
    if (!model || !settings)
        co_return items;
    const std::optional<QString> serial = model->dezeRudeSerial();
    if (!serial) {
        items << DoctorRows::noCube(DoctorAction::on(model.data(), DoctorRows::findModulesTitle, [](AppModel &m) { m.refreshModules(); }));
        co_return items;
    }

    auto refreshing = model->maintenance().refreshDeviceState();
    co_await std::move(refreshing);
    if (!model || !settings)
        co_return items;

    items << wifiLine(*model, *serial);
    const QString cubeSerial = *serial;
    items << DoctorRows::cubeScreen(model->cube().vivoScreenOn(), DoctorAction::on(model.data(), DoctorRows::turnOnTitle, [cubeSerial](AppModel &m) {
                                        m.maintenance().setCubeScreen(true, cubeSerial);
                                    }));
    items << shownLine(*model, cubeSerial);
    items << uploadLine(*model, *settings, cubeSerial);
    items << cardsLine(*model, *settings);

    std::optional<qint64> uptime;
    const std::optional<Store::PairedDiveVez> bar = model->selectedDiveVez();
    if (const std::optional<DiveVezSession> session = bar ? model->session(*bar) : std::nullopt) {
        auto reading = session->readProperty(cubeSerial, cubeDeviceId, cubeUptimeProperty, cubeUptimeReadSeconds);
        uptime = co_await std::move(reading);
        if (!model)
            co_return items;
    }
    items << DoctorRows::cubeUptime(uptime);
    co_return items;
}

} // namespace DoctorChecks
