#pragma once

// The picture cube and the music: the cards drawn for the DezeRude, their upload and
// rotation, the cube's display and Wi-Fi, and the music player's state and its polling.
//
// Model members held here: selectedAddon, nowPlaying, musicPollTask, musicWake,
// themeRunning, currentThemeLabel, themeTask, vivoWiFi, vivoLayerNames, vivoLayerImages,
// vivoLayerShowing, vivoWidgetShowing, vivoScreenOn, vivoWiFiState, deviceStateAt,
// cubeProgress, lastCubeSentAt, lastCubeDigest, lastPublishedVivoLayers, vivoLayerIndex,
// showingVivoWiFi; derived: cubeOffline, cubePackageStale.

#include "core/StateTypes.h"
#include "core/WorkHold.h"
#include "core/shared/CubeCondition.h"
#include "core/shared/CubeSeams.h"
#include "core/shared/OpenMeteo.h"
#include "core/shared/Theme.h"
#include "foundation/CancelToken.h"
#include "foundation/DeployPackager.h"
#include "foundation/StepProgress.h"
#include "foundation/Store.h"
#include "foundation/WakeSignal.h"
#include "platform/AppleMusic.h"
#include "protocol/DiveVezSession.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppSettings;
class PowerState;
struct AreaContext;

class CubeArea : public QObject
{
    Q_OBJECT
public:
    using ModuleWiFiMap = CubeCondition::ModuleWiFiMap;
    using LayerImageMap = QMap<int, QImage>;

    // The cube holds at most this many cards.
    static constexpr int maxCubeCards = 6;

    Q_PROPERTY(Theme selectedAddon READ selectedAddon NOTIFY selectedAddonChanged)
    Q_PROPERTY(AppleMusic::NowPlaying nowPlaying READ nowPlaying NOTIFY nowPlayingChanged)
    Q_PROPERTY(bool themeRunning READ themeRunning NOTIFY themeRunningChanged)
    Q_PROPERTY(QString currentThemeLabel READ currentThemeLabel NOTIFY currentThemeLabelChanged)
    Q_PROPERTY(ModuleWiFiMap vivoWiFi READ vivoWiFi NOTIFY vivoWiFiChanged)
    Q_PROPERTY(QStringList vivoLayerNames READ vivoLayerNames NOTIFY vivoLayerNamesChanged)
    Q_PROPERTY(LayerImageMap vivoLayerImages READ vivoLayerImages NOTIFY vivoLayerImagesChanged)
    Q_PROPERTY(OptionalInt vivoLayerShowing READ vivoLayerShowing NOTIFY vivoLayerShowingChanged)
    Q_PROPERTY(OptionalInt vivoWidgetShowing READ vivoWidgetShowing NOTIFY vivoWidgetShowingChanged)
    Q_PROPERTY(OptionalBool vivoScreenOn READ vivoScreenOn NOTIFY vivoScreenOnChanged)
    Q_PROPERTY(OptionalInt vivoWiFiState READ vivoWiFiState NOTIFY vivoWiFiStateChanged)
    Q_PROPERTY(OptionalTime deviceStateAt READ deviceStateAt NOTIFY deviceStateAtChanged)
    Q_PROPERTY(StepProgress cubeProgress READ cubeProgress NOTIFY cubeProgressChanged)
    Q_PROPERTY(OptionalTime lastCubeSentAt READ lastCubeSentAt NOTIFY lastCubeSentAtChanged)
    Q_PROPERTY(bool showingVivoWiFi READ showingVivoWiFi NOTIFY showingVivoWiFiChanged)

    explicit CubeArea(const AreaContext &context, CubeSeams seams = {}, QObject *parent = nullptr);
    ~CubeArea() override;

    // ---- State

    Theme selectedAddon() const { return m_selectedAddon; }
    const AppleMusic::NowPlaying &nowPlaying() const { return m_nowPlaying; }
    bool themeRunning() const { return m_themeRunning; }
    const QString &currentThemeLabel() const { return m_currentThemeLabel; }
    const ModuleWiFiMap &vivoWiFi() const { return m_vivoWiFi; }
    const QStringList &vivoLayerNames() const { return m_vivoLayerNames; }
    const LayerImageMap &vivoLayerImages() const { return m_vivoLayerImages; }
    const OptionalInt &vivoLayerShowing() const { return m_vivoLayerShowing; }
    const OptionalInt &vivoWidgetShowing() const { return m_vivoWidgetShowing; }
    const OptionalBool &vivoScreenOn() const { return m_vivoScreenOn; }
    const OptionalInt &vivoWiFiState() const { return m_vivoWiFiState; }
    const OptionalTime &deviceStateAt() const { return m_deviceStateAt; }
    const StepProgress &cubeProgress() const { return m_cubeProgress; }
    const OptionalTime &lastCubeSentAt() const { return m_lastCubeSentAt; }
    const OptionalBytes &lastCubeDigest() const { return m_lastCubeDigest; }
    int lastPublishedVivoLayers() const { return m_lastPublishedVivoLayers; }
    int vivoLayerIndex() const { return m_vivoLayerIndex; }
    bool showingVivoWiFi() const { return m_showingVivoWiFi; }
    // The cube's last known Wi-Fi state says it is not on line.
    bool cubeOffline() const;
    // Off line while a package was sent: the cube may not show what was sent last.
    bool cubePackageStale() const;
    // What the other areas read of the cube, as one value.
    CubeCondition condition() const;
    WakeSignal &musicWake() { return m_musicWake; }

