// The live picture of the selected bar and its cube, and the one current fault.
#include "maintenance/MaintenanceArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "foundation/Timing.h"
#include "protocol/AttachedModule.h"
#include "protocol/Proto.h"

#include <QPointer>

#include <exception>

namespace {

// Cube properties the refresh reads, and the time-out of each read.
constexpr qint64 deviceStateShownProperty = 9; // (layer << 16) | widget
constexpr qint64 deviceStateScreenProperty = 4;
constexpr qint64 deviceStateWiFiProperty = 6;
constexpr double deviceStateReadSeconds = 8;

} // namespace

std::optional<AttachedModule> MaintenanceArea::firstDezeRude() const
{
    const std::optional<QString> serial = m_context.cubeSerial ? m_context.cubeSerial() : std::nullopt;
    if (!serial || !m_neighbours.modules)
        return std::nullopt;
    for (const AttachedModule &module : m_neighbours.modules()) {
        if (module.serial == *serial && module.isDezeRude())
            return module;
    }
    return std::nullopt;
}

QCoro::Task<> MaintenanceArea::refreshDeviceState()
{
    QPointer<MaintenanceArea> self(this);
    if (m_refreshRunning) {
        // One set of reads at a time: this caller gets the state the running one reads.
        OneShot<bool> done;
        m_refreshWaiting.append(done);
        co_await done;
        co_return;
    }
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        co_return;
    m_refreshRunning = true;

    // What is read of the cube goes to the cube area through the signals.
    if (const std::optional<AttachedModule> module = firstDezeRude()) {
        const QString serial = module->serial;
        auto readingShown = session->readProperty(serial, Proto::deviceMain, deviceStateShownProperty, deviceStateReadSeconds);
        const std::optional<qint64> shown = co_await std::move(readingShown);
        if (!self)
            co_return;
        // Anything outside 32 bits is no reading of this property.
        if (shown && *shown >= 0 && *shown <= 0xFFFFFFFFLL)
            Q_EMIT cubeShowingRead(int(*shown >> 16), int(*shown & 0xFFFF));
        auto readingScreen = session->readProperty(serial, Proto::deviceMain, deviceStateScreenProperty, deviceStateReadSeconds);
        const std::optional<qint64> screen = co_await std::move(readingScreen);
        if (!self)
            co_return;
        if (screen)
            Q_EMIT cubeScreenKnown(*screen == 1);
        auto readingWiFi = session->readProperty(serial, Proto::deviceMain, deviceStateWiFiProperty, deviceStateReadSeconds);
        const std::optional<qint64> wifiState = co_await std::move(readingWiFi);
        if (!self)
            co_return;
        if (wifiState && *wifiState >= std::numeric_limits<int>::min() && *wifiState <= std::numeric_limits<int>::max())
            Q_EMIT cubeWiFiStateRead(int(*wifiState));
        if (m_neighbours.cube && !m_neighbours.cube().wifi.contains(serial)) {
            auto readingNetwork = session->readModuleWiFi(serial);
            const std::optional<DiveVezSession::ModuleWiFi> network = co_await std::move(readingNetwork);
            if (!self)
                co_return;
            if (network)
                Q_EMIT cubeNetworkRead(serial, *network);
        }
    }

    std::optional<QList<DiveVezSession::PageInfo>> pages;
    try {
        auto listing = session->listPages();
        pages = co_await std::move(listing);
    } catch (const std::exception &) {
        // The list stays as it was.
    }
    if (!self)
        co_return;
    if (pages && m_neighbours.setDivevezPages)
        m_neighbours.setDivevezPages(*pages);
    Q_EMIT deviceStateRead(Timing::now());
    m_refreshRunning = false;
    for (const OneShot<bool> &waiter : std::exchange(m_refreshWaiting, {}))
        waiter.finish(true);
}

std::optional<MaintenanceArea::DeviceFault> MaintenanceArea::deviceFault(bool cubeAsked) const
{
    const AppSettings *settings = m_context.settings;
    auto *self = const_cast<MaintenanceArea *>(this);
    if (!(m_context.linkConnected && m_context.linkConnected())) {
        return DeviceFault{QStringLiteral("Not connected to the bar — this computer's cards and the DaziRov volume won't update."),
                           DoctorAction::on(self, QStringLiteral("Reconnect"), [](MaintenanceArea &area) {
                               if (area.m_neighbours.startLink)
                                   area.m_neighbours.startLink();
                           })};
    }
    if (cubeAsked) {
        const std::optional<AttachedModule> module = firstDezeRude();
        if (!module || !m_neighbours.cube)
            return std::nullopt;
        const CubeCondition cube = m_neighbours.cube();
        const QString serial = module->serial;
        if (cube.offline) {
            QString network;
            if (const auto entry = cube.wifi.value(serial))
                network = QStringLiteral(" on “") + entry->ssid + QStringLiteral("”");
            const QString consequence = cube.lastSentAt ? QStringLiteral("the cards you sent never arrived; it still shows the previous ones.")
                                                        : QStringLiteral("new cards cannot be downloaded.");
            std::optional<qint64> state;
            if (cube.wifiState)
                state = *cube.wifiState;
            return DeviceFault{QStringLiteral("The cube is attached and answers the bar (screen, card switching work), but its Wi-Fi is ")
                                   + DiveVezSession::CubeWiFiState::label(state) + network
                                   + QStringLiteral(", and it needs Wi-Fi only to download cards — so ") + consequence
                                   + QStringLiteral(" Sending the same Wi-Fi again usually completes the join."),
                               DoctorAction::on(self, QStringLiteral("Set cube Wi-Fi…"), [](MaintenanceArea &area) {
                                   if (area.m_neighbours.showCubeWiFiSheet)
                                       area.m_neighbours.showCubeWiFiSheet();
                               })};
        }
        if (cube.screenOn == false) {
            return DeviceFault{QStringLiteral("The cube's screen is off."),
                               DoctorAction::on(self, QStringLiteral("Turn on"), [serial](MaintenanceArea &area) { area.setCubeScreen(true, serial); })};
        }
        const QStringList &names = cube.layerNames;
        if (const OptionalInt layer = cube.layerShowing; layer && !names.isEmpty() && (*layer < 1 || *layer > names.size())) {
            return DeviceFault{QStringLiteral("The cube is pointing at a card that is not in the last package (black screen)."),
                               DoctorAction::on(self, QStringLiteral("Fix black screen"), [serial](MaintenanceArea &area) {
                                   Q_EMIT area.cubeDisplayRecoveryWanted(serial);
                               })};
        }
        return std::nullopt;
    }
    if (settings && settings->quillmorPagePublished() && m_neighbours.divevezPages) {
        const QList<DiveVezSession::PageInfo> pages = m_neighbours.divevezPages();
        const bool listed = std::any_of(pages.begin(), pages.end(), [](const DiveVezSession::PageInfo &page) {
            return page.id == u"quillmor.page";
        });
        if (!pages.isEmpty() && !listed) {
            return DeviceFault{QStringLiteral("The Quillmor page is gone from the bar (did the official app deploy?)."),
                               DoctorAction::on(self, QStringLiteral("Publish"), [](MaintenanceArea &area) {
                                   if (area.m_neighbours.publishQuillmorPage)
                                       area.m_neighbours.publishQuillmorPage();
                               })};
        }
    }
    return std::nullopt;
}
