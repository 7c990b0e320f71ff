// The picture cube's lines of the diagnosis.
#include "maintenance/DoctorChecks.h"

#include "core/AppSettings.h"
#include "core/shared/Theme.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorRows.h"
#include "protocol/UploadDiag.h"

#include <QPointer>

namespace DoctorChecks {

namespace {

// The cube's uptime, module property 3 of device 256.
constexpr qint64 cubeDeviceId = 256;
constexpr qint64 cubeUptimeProperty = 3;
constexpr double cubeUptimeReadSeconds = 8;

DoctorAction cubeWiFiSheetAction(const DoctorInputs &in)
{
    return in.action(DoctorRows::cubeWiFiTitle, in.showCubeWiFiSheet);
}

// Rows 2 to 4.
DoctorItem wifiLine(const DoctorInputs &in, const CubeCondition &cube, const QString &serial)
{
    const auto entry = cube.wifi.value(serial);
    const OptionalInt &state = cube.wifiState;
    const QString network = DoctorRows::cubeNetworkText(entry);
    if (state && DiveVezSession::CubeWiFiState::isConnected(*state))
        return DoctorRows::cubeWiFiConnected(network);
    if (!entry && !state)
        return DoctorRows::cubeSilent(in.action(DoctorRows::findModulesTitle, in.refreshModules));
    return DoctorRows::cubeWiFiNotJoined(network, state, cubeWiFiSheetAction(in));
}

// Rows 8 to 11.
DoctorItem shownLine(const DoctorInputs &in, const CubeCondition &cube, const QString &serial)
{
    const OptionalInt &shown = cube.layerShowing;
    if (!shown)
        return DoctorRows::cubeShownUnknown();
    const QStringList &names = cube.layerNames;
    if (names.isEmpty())
        return DoctorRows::cubeShownNothingSent(*shown);
    if (*shown >= 1 && *shown <= names.size())
        return DoctorRows::cubeShown(*shown, names);
    return DoctorRows::cubeShownOutside(*shown, int(names.size()), in.action(DoctorRows::fixBlackTitle, [serial, recover = in.recoverCubeDisplay] {
                                            recover(serial);
                                        }));
}

// Rows 12 to 15.
DoctorItem uploadLine(const DoctorInputs &in, const CubeCondition &cube, const QString &serial)
{
    const QString reply = UploadDiag::shared().last();
    if (reply.isEmpty())
        return DoctorRows::uploadNothing();
    if (reply.startsWith(QLatin1String("accepted"))) {
        if (!cube.offline)
            return DoctorRows::uploadAccepted(cube.lastSentAt);
        const auto entry = cube.wifi.value(serial);
        std::optional<DoctorAction> repair;
        if (!entry || entry->ssid.startsWith(QLatin1String("AndroidAP")))
            repair = cubeWiFiSheetAction(in);
        else
            repair = in.hotspotAction(serial);
        return DoctorRows::uploadUndelivered(cube.lastSentAt, std::move(repair));
    }
    return DoctorRows::uploadFailed(reply, in.action(DoctorRows::sendAgainTitle, in.sendToCube));
}

// Rows 16 and 17.
DoctorItem cardsLine(const CubeCondition &cube, AppSettings &settings)
{
    const QList<Theme> cards = settings.vivoCards();
    if (cards.isEmpty())
        return DoctorRows::cubeNoCards();
    QStringList titles;
    for (const Theme &card : cards)
        titles << card.title();
    return DoctorRows::cubeCards(titles, DoctorRows::switchingText(settings.vivoSwitchMode(), cube.themeRunning, settings.vivoSeconds()));
}

} // namespace

QCoro::Task<QList<DoctorItem>> cube(Doctor *doctorPointer, AppSettings *settingsPointer)
{
    QPointer<Doctor> doctor(doctorPointer);
    QPointer<AppSettings> settings(settingsPointer);
    const auto alive = [&] { return doctor && settings && doctor->inputs().owner; };
    QList<DoctorItem> items;
    if (!alive())
        co_return items;
    const DoctorInputs in = doctor->inputs();
    const std::optional<QString> serial = in.cubeSerial();
    if (!serial) {
        items << DoctorRows::noCube(in.action(DoctorRows::findModulesTitle, in.refreshModules));
        co_return items;
    }

    auto refreshing = in.refreshDeviceState();
    co_await std::move(refreshing);
    if (!alive())
        co_return items;

    // Read once the refresh has brought it up to date.
    const CubeCondition cube = in.cube();
    const QString cubeSerial = *serial;
    items << wifiLine(in, cube, cubeSerial);
    items << DoctorRows::cubeScreen(cube.screenOn, in.action(DoctorRows::turnOnTitle, [cubeSerial, turnOn = in.turnCubeScreenOn] {
                                        turnOn(cubeSerial);
                                    }));
    items << shownLine(in, cube, cubeSerial);
    items << uploadLine(in, cube, cubeSerial);
    items << cardsLine(cube, *settings);

    std::optional<qint64> uptime;
    const std::optional<Store::PairedDiveVez> bar = in.selectedBar();
    if (const std::optional<DiveVezSession> session = bar ? in.session(*bar) : std::nullopt) {
        auto reading = session->readProperty(cubeSerial, cubeDeviceId, cubeUptimeProperty, cubeUptimeReadSeconds);
        uptime = co_await std::move(reading);
        if (!in.owner)
            co_return items;
    }
    items << DoctorRows::cubeUptime(uptime);
    co_return items;
}

} // namespace DoctorChecks