    // A setter stores and announces a value that differs; a change of the card kind also
    // wakes the music loop. These are the user's wishes and what the screenshot mode and the
    // start of the services set; the rest are the area's own (below, private).
    void setSelectedAddon(Theme value);
    void setNowPlaying(const AppleMusic::NowPlaying &value);
    void setVivoLayerNames(const QStringList &value);
    void setVivoLayerShowing(const OptionalInt &value);
    void setVivoScreenOn(const OptionalBool &value);
    void setLastCubeSentAt(const OptionalTime &value);
    void setLastPublishedVivoLayers(int value) { m_lastPublishedVivoLayers = value; }
    void setShowingVivoWiFi(bool value);

    // ---- Readings of the cube made elsewhere (the maintenance area's refresh; the model
    // connects them)

    // The cube shows card `layer` (1-based) and widget `widget`; the card's name becomes the
    // current label when the last package holds it.
    void noteShowing(int layer, int widget);
    void noteWiFiStateRead(int state);
    // The network the cube was read to be on.
    void noteNetwork(const QString &serial, const DiveVezSession::ModuleWiFi &network);
    void noteDeviceStateRead(const QDateTime &at);

    // ---- Operations

    // ---- Music polling (CubeAreaMusic.cpp)

    // What music polling reads outside the cube area; empty members take the real things
    // (none for the hit times and the window's page).
    struct MusicSources {
        // Seconds since the bar fetched a page ("music", "home"); none when it never did.
        std::function<std::optional<double>(const QString &page)> secondsSinceHit;
        // This computer is asleep, its screens are or its session is locked
        // (PowerState::shared().idle()).
        std::function<bool()> idle;
        // The main window shows the cube cards page.
        std::function<bool()> showingCubeCards;
        // The music player (AppleMusic::nowPlaying).
        std::function<QCoro::Task<AppleMusic::NowPlaying>()> nowPlaying;
    };
    // Freshness and rhythms of music polling, in seconds.
    static constexpr double musicPageFreshSeconds = 60;
    static constexpr double homeFreshSeconds = 120;
    static constexpr double musicPollSeconds = 3;
    static constexpr double homeRefreshSeconds = 30;
    static constexpr double musicIdleSeconds = 60;

    void setMusicSources(MusicSources sources);
    // Music is wanted: the bar's music page fetched under 60 s ago; else, while this
    // computer is not idle, a music card on the cube or the cube cards page on music.
    bool musicWanted() const;
    // Starts the music loop unless it runs.
    void startMusicPolling();
    // Sends the cards again when the rotation is on, timed and not running, and a cube is
    // attached.
    void resumeCubeRotation();
    void sendToCube();
    // Moves the cube one card on (+1) or back (-1), wrapping over the published cards.
    void stepVivoLayer(int step);
    // Shows card `card` (1-based) on the cube; the bar's reply code, 200 when shown; none
    // without a selected bar, a session or a cube. Missing arguments are looked up.
    QCoro::Task<std::optional<qint64>> showCubeCard(int card, std::optional<DiveVezSession> session,
                                                    std::optional<QString> cubeSerial);
    // Switches the cube's screen on and points it at card 1.
    void recoverVivoDisplay(const QString &serial);
    // Gives the cube a Wi-Fi network to join.
    void setVivoWiFi(const QString &serial, const QString &ssid, const QString &password);
    // Ends the music loop and the rotation.
    void stop();

    // ---- The cube road: drawing, uploading, showing and rotating the cards; the display
    // repair, the panel test and the cube's Wi-Fi. One source file per topic:
    // CubeAreaSend.cpp, CubeAreaPackage.cpp, CubeAreaRender.cpp, CubeAreaDisplay.cpp.

