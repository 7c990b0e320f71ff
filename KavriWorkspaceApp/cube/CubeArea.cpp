#include "cube/CubeArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/Published.h"
#include "core/PushRouter.h"
#include "foundation/OnBarThread.h"

#include <QPointer>

#include <algorithm>
#include <functional>

CubeArea::CubeArea(const AreaContext &context, CubeSeams seams, QObject *parent)
    : QObject(parent)
    , m_seams(std::move(seams))
    , m_context(context)
{
    // The bar's knob and keys step through the cards.
    if (m_context.pushes) {
        m_context.pushes->registerCommand(QStringLiteral("next"), [this](const QJsonObject &) { stepVivoLayer(+1); });
        m_context.pushes->registerCommand(QStringLiteral("previous"), [this](const QJsonObject &) { stepVivoLayer(-1); });
    }
}

CubeArea::~CubeArea() = default;

// ---- State

void CubeArea::setSelectedAddon(Theme value)
{
    if (Published::assign(this, m_selectedAddon, value, &CubeArea::selectedAddonChanged))
        m_musicWake.signal();
}

void CubeArea::setNowPlaying(const AppleMusic::NowPlaying &value) { Published::assign(this, m_nowPlaying, value, &CubeArea::nowPlayingChanged); }
void CubeArea::setThemeRunning(bool value) { Published::assign(this, m_themeRunning, value, &CubeArea::themeRunningChanged); }
void CubeArea::setCurrentThemeLabel(const QString &value) { Published::assign(this, m_currentThemeLabel, value, &CubeArea::currentThemeLabelChanged); }
void CubeArea::storeVivoWiFi(const ModuleWiFiMap &value) { Published::assign(this, m_vivoWiFi, value, &CubeArea::vivoWiFiChanged); }
void CubeArea::setVivoLayerNames(const QStringList &value) { Published::assign(this, m_vivoLayerNames, value, &CubeArea::vivoLayerNamesChanged); }
void CubeArea::setVivoLayerImages(const LayerImageMap &value) { Published::assign(this, m_vivoLayerImages, value, &CubeArea::vivoLayerImagesChanged); }
void CubeArea::setVivoLayerShowing(const OptionalInt &value) { Published::assign(this, m_vivoLayerShowing, value, &CubeArea::vivoLayerShowingChanged); }
void CubeArea::setVivoWidgetShowing(const OptionalInt &value) { Published::assign(this, m_vivoWidgetShowing, value, &CubeArea::vivoWidgetShowingChanged); }
void CubeArea::setVivoScreenOn(const OptionalBool &value) { Published::assign(this, m_vivoScreenOn, value, &CubeArea::vivoScreenOnChanged); }
void CubeArea::setVivoWiFiState(const OptionalInt &value) { Published::assign(this, m_vivoWiFiState, value, &CubeArea::vivoWiFiStateChanged); }
void CubeArea::setDeviceStateAt(const OptionalTime &value) { Published::assign(this, m_deviceStateAt, value, &CubeArea::deviceStateAtChanged); }
void CubeArea::setCubeProgress(const StepProgress &value) { Published::assign(this, m_cubeProgress, value, &CubeArea::cubeProgressChanged); }
void CubeArea::setLastCubeSentAt(const OptionalTime &value) { Published::assign(this, m_lastCubeSentAt, value, &CubeArea::lastCubeSentAtChanged); }
void CubeArea::setShowingVivoWiFi(bool value) { Published::assign(this, m_showingVivoWiFi, value, &CubeArea::showingVivoWiFiChanged); }

bool CubeArea::cubeOffline() const
{
    return m_vivoWiFiState && *m_vivoWiFiState != 1;
}

bool CubeArea::cubePackageStale() const
{
    return cubeOffline() && m_lastCubeSentAt.has_value();
}

CubeCondition CubeArea::condition() const
{
    return CubeCondition{.wifi = m_vivoWiFi,
                         .wifiState = m_vivoWiFiState,
                         .screenOn = m_vivoScreenOn,
                         .layerShowing = m_vivoLayerShowing,
                         .layerNames = m_vivoLayerNames,
                         .lastSentAt = m_lastCubeSentAt,
                         .offline = cubeOffline(),
                         .themeRunning = m_themeRunning};
}

// ---- Readings made elsewhere

void CubeArea::noteShowing(int layer, int widget)
{
    setVivoLayerShowing(layer);
    setVivoWidgetShowing(widget);
    if (layer >= 1 && layer <= m_vivoLayerNames.size()) {
        setVivoLayerIndex(layer - 1);
        setCurrentThemeLabel(m_vivoLayerNames.at(layer - 1));
    }
}

void CubeArea::noteWiFiStateRead(int state) { setVivoWiFiState(state); }

void CubeArea::noteNetwork(const QString &serial, const DiveVezSession::ModuleWiFi &network)
{
    ModuleWiFiMap map = m_vivoWiFi;
    map.insert(serial, network);
    storeVivoWiFi(map);
}

void CubeArea::noteDeviceStateRead(const QDateTime &at) { setDeviceStateAt(at); }

// ---- Operations

void CubeArea::resumeCubeRotation()
{
    AppSettings *settings = m_context.settings;
    if (!settings || !m_context.cubeSerial() || m_themeRunning)
        return;
    if (!settings->vivoRotationOn() || settings->vivoSwitchMode() != AppSettings::SwitchMode::timed)
        return;
    sendToCube();
}

void CubeArea::stepVivoLayer(int step)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    const std::optional<QString> cube = m_context.cubeSerial();
    if (!session || !cube)
        return;
    const int count = std::clamp(int(std::max<qsizetype>(m_lastPublishedVivoLayers, m_vivoLayerNames.size())), 1, maxCubeCards);
    const int index = ((m_vivoLayerIndex + step) % count + count) % count;
    setVivoLayerIndex(index);
    showCubeCard(index + 1, session, cube); // runs on by itself; a refused switch changes nothing shown

    const QString name = index < m_vivoLayerNames.size() ? QStringLiteral(" (") + m_vivoLayerNames.at(index) + QStringLiteral(")") : QString();
    m_context.say(QStringLiteral("Cube → card ") + QString::number(index + 1) + name + QStringLiteral(" — from the bar."));
}

QCoro::Task<std::optional<qint64>> CubeArea::showCubeCard(int card, std::optional<DiveVezSession> session, std::optional<QString> cubeSerial)
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    if (!bar)
        co_return std::nullopt;
    if (!session)
        session = m_context.session(*bar);
    if (!cubeSerial)
        cubeSerial = m_context.cubeSerial();
    if (!session || !cubeSerial)
        co_return std::nullopt;

    QPointer<CubeArea> self(this);
    const DiveVezSession on = *session;
    const QString serial = *cubeSerial;
    const std::function<QCoro::Task<std::optional<qint64>>()> write = [on, serial, card] { return on.setLayer(serial, card, card + 100); };
    auto writing = onBarThread(*m_context.barIo, write);
    const std::optional<qint64> code = co_await std::move(writing);
    if (!self || code != 200)
        co_return code;

    setVivoLayerIndex(card - 1);
    setVivoLayerShowing(card);
    setVivoWidgetShowing(card + 100);
    setCurrentThemeLabel(card >= 1 && card <= m_vivoLayerNames.size() ? m_vivoLayerNames.at(card - 1) : QString());
    co_return code;
}

void CubeArea::stop()
{
    m_musicPollTask.cancel();
    m_themeTask.cancel();
}
