#pragma once

#include "cards/CloudStatus.h"
#include "core/SettingsSecrets.h"
#include "cards/TeamsContact.h"
#include "cube/Theme.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>

// The user's choices for every part of the application, kept in "settings.json" in the
// application's folder. Read once at creation; every assignment rewrites the whole file.
// Values from the file are clamped and checked against their accepted lists when read;
// assignments at run time are stored as given (loops bound intervals where they use them,
// see SettingIntervals). Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LocationMode locationMode READ locationMode WRITE setLocationMode NOTIFY locationModeChanged)
    Q_PROPERTY(QString manualCity READ manualCity WRITE setManualCity NOTIFY manualCityChanged)
    Q_PROPERTY(QString manualLat READ manualLat WRITE setManualLat NOTIFY manualLatChanged)
    Q_PROPERTY(QString manualLon READ manualLon WRITE setManualLon NOTIFY manualLonChanged)
    Q_PROPERTY(Units units READ units WRITE setUnits NOTIFY unitsChanged)
    Q_PROPERTY(bool clock24h READ clock24h WRITE setClock24h NOTIFY clock24hChanged)
    Q_PROPERTY(QStringList vivoThemes READ vivoThemes WRITE setVivoThemes NOTIFY vivoThemesChanged)
    Q_PROPERTY(qint64 vivoSeconds READ vivoSeconds WRITE setVivoSeconds NOTIFY vivoSecondsChanged)
    Q_PROPERTY(QStringList coreCards READ coreCards WRITE setCoreCards NOTIFY coreCardsChanged)
    Q_PROPERTY(bool quillmorPagePublished READ quillmorPagePublished WRITE setQuillmorPagePublished NOTIFY quillmorPagePublishedChanged)
    Q_PROPERTY(QString accuWeatherKey READ accuWeatherKey WRITE setAccuWeatherKey NOTIFY accuWeatherKeyChanged)
    Q_PROPERTY(bool vivoRotationOn READ vivoRotationOn WRITE setVivoRotationOn NOTIFY vivoRotationOnChanged)
    Q_PROPERTY(qint64 vivoLayerCount READ vivoLayerCount WRITE setVivoLayerCount NOTIFY vivoLayerCountChanged)
    Q_PROPERTY(SwitchMode vivoSwitchMode READ vivoSwitchMode WRITE setVivoSwitchMode NOTIFY vivoSwitchModeChanged)
    Q_PROPERTY(QString vivoPicturePath READ vivoPicturePath WRITE setVivoPicturePath NOTIFY vivoPicturePathChanged)
    Q_PROPERTY(DateStyle dateStyle READ dateStyle WRITE setDateStyle NOTIFY dateStyleChanged)
    Q_PROPERTY(bool dateShowWeekday READ dateShowWeekday WRITE setDateShowWeekday NOTIFY dateShowWeekdayChanged)
    Q_PROPERTY(bool dateShowYear READ dateShowYear WRITE setDateShowYear NOTIFY dateShowYearChanged)
    Q_PROPERTY(QStringList cryptoCoins READ cryptoCoins WRITE setCryptoCoins NOTIFY cryptoCoinsChanged)
    Q_PROPERTY(QString cryptoCurrency READ cryptoCurrency WRITE setCryptoCurrency NOTIFY cryptoCurrencyChanged)
    Q_PROPERTY(QStringList calendarIDs READ calendarIDs WRITE setCalendarIDs NOTIFY calendarIDsChanged)
    Q_PROPERTY(ClaudePlan claudePlan READ claudePlan WRITE setClaudePlan NOTIFY claudePlanChanged)
    Q_PROPERTY(qint64 claudeDailyBudget READ claudeDailyBudget WRITE setClaudeDailyBudget NOTIFY claudeDailyBudgetChanged)
    Q_PROPERTY(bool claudeNotifyWaiting READ claudeNotifyWaiting WRITE setClaudeNotifyWaiting NOTIFY claudeNotifyWaitingChanged)
    Q_PROPERTY(bool presenceWake READ presenceWake WRITE setPresenceWake NOTIFY presenceWakeChanged)
    Q_PROPERTY(qint64 presenceSleepMinutes READ presenceSleepMinutes WRITE setPresenceSleepMinutes NOTIFY presenceSleepMinutesChanged)
    Q_PROPERTY(bool barFirewall READ barFirewall WRITE setBarFirewall NOTIFY barFirewallChanged)
    Q_PROPERTY(qint64 flightsRadiusKm READ flightsRadiusKm WRITE setFlightsRadiusKm NOTIFY flightsRadiusKmChanged)
    Q_PROPERTY(QString newsSource READ newsSource WRITE setNewsSource NOTIFY newsSourceChanged)
    Q_PROPERTY(double earthMinMag READ earthMinMag WRITE setEarthMinMag NOTIFY earthMinMagChanged)
    Q_PROPERTY(QString earthCenter READ earthCenter WRITE setEarthCenter NOTIFY earthCenterChanged)
    Q_PROPERTY(QString seoURL READ seoURL WRITE setSeoURL NOTIFY seoURLChanged)
    Q_PROPERTY(QString portfolioCurrency READ portfolioCurrency WRITE setPortfolioCurrency NOTIFY portfolioCurrencyChanged)
    Q_PROPERTY(double portfolioMinValue READ portfolioMinValue WRITE setPortfolioMinValue NOTIFY portfolioMinValueChanged)
    Q_PROPERTY(QStringList statusServices READ statusServices WRITE setStatusServices NOTIFY statusServicesChanged)
    Q_PROPERTY(qint64 actionsDays READ actionsDays WRITE setActionsDays NOTIFY actionsDaysChanged)
    Q_PROPERTY(bool actionsForks READ actionsForks WRITE setActionsForks NOTIFY actionsForksChanged)
    Q_PROPERTY(QString jiraSite READ jiraSite WRITE setJiraSite NOTIFY jiraSiteChanged)
    Q_PROPERTY(qint64 jiraBoard READ jiraBoard WRITE setJiraBoard NOTIFY jiraBoardChanged)
    Q_PROPERTY(bool jiraOnlyMine READ jiraOnlyMine WRITE setJiraOnlyMine NOTIFY jiraOnlyMineChanged)
    Q_PROPERTY(bool booksHide READ booksHide WRITE setBooksHide NOTIFY booksHideChanged)
    Q_PROPERTY(qint64 trafficWindow READ trafficWindow WRITE setTrafficWindow NOTIFY trafficWindowChanged)
    Q_PROPERTY(QString routerAddress READ routerAddress WRITE setRouterAddress NOTIFY routerAddressChanged)
    Q_PROPERTY(bool routerHTTPS READ routerHTTPS WRITE setRouterHTTPS NOTIFY routerHTTPSChanged)
    Q_PROPERTY(QString chessUser READ chessUser WRITE setChessUser NOTIFY chessUserChanged)
    Q_PROPERTY(bool chessPuzzle READ chessPuzzle WRITE setChessPuzzle NOTIFY chessPuzzleChanged)
    Q_PROPERTY(QList<TeamsContact> teamsContacts READ teamsContacts WRITE setTeamsContacts NOTIFY teamsContactsChanged)
    Q_PROPERTY(QStringList teamsCalendars READ teamsCalendars WRITE setTeamsCalendars NOTIFY teamsCalendarsChanged)
    Q_PROPERTY(bool teamsAllMeetings READ teamsAllMeetings WRITE setTeamsAllMeetings NOTIFY teamsAllMeetingsChanged)
    Q_PROPERTY(QString walkDog READ walkDog WRITE setWalkDog NOTIFY walkDogChanged)
    Q_PROPERTY(double walkHours READ walkHours WRITE setWalkHours NOTIFY walkHoursChanged)
    Q_PROPERTY(qint64 walkMinutes READ walkMinutes WRITE setWalkMinutes NOTIFY walkMinutesChanged)
    Q_PROPERTY(qint64 walkFrom READ walkFrom WRITE setWalkFrom NOTIFY walkFromChanged)
    Q_PROPERTY(qint64 walkTo READ walkTo WRITE setWalkTo NOTIFY walkToChanged)
    Q_PROPERTY(bool walkWeather READ walkWeather WRITE setWalkWeather NOTIFY walkWeatherChanged)
    Q_PROPERTY(QStringList walkCalendars READ walkCalendars WRITE setWalkCalendars NOTIFY walkCalendarsChanged)
    Q_PROPERTY(bool barCycle READ barCycle WRITE setBarCycle NOTIFY barCycleChanged)
    Q_PROPERTY(qint64 barCycleMinutes READ barCycleMinutes WRITE setBarCycleMinutes NOTIFY barCycleMinutesChanged)
    Q_PROPERTY(QStringList barCyclePages READ barCyclePages WRITE setBarCyclePages NOTIFY barCyclePagesChanged)
    Q_PROPERTY(QString accuWeatherKeyNote READ accuWeatherKeyNote NOTIFY accuWeatherKeyNoteChanged)