    // What the area reads of the other areas; the model wires it once every area exists.
    struct Neighbours {
        std::function<QCoro::Task<bool>(QString reason)> restartBarLauncher;
        std::function<QCoro::Task<bool>()> recoverStaleCubeModule;
        std::function<QCoro::Task<>()> refreshDeviceState;
        std::function<OptionalBool()> barScreenOn;
        std::function<OptionalTime()> lastPresenceAt;
        // The weather now at the place of the settings, with the place's name; throws when
        // there is none.
        std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *, bool metric)> currentWeather;
    };
    void setNeighbours(Neighbours neighbours) { m_neighbours = std::move(neighbours); }

    // Cards are drawn at this side, in pixels.
    static constexpr int cardSide = 240;
    // The largest picture file the picture card reads.
    static constexpr qint64 maxPictureBytes = 64 * 1024 * 1024;
    // What the cube's card property (Proto::Property::layerWidget) holds while card 1 shows.
    static constexpr qint64 firstCardValue = (1 << 16) | 101;
    // Waits, in seconds.
    static constexpr double propertyTimeout = 8;
    static constexpr double minSwitchSeconds = 10;
    static constexpr double minRefreshSeconds = 300;
    static constexpr double applySeconds = 10;
    static constexpr double retrySeconds = 60;
    static constexpr double relaunchSeconds = 20;
    static constexpr double joinPollSeconds = 3;
    static constexpr int joinPolls = 10;
    static constexpr double settleSeconds = 10;
    static constexpr double rejoinSeconds = 20;
    static constexpr double readBackSeconds = 4;
    static constexpr double claudeActiveWindow = 300;

    // Sending and rotation (CubeAreaSend.cpp).
    // Shows the card `delta` places from the one showing, wrapping over the drawn cards.
    void stepCube(int delta);
    // Nobody can see the cube: the bar's screen is off, this computer sleeps or is locked,
    // or presence has not been seen for the settings' minutes.
    bool cubeUnseen(const AppSettings &settings) const;
    // Ends timed switching; it also stays off after a restart.
    void stopThemeRotation();

    // The package (CubeAreaPackage.cpp).
    // The cards drawn for one package, numbered 1..N over the cards actually drawn.
    struct DrawnPackage {
        QStringList names;
        LayerImageMap previews;
        QList<DeployPackager::Layer> layers;
        QByteArray digest; // SHA-256 over the layers' pictures in order
    };
    // Draws every card, says which could not be drawn, and keeps the rest.
    QCoro::Task<DrawnPackage> drawPackage(QList<Theme> cards, QPointer<AppSettings> settings);
    // Draws the cards, and uploads them unless forced is off and the pictures are those of
    // the last accepted package. True when the cube has the package.
    QCoro::Task<bool> uploadPackage(QList<Theme> cards, QPointer<AppSettings> settings, DiveVezSession session,
                                    QString serial, bool force, CancelToken cancel = {});
    // False only when the cube was read to be off Wi-Fi (after nudging one still joining).
    QCoro::Task<bool> ensureCubeOnWiFi(DiveVezSession session, QString serial, CancelToken cancel = {});
    // Asks for the calendar access the calendar card needs; other kinds need nothing.
    void requestCardPermissions(Theme card);

    // Rendering (CubeAreaRender.cpp).
    // One card as a cardSide² RGBA bitmap; nothing for the live-feed kinds, a picture card
    // without a readable picture, or a renderer that drew nothing.
    QCoro::Task<std::optional<QByteArray>> renderTheme(Theme card, QPointer<AppSettings> settings);
    // The picture file at `path` stretched over size × size RGBA pixels: regular files of at
    // most maxPictureBytes only, nothing for anything else or what does not decode.
    static std::optional<QByteArray> pictureRGBA(const QString &path, int size);

    // Display and Wi-Fi (CubeAreaDisplay.cpp).
    // Draws the panel test pattern of `size`, uploads it and shows it after the settle time.
    void sendPanelSizeTest(const QString &serial, int size);
    // Points the cube at card 1 settleSeconds from now; reports nothing.
    void selectFirstLayerAfterSettle(const DiveVezSession &session, const QString &serial);
    // Reads back the cube's network and, when it is on it, remembers it for the paired bar.
    void refreshVivoWiFi(const QString &serial);

