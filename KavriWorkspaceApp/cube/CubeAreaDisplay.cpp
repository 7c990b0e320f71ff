// The cube's display and Wi-Fi: the black-screen repair, the panel size test, the late
// switch to card 1, and giving the cube a network and reading it back. Each runs as a task
// of its own that nothing keeps or cancels and reports only through say.
#include "cube/CubeArea.h"

#include "core/AreaContext.h"
#include "cube/CubeTestPattern.h"
#include "foundation/CancellableSleep.h"
#include "foundation/DeployPackager.h"
#include "foundation/DeviceImage.h"
#include "foundation/OnBarThread.h"
#include "foundation/TextTrim.h"
#include "foundation/WireLog.h"
#include "protocol/Proto.h"

#include <QPointer>

#include <exception>

// ---- Display repair

void CubeArea::recoverVivoDisplay(const QString &serial)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        return;
    runRecovery(*session, serial); // runs on by itself
}

QCoro::Task<> CubeArea::runRecovery(DiveVezSession session, QString serial)
{
    QPointer<CubeArea> self(this);
    auto reading = readCubeProperty(session, serial, Proto::Property::layerWidget);
    const std::optional<qint64> before = co_await std::move(reading);
    if (!self)
        co_return;
    const std::function<QCoro::Task<bool>()> recover = [session, serial] { return session.recoverDisplay(serial); };
    auto recovering = onBarThread(*m_context.barIo, recover);
    const bool confirmed = co_await std::move(recovering);
    if (!self)
        co_return;

    const QString shown = before ? QString::number(*before >> 16) + QLatin1Char('/') + QString::number(*before & 0xFFFF) : QStringLiteral("?");
    WireLog::shared().event(QStringLiteral("recover: before=") + shown + QStringLiteral(" ok=")
                            + (confirmed ? QStringLiteral("true") : QStringLiteral("false")));
    if (!confirmed) {
        m_context.say(QStringLiteral("The bar did not confirm the fix — try again, or restart the cube."));
        co_return;
    }
    setVivoScreenOn(true);
    setVivoLayerShowing(1);
    setVivoWidgetShowing(101);
    setVivoLayerIndex(0);
    m_context.say(QStringLiteral("Cube fixed: screen on, showing card 1."));
}

// ---- Panel size test

void CubeArea::sendPanelSizeTest(const QString &serial, int size)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        return;
    const std::optional<QByteArray> pixels = CubeTestPattern::draw(size);
    if (!pixels)
        return;
    const std::optional<QByteArray> encoded = DeviceImage::encode(size, size, *pixels, false);
    if (!encoded)
        return;
    const QByteArray package = DeployPackager::buildTgz({DeployPackager::Layer{1, 101, *encoded, *encoded}}, 1, false);
    const QString side = QString::number(size);
    m_context.say(QStringLiteral("Sending ") + side + QStringLiteral("×") + side + QStringLiteral(" test pattern to ") + serial
                  + QStringLiteral("… (") + QString::number(package.size()) + QStringLiteral(" B)"));
    runPanelTest(*session, serial, size, package); // runs on by itself
}

QCoro::Task<> CubeArea::runPanelTest(DiveVezSession session, QString serial, int size, QByteArray package)
{
    QPointer<CubeArea> self(this);
    const std::function<QCoro::Task<bool>()> upload = [session, serial, package] { return session.upload(serial, package); };
    std::exception_ptr failure;
    try {
        auto uploading = onBarThread(*m_context.barIo, upload);
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_context.say(QStringLiteral("Size test failed: ") + errorDescription(failure));
        co_return;
    }
    selectFirstLayerAfterSettle(session, serial);
    const QString side = QString::number(size);
    m_context.say(side + QStringLiteral("×") + side
                  + QStringLiteral(" test accepted — in ~10 s: is the red frame visible on all four sides? Then the panel is ≥ ") + side
                  + QStringLiteral(" px."));
}

void CubeArea::selectFirstLayerAfterSettle(const DiveVezSession &session, const QString &serial)
{
    runSettle(session, serial); // runs on by itself
}

QCoro::Task<> CubeArea::runSettle(DiveVezSession session, QString serial)
{
    QPointer<CubeArea> self(this);
    auto waiting = cancellableSleep(waitSeconds(settleSeconds), CancelToken());
    co_await std::move(waiting);
    if (!self)
        co_return;
    const std::function<QCoro::Task<std::optional<qint64>>()> write = [session, serial] {
        return session.writeProperty(serial, Proto::Property::layerWidget, firstCardValue, propertyTimeout);
    };
    auto writing = onBarThread(*m_context.barIo, write);
    co_await std::move(writing); // not looked at, not reported
}