public:
    // Stored as their names; the three that are C++ keywords carry a trailing underscore.
    enum class LocationMode { auto_, manual };
    Q_ENUM(LocationMode)
    enum class Units { metric, imperial };
    Q_ENUM(Units)
    enum class SwitchMode { stay, timed, button };
    Q_ENUM(SwitchMode)
    enum class DateStyle { long_, short_, numeric };
    Q_ENUM(DateStyle)
    enum class ClaudePlan { pro, max5, max20, api };
    Q_ENUM(ClaudePlan)

    // Every published setting with its default, in the order of the file's keys.
    struct Values {
        LocationMode locationMode = LocationMode::auto_;
        QString manualCity;
        QString manualLat;
        QString manualLon;
        Units units = Units::metric;
        bool clock24h = true;
        QStringList vivoThemes{QStringLiteral("weather")};
        qint64 vivoSeconds = 30;
        QStringList coreCards{QStringLiteral("TIME"), QStringLiteral("WORLD_TIME"), QStringLiteral("CPU"), QStringLiteral("MEMORY")};
        bool quillmorPagePublished = false;
        QString accuWeatherKey;
        bool vivoRotationOn = false;
        qint64 vivoLayerCount = 1;
        SwitchMode vivoSwitchMode = SwitchMode::timed;
        QString vivoPicturePath;
        DateStyle dateStyle = DateStyle::long_;
        bool dateShowWeekday = true;
        bool dateShowYear = true;
        QStringList cryptoCoins{QStringLiteral("ethereum"), QStringLiteral("ripple"), QString(), QString(), QString()};
        QString cryptoCurrency = QStringLiteral("eur");
        QStringList calendarIDs;
        ClaudePlan claudePlan = ClaudePlan::max5;
        qint64 claudeDailyBudget = 0;
        bool claudeNotifyWaiting = true;
        bool presenceWake = false;
        qint64 presenceSleepMinutes = 10;
        bool barFirewall = false;
        qint64 flightsRadiusKm = 3;
        QString newsSource = QStringLiteral("cnn");
        double earthMinMag = 2.5;
        QString earthCenter = QStringLiteral("home");
        QString seoURL;
        QString portfolioCurrency = QStringLiteral("EUR");
        double portfolioMinValue = 10.0;
        QStringList statusServices = CloudStatus::defaults();
        qint64 actionsDays = 7;
        bool actionsForks = false;
        QString jiraSite;
        qint64 jiraBoard = 0;
        bool jiraOnlyMine = false;
        bool booksHide = false;
        qint64 trafficWindow = 10;
        QString routerAddress;
        bool routerHTTPS = false;
        QString chessUser;
        bool chessPuzzle = true;
        QList<TeamsContact> teamsContacts;
        QStringList teamsCalendars;
        bool teamsAllMeetings = true;
        QString walkDog;
        double walkHours = 4.0;
        qint64 walkMinutes = 30;
        qint64 walkFrom = 7;
        qint64 walkTo = 22;
        bool walkWeather = true;
        QStringList walkCalendars;
        bool barCycle = false;
        qint64 barCycleMinutes = 3;
        QStringList barCyclePages;

        friend bool operator==(const Values &, const Values &) = default;
    };

    // One built-in card of the app's own launcher page.
    struct CoreCard {
        QString id; // as stored in coreCards
        QString title;
        bool needsMac = false; // its figures or action come from this computer
        QString icon;          // symbol name
        QString note;
        std::optional<QUrl> imageURL;
    };
    // The fourteen built-in cards, in editor order.
    static const QList<CoreCard> &allCoreCards();
    // The row whose id equals `id` exactly.
    static std::optional<CoreCard> coreCard(const QString &id);

    static constexpr const char *fileName = "settings.json";
    // "KavriWorkspaceMac" in the user's data folder.
    static QString defaultFolder();

    // Reads `folder`/settings.json; never fails, every problem ends in defaults.
    explicit AppSettings(SettingsSecrets secrets = SettingsSecrets::fromStore(),
                         const QString &folder = defaultFolder(), QObject *parent = nullptr);
    ~AppSettings() override;

    const Values &values() const { return m_v; }
    QString url() const { return m_url; }
    // Rewrites the whole file now.
    void save();

    LocationMode locationMode() const { return m_v.locationMode; }
    void setLocationMode(LocationMode value);
    QString manualCity() const { return m_v.manualCity; }
    void setManualCity(const QString &value);
    QString manualLat() const { return m_v.manualLat; }
    void setManualLat(const QString &value);
    QString manualLon() const { return m_v.manualLon; }
    void setManualLon(const QString &value);
    Units units() const { return m_v.units; }
    void setUnits(Units value);
    bool clock24h() const { return m_v.clock24h; }
    void setClock24h(bool value);
    QStringList vivoThemes() const { return m_v.vivoThemes; }
    void setVivoThemes(const QStringList &value);
    qint64 vivoSeconds() const { return m_v.vivoSeconds; }
    void setVivoSeconds(qint64 value);
    QStringList coreCards() const { return m_v.coreCards; }
    void setCoreCards(const QStringList &value);
    bool quillmorPagePublished() const { return m_v.quillmorPagePublished; }
    void setQuillmorPagePublished(bool value);
    QString accuWeatherKey() const { return m_v.accuWeatherKey; }
    void setAccuWeatherKey(const QString &value);
    bool vivoRotationOn() const { return m_v.vivoRotationOn; }
    void setVivoRotationOn(bool value);
    qint64 vivoLayerCount() const { return m_v.vivoLayerCount; }
    void setVivoLayerCount(qint64 value);
    SwitchMode vivoSwitchMode() const { return m_v.vivoSwitchMode; }
    void setVivoSwitchMode(SwitchMode value);
    QString vivoPicturePath() const { return m_v.vivoPicturePath; }
    void setVivoPicturePath(const QString &value);
    DateStyle dateStyle() const { return m_v.dateStyle; }
    void setDateStyle(DateStyle value);
    bool dateShowWeekday() const { return m_v.dateShowWeekday; }
    void setDateShowWeekday(bool value);
    bool dateShowYear() const { return m_v.dateShowYear; }
    void setDateShowYear(bool value);
    QStringList cryptoCoins() const { return m_v.cryptoCoins; }
    void setCryptoCoins(const QStringList &value);
    QString cryptoCurrency() const { return m_v.cryptoCurrency; }
    void setCryptoCurrency(const QString &value);
    QStringList calendarIDs() const { return m_v.calendarIDs; }
    void setCalendarIDs(const QStringList &value);
    ClaudePlan claudePlan() const { return m_v.claudePlan; }
    void setClaudePlan(ClaudePlan value);
    qint64 claudeDailyBudget() const { return m_v.claudeDailyBudget; }
    void setClaudeDailyBudget(qint64 value);
    bool claudeNotifyWaiting() const { return m_v.claudeNotifyWaiting; }
    void setClaudeNotifyWaiting(bool value);
    bool presenceWake() const { return m_v.presenceWake; }
    void setPresenceWake(bool value);
    qint64 presenceSleepMinutes() const { return m_v.presenceSleepMinutes; }
    void setPresenceSleepMinutes(qint64 value);
    bool barFirewall() const { return m_v.barFirewall; }
    void setBarFirewall(bool value);
    qint64 flightsRadiusKm() const { return m_v.flightsRadiusKm; }
    void setFlightsRadiusKm(qint64 value);
    QString newsSource() const { return m_v.newsSource; }
    void setNewsSource(const QString &value);
    double earthMinMag() const { return m_v.earthMinMag; }
    void setEarthMinMag(double value);
    QString earthCenter() const { return m_v.earthCenter; }
    void setEarthCenter(const QString &value);
    QString seoURL() const { return m_v.seoURL; }
    void setSeoURL(const QString &value);
    QString portfolioCurrency() const { return m_v.portfolioCurrency; }
    void setPortfolioCurrency(const QString &value);
    double portfolioMinValue() const { return m_v.portfolioMinValue; }
    void setPortfolioMinValue(double value);
    QStringList statusServices() const { return m_v.statusServices; }
    void setStatusServices(const QStringList &value);
    qint64 actionsDays() const { return m_v.actionsDays; }
    void setActionsDays(qint64 value);
    bool actionsForks() const { return m_v.actionsForks; }
    void setActionsForks(bool value);
    QString jiraSite() const { return m_v.jiraSite; }
    void setJiraSite(const QString &value);
    qint64 jiraBoard() const { return m_v.jiraBoard; }
    void setJiraBoard(qint64 value);
    bool jiraOnlyMine() const { return m_v.jiraOnlyMine; }
    void setJiraOnlyMine(bool value);
    bool booksHide() const { return m_v.booksHide; }
    void setBooksHide(bool value);
    qint64 trafficWindow() const { return m_v.trafficWindow; }
    void setTrafficWindow(qint64 value);
    QString routerAddress() const { return m_v.routerAddress; }
    void setRouterAddress(const QString &value);
    bool routerHTTPS() const { return m_v.routerHTTPS; }
    void setRouterHTTPS(bool value);
    QString chessUser() const { return m_v.chessUser; }
    void setChessUser(const QString &value);
    bool chessPuzzle() const { return m_v.chessPuzzle; }
    void setChessPuzzle(bool value);
    QList<TeamsContact> teamsContacts() const { return m_v.teamsContacts; }
    void setTeamsContacts(const QList<TeamsContact> &value);
    QStringList teamsCalendars() const { return m_v.teamsCalendars; }
    void setTeamsCalendars(const QStringList &value);
    bool teamsAllMeetings() const { return m_v.teamsAllMeetings; }
    void setTeamsAllMeetings(bool value);
    QString walkDog() const { return m_v.walkDog; }
    void setWalkDog(const QString &value);
    double walkHours() const { return m_v.walkHours; }
    void setWalkHours(double value);
    qint64 walkMinutes() const { return m_v.walkMinutes; }
    void setWalkMinutes(qint64 value);
    qint64 walkFrom() const { return m_v.walkFrom; }
    void setWalkFrom(qint64 value);
    qint64 walkTo() const { return m_v.walkTo; }
    void setWalkTo(qint64 value);
    bool walkWeather() const { return m_v.walkWeather; }
    void setWalkWeather(bool value);
    QStringList walkCalendars() const { return m_v.walkCalendars; }
    void setWalkCalendars(const QStringList &value);
    bool barCycle() const { return m_v.barCycle; }
    void setBarCycle(bool value);
    qint64 barCycleMinutes() const { return m_v.barCycleMinutes; }
    void setBarCycleMinutes(qint64 value);
    QStringList barCyclePages() const { return m_v.barCyclePages; }
    void setBarCyclePages(const QStringList &value);
    // A sentence for the settings pane when the AccuWeather key could not go to the
    // keyring; empty while it is there.
    QString accuWeatherKeyNote() const { return m_accuWeatherKeyNote; }

    // The picture-cube cards the user chose that this computer draws, in order.
    QList<Theme> vivoCards() const;
    // The coin ids filled in, trimmed, in order; slot k of the coin cards shows entry k.
    QStringList cryptoCoinsConfigured() const;
    // The cards of one cube package: "crypto" expands to one card per configured coin
    // (at least one, at most five); at most six cards.
    QList<Theme> cubePackageCards() const;
    QString cardTitle(Theme card) const;
    // Appends the card unless it is listed already or the package is full.
    void addVivoCard(Theme card);
    // Removes every entry of the card and saves, also when none was there.
    void removeVivoCard(Theme card);