private:
    // The cube road's values fixed when a send starts.
    struct SendPlan {
        QList<Theme> cards;
        QPointer<AppSettings> settings;
        DiveVezSession session;
        QString serial;
        double interval = minSwitchSeconds;
        double refreshAge = minRefreshSeconds;
        bool rotates = false;
        quint64 generation = 0;
    };
    QCoro::Task<> runSend(SendPlan plan, CancelToken cancel);
    QCoro::Task<> rotate(SendPlan plan, CancelToken cancel);
    QCoro::Task<> restartSendAfterFailure(SendPlan plan, CancelToken cancel);
    QCoro::Task<bool> uploadWithRecovery(const DiveVezSession &session, const QString &serial, const QByteArray &tgz,
                                         CancelToken cancel);
    QCoro::Task<std::optional<QByteArray>> renderCalendar(QPointer<AppSettings> settings);
    QCoro::Task<> runRecovery(DiveVezSession session, QString serial);
    QCoro::Task<> runPanelTest(DiveVezSession session, QString serial, int size, QByteArray package);
    QCoro::Task<> runSettle(DiveVezSession session, QString serial);
    QCoro::Task<> runSetWiFi(DiveVezSession session, QString serial, QString name, QString password, WorkHold hold);
    QCoro::Task<> runReadBack(Store::PairedDiveVez bar, DiveVezSession session, QString serial);
    QCoro::Task<> runPermission();
    // The cube's properties through the bar I/O thread.
    QCoro::Task<std::optional<qint64>> readCubeProperty(const DiveVezSession &session, const QString &serial, qint64 property);
    QCoro::Task<std::optional<qint64>> writeCubeWiFi(const DiveVezSession &session, const QString &serial,
                                                     const DiveVezSession::ModuleWiFi &wifi);
    QCoro::Task<std::optional<DiveVezSession::ModuleWiFi>> readCubeWiFi(const DiveVezSession &session, const QString &serial);
    // A state read goes to vivoWiFiState; a value past an int stays an unknown state.
    void noteWiFiState(std::optional<qint64> raw);
    PowerState &power() const;
    // A wait of the area in seconds, as the seams shorten it.
    double waitSeconds(double seconds) const;
    // The sentence of a failed bar operation, for the user.
    static QString errorDescription(const std::exception_ptr &error);
    void editProgress(const std::function<void(StepProgress &)> &edit);
    // Ends a send's rotation flag unless a newer send or a stop owns it now.
    void endSend(const SendPlan &plan);
    // Waits `seconds` of a send; false when the send is to end (cancelled, or the area gone).
    QCoro::Task<bool> sendPause(double seconds, SendPlan plan, CancelToken cancel);

    Neighbours m_neighbours;
    CubeSeams m_seams;
    WakeSignal m_themeWake;
    quint64 m_sendGeneration = 0;

Q_SIGNALS:
    void selectedAddonChanged();
    void nowPlayingChanged();
    void themeRunningChanged();
    void currentThemeLabelChanged();
    void vivoWiFiChanged();
    void vivoLayerNamesChanged();
    void vivoLayerImagesChanged();
    void vivoLayerShowingChanged();
    void vivoWidgetShowingChanged();
    void vivoScreenOnChanged();
    void vivoWiFiStateChanged();
    void deviceStateAtChanged();
    void cubeProgressChanged();
    void lastCubeSentAtChanged();
    void showingVivoWiFiChanged();

private:
    friend struct CubeAreaTestAccess; // tests/support: sets the area's own members

    void setThemeRunning(bool value);
    void setCurrentThemeLabel(const QString &value);
    void storeVivoWiFi(const ModuleWiFiMap &value);
    void setVivoLayerImages(const LayerImageMap &value);
    void setVivoWidgetShowing(const OptionalInt &value);
    void setVivoWiFiState(const OptionalInt &value);
    void setDeviceStateAt(const OptionalTime &value);
    void setCubeProgress(const StepProgress &value);
    void setLastCubeDigest(const OptionalBytes &value) { m_lastCubeDigest = value; }
    void setVivoLayerIndex(int value) { m_vivoLayerIndex = value; }

    // ---- Music polling
    bool homeFreshForMusic() const;
    QCoro::Task<> askMusicPlayer(CancelToken cancel);
    QCoro::Task<> musicLoop(CancelToken cancel);
    // Sleeps on musicWake up to `limit` seconds; ends early when music becomes wanted (or,
    // with `homeEndsIt`, the home page is fresh).
    QCoro::Task<> musicDeadlineWait(double limit, bool homeEndsIt, CancelToken cancel);
    MusicSources m_musicSources;

    const AreaContext &m_context;
    LoopHandle m_musicPollTask;
    LoopHandle m_themeTask;
    WakeSignal m_musicWake;

    Theme m_selectedAddon{Theme::weather};
    AppleMusic::NowPlaying m_nowPlaying;
    bool m_themeRunning{false};
    QString m_currentThemeLabel;
    ModuleWiFiMap m_vivoWiFi;
    QStringList m_vivoLayerNames;
    LayerImageMap m_vivoLayerImages;
    OptionalInt m_vivoLayerShowing;
    OptionalInt m_vivoWidgetShowing;
    OptionalBool m_vivoScreenOn;
    OptionalInt m_vivoWiFiState;
    OptionalTime m_deviceStateAt;
    StepProgress m_cubeProgress;
    OptionalTime m_lastCubeSentAt;
    OptionalBytes m_lastCubeDigest;
    int m_lastPublishedVivoLayers{1};
    int m_vivoLayerIndex{0};
    bool m_showingVivoWiFi{false};
};