// ---- Wi-Fi

void CubeArea::setVivoWiFi(const QString &serial, const QString &ssid, const QString &password)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        return;
    const QString name = TextTrim::spacesAndTabs(ssid);
    if (name.isEmpty()) {
        m_context.say(QStringLiteral("Enter the Wi-Fi name."));
        return;
    }
    WorkHold hold = m_context.holdWork ? m_context.holdWork() : WorkHold();
    m_context.say(QStringLiteral("Sending Wi-Fi “") + name + QStringLiteral("” to the cube…"));
    runSetWiFi(*session, serial, name, password, std::move(hold)); // runs on by itself
}

QCoro::Task<> CubeArea::runSetWiFi(DiveVezSession session, QString serial, QString name, QString password, WorkHold hold)
{
    QPointer<CubeArea> self(this);
    auto writing = writeCubeWiFi(session, serial, DiveVezSession::ModuleWiFi{name, password});
    const std::optional<qint64> code = co_await std::move(writing);
    if (!self)
        co_return;
    if (code != 200) {
        m_context.say(QStringLiteral("The cube did not accept the Wi-Fi settings. Is it attached and awake?"));
        co_return; // the hold ends with the task: only this operation's claim
    }
    m_context.say(QStringLiteral("The cube accepted the Wi-Fi settings and is reconnecting (about 20 s)."));
    auto rejoining = cancellableSleep(waitSeconds(rejoinSeconds), CancelToken());
    co_await std::move(rejoining);
    if (!self)
        co_return;
    if (const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar()) {
        if (const std::optional<DiveVezSession> now = m_context.session(*bar))
            runReadBack(*bar, *now, serial); // not awaited: the wait below gives it its time
    }
    auto reading = cancellableSleep(waitSeconds(readBackSeconds), CancelToken());
    co_await std::move(reading);
    if (!self)
        co_return;
    if (cubeOffline()) {
        m_context.say(QStringLiteral("The cube is ") + DiveVezSession::CubeWiFiState::label(m_vivoWiFiState) + QStringLiteral(" on “") + name
                      + QStringLiteral("” — wrong password (") + QString::number(password.toUcs4().size())
                      + QStringLiteral(" characters sent), a 5 GHz-only network, or it needs another minute."));
    } else {
        m_context.say(QStringLiteral("The cube is on “") + name + QStringLiteral("”."));
    }
    hold.release();
}

void CubeArea::refreshVivoWiFi(const QString &serial)
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<DiveVezSession> session = bar ? m_context.session(*bar) : std::nullopt;
    if (!session)
        return;
    runReadBack(*bar, *session, serial); // runs on by itself
}

QCoro::Task<> CubeArea::runReadBack(Store::PairedDiveVez bar, DiveVezSession session, QString serial)
{
    QPointer<CubeArea> self(this);
    auto reading = readCubeWiFi(session, serial);
    const std::optional<DiveVezSession::ModuleWiFi> wifi = co_await std::move(reading);
    if (!self)
        co_return;
    ModuleWiFiMap known = m_vivoWiFi;
    known.insert(serial, wifi);
    storeVivoWiFi(known);
    if (wifi) {
        WireLog::shared().event(QStringLiteral("cube wifi: ") + WireLog::maskSSID(wifi->ssid)
                                + (wifi->isDiveVezHotspot() ? QStringLiteral(" (DiveVez hotspot)") : QString()));
    } else {
        m_context.say(QStringLiteral("Could not read the cube's Wi-Fi setting."));
    }
    if (m_neighbours.refreshDeviceState) {
        auto refreshing = m_neighbours.refreshDeviceState();
        co_await std::move(refreshing);
        if (!self)
            co_return;
    }
    // Only a network the cube is on, with its password, is worth offering again.
    if (!wifi || wifi->password.isEmpty() || cubeOffline() || !m_context.store)
        co_return;
    if (wifi->isDiveVezHotspot())
        m_context.store->setHotspot(bar.serialNo, wifi->ssid, wifi->password);
    m_context.store->rememberNetwork(bar.serialNo, wifi->ssid, wifi->password);
}