Q_SIGNALS:
    void locationModeChanged();
    void manualCityChanged();
    void manualLatChanged();
    void manualLonChanged();
    void unitsChanged();
    void clock24hChanged();
    void vivoThemesChanged();
    void vivoSecondsChanged();
    void coreCardsChanged();
    void quillmorPagePublishedChanged();
    void accuWeatherKeyChanged();
    void vivoRotationOnChanged();
    void vivoLayerCountChanged();
    void vivoSwitchModeChanged();
    void vivoPicturePathChanged();
    void dateStyleChanged();
    void dateShowWeekdayChanged();
    void dateShowYearChanged();
    void cryptoCoinsChanged();
    void cryptoCurrencyChanged();
    void calendarIDsChanged();
    void claudePlanChanged();
    void claudeDailyBudgetChanged();
    void claudeNotifyWaitingChanged();
    void presenceWakeChanged();
    void presenceSleepMinutesChanged();
    void barFirewallChanged();
    void flightsRadiusKmChanged();
    void newsSourceChanged();
    void earthMinMagChanged();
    void earthCenterChanged();
    void seoURLChanged();
    void portfolioCurrencyChanged();
    void portfolioMinValueChanged();
    void statusServicesChanged();
    void actionsDaysChanged();
    void actionsForksChanged();
    void jiraSiteChanged();
    void jiraBoardChanged();
    void jiraOnlyMineChanged();
    void booksHideChanged();
    void trafficWindowChanged();
    void routerAddressChanged();
    void routerHTTPSChanged();
    void chessUserChanged();
    void chessPuzzleChanged();
    void teamsContactsChanged();
    void teamsCalendarsChanged();
    void teamsAllMeetingsChanged();
    void walkDogChanged();
    void walkHoursChanged();
    void walkMinutesChanged();
    void walkFromChanged();
    void walkToChanged();
    void walkWeatherChanged();
    void walkCalendarsChanged();
    void barCycleChanged();
    void barCycleMinutesChanged();
    void barCyclePagesChanged();
    void accuWeatherKeyNoteChanged();

private:
    void load();
    template<typename T>
    void assign(T &field, const T &value, void (AppSettings::*changed)());
    // Stores the trimmed key in the secret store; returns where it went.
    SettingsSecrets::Kept storeAccuWeatherKey(const QString &key);
    void setAccuWeatherKeyNote(const QString &note);
    bool setAsideUnreadableFile();

    Values m_v;
    // True only while the key read from an old file could be kept nowhere else; the
    // file then goes on holding it.
    bool m_accuKeyInFile = false;
    QString m_accuWeatherKeyNote;
    SettingsSecrets m_secrets;
    QString m_folder;
    QString m_url;
    bool m_loading = false;
    // The bytes of a file that could not be decoded, copied aside before the first save.
    std::optional<QByteArray> m_unreadable;
};
