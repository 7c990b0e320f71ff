#include "core/AppSettings.h"
#include "core/AppLogging.h"

#include "core/AppSettingsDocument.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
const QString kNoteInFiles = QStringLiteral(
    "The keyring did not take the AccuWeather key, so Quillmor keeps it in a private file in its folder.");
const QString kNoteNowhere = QStringLiteral(
    "The AccuWeather key could not be saved: neither the keyring nor Quillmor's secret files took it. "
    "It is used until Quillmor quits.");

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

QString AppSettings::defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/KavriWorkspaceMac");
}

AppSettings::AppSettings(SettingsSecrets secrets, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_secrets(std::move(secrets))
    , m_folder(folder)
    , m_url(folder + QLatin1Char('/') + QLatin1String(fileName))
{
    load();
}

AppSettings::~AppSettings() = default;

void AppSettings::load()
{
    QDir().mkpath(m_folder); // a failure shows at the first save
    const std::optional<QString> storedKey = m_secrets.loadAccuWeatherKey();

    m_loading = true;
    bool decoded = false;
    if (const std::optional<QByteArray> bytes = readFile(m_url)) {
        auto result = AppSettingsDocument::decode(*bytes);
        if (auto *error = std::get_if<QString>(&result)) {
            qCWarning(lcSettings).noquote() << QStringLiteral("Quillmor: settings.json could not be read, using defaults: ") + *error;
            m_unreadable = *bytes;
        } else {
            const AppSettingsDocument::Decoded &d = std::get<AppSettingsDocument::Decoded>(result);
            m_v = d.values;
            decoded = true;
            // A key left in the file by an older version moves to the secret store and
            // out of the file; only when nothing else can keep it does the file go on
            // holding it.
            if (!d.accuWeatherKey.isEmpty() && !storedKey) {
                m_v.accuWeatherKey = d.accuWeatherKey;
                m_accuKeyInFile = storeAccuWeatherKey(d.accuWeatherKey) == SettingsSecrets::Kept::nowhere;
            }
        }
    }
    if (storedKey)
        setAccuWeatherKey(*storedKey);
    m_loading = false;

    // The file is written once, in normal form: clamped, legacy keys gone, no stray key.
    if (decoded)
        save();
}

void AppSettings::save()
{
    if (m_loading)
        return;
    const std::optional<QString> key = m_accuKeyInFile ? std::optional<QString>(m_v.accuWeatherKey) : std::nullopt;
    const QByteArray bytes = AppSettingsDocument::encode(m_v, key);
    if (!setAsideUnreadableFile() || bytes.isEmpty() || !Store::writePrivate(bytes, m_url))
        qCWarning(lcSettings) << "Quillmor: settings.json could not be saved";
}

// A file this version could not read may still matter to the user: keep a private copy
// before the first save replaces it.
bool AppSettings::setAsideUnreadableFile()
{
    if (!m_unreadable)
        return true;
    const QString copy = m_folder + QStringLiteral("/settings.unreadable-")
        + Timing::now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".json");
    if (!Store::writePrivate(*m_unreadable, copy)) {
        qCWarning(lcSettings) << "Quillmor: the unreadable settings.json could not be copied aside; it is left as it is";
        return false;
    }
    qCWarning(lcSettings).noquote() << QStringLiteral("Quillmor: the unreadable settings.json was copied to ") + copy;
    m_unreadable.reset();
    return true;
}

template<typename T>
void AppSettings::assign(T &field, const T &value, void (AppSettings::*changed)())
{
    field = value;
    Q_EMIT(this->*changed)();
    save();
}

void AppSettings::setAccuWeatherKey(const QString &value)
{
    if (value == m_v.accuWeatherKey)
        return;
    m_v.accuWeatherKey = value;
    Q_EMIT accuWeatherKeyChanged();
    storeAccuWeatherKey(value);
    // A key the file held for want of a better place leaves it with the first change.
    if (m_accuKeyInFile) {
        m_accuKeyInFile = false;
        save();
    }
}

SettingsSecrets::Kept AppSettings::storeAccuWeatherKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    const auto kept = m_secrets.saveAccuWeatherKey(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    switch (kept) {
    case SettingsSecrets::Kept::inStore:
        setAccuWeatherKeyNote({});
        break;
    case SettingsSecrets::Kept::inFiles:
        qCWarning(lcSettings) << "Quillmor: the keyring refused the AccuWeather key; it is kept in the secret files";
        setAccuWeatherKeyNote(kNoteInFiles);
        break;
    case SettingsSecrets::Kept::nowhere:
        qCWarning(lcSettings) << "Quillmor: the AccuWeather key could not be stored";
        setAccuWeatherKeyNote(kNoteNowhere);
        break;
    }
    return kept;
}

void AppSettings::setAccuWeatherKeyNote(const QString &note)
{
    if (note == m_accuWeatherKeyNote)
        return;
    m_accuWeatherKeyNote = note;
    Q_EMIT accuWeatherKeyNoteChanged();
}

void AppSettings::setLocationMode(LocationMode value) { assign(m_v.locationMode, value, &AppSettings::locationModeChanged); }
void AppSettings::setManualCity(const QString &value) { assign(m_v.manualCity, value, &AppSettings::manualCityChanged); }
void AppSettings::setManualLat(const QString &value) { assign(m_v.manualLat, value, &AppSettings::manualLatChanged); }
void AppSettings::setManualLon(const QString &value) { assign(m_v.manualLon, value, &AppSettings::manualLonChanged); }
void AppSettings::setUnits(Units value) { assign(m_v.units, value, &AppSettings::unitsChanged); }
void AppSettings::setClock24h(bool value) { assign(m_v.clock24h, value, &AppSettings::clock24hChanged); }
void AppSettings::setVivoThemes(const QStringList &value) { assign(m_v.vivoThemes, value, &AppSettings::vivoThemesChanged); }
void AppSettings::setVivoSeconds(qint64 value) { assign(m_v.vivoSeconds, value, &AppSettings::vivoSecondsChanged); }
void AppSettings::setCoreCards(const QStringList &value) { assign(m_v.coreCards, value, &AppSettings::coreCardsChanged); }
void AppSettings::setQuillmorPagePublished(bool value) { assign(m_v.quillmorPagePublished, value, &AppSettings::quillmorPagePublishedChanged); }
void AppSettings::setVivoRotationOn(bool value) { assign(m_v.vivoRotationOn, value, &AppSettings::vivoRotationOnChanged); }
void AppSettings::setVivoLayerCount(qint64 value) { assign(m_v.vivoLayerCount, value, &AppSettings::vivoLayerCountChanged); }
void AppSettings::setVivoSwitchMode(SwitchMode value) { assign(m_v.vivoSwitchMode, value, &AppSettings::vivoSwitchModeChanged); }
void AppSettings::setVivoPicturePath(const QString &value) { assign(m_v.vivoPicturePath, value, &AppSettings::vivoPicturePathChanged); }
void AppSettings::setDateStyle(DateStyle value) { assign(m_v.dateStyle, value, &AppSettings::dateStyleChanged); }
void AppSettings::setDateShowWeekday(bool value) { assign(m_v.dateShowWeekday, value, &AppSettings::dateShowWeekdayChanged); }
void AppSettings::setDateShowYear(bool value) { assign(m_v.dateShowYear, value, &AppSettings::dateShowYearChanged); }
void AppSettings::setCryptoCoins(const QStringList &value) { assign(m_v.cryptoCoins, value, &AppSettings::cryptoCoinsChanged); }
void AppSettings::setCryptoCurrency(const QString &value) { assign(m_v.cryptoCurrency, value, &AppSettings::cryptoCurrencyChanged); }
void AppSettings::setCalendarIDs(const QStringList &value) { assign(m_v.calendarIDs, value, &AppSettings::calendarIDsChanged); }
void AppSettings::setClaudePlan(ClaudePlan value) { assign(m_v.claudePlan, value, &AppSettings::claudePlanChanged); }
void AppSettings::setClaudeDailyBudget(qint64 value) { assign(m_v.claudeDailyBudget, value, &AppSettings::claudeDailyBudgetChanged); }
void AppSettings::setClaudeNotifyWaiting(bool value) { assign(m_v.claudeNotifyWaiting, value, &AppSettings::claudeNotifyWaitingChanged); }
void AppSettings::setPresenceWake(bool value) { assign(m_v.presenceWake, value, &AppSettings::presenceWakeChanged); }
void AppSettings::setPresenceSleepMinutes(qint64 value) { assign(m_v.presenceSleepMinutes, value, &AppSettings::presenceSleepMinutesChanged); }
void AppSettings::setBarFirewall(bool value) { assign(m_v.barFirewall, value, &AppSettings::barFirewallChanged); }
void AppSettings::setFlightsRadiusKm(qint64 value) { assign(m_v.flightsRadiusKm, value, &AppSettings::flightsRadiusKmChanged); }
void AppSettings::setNewsSource(const QString &value) { assign(m_v.newsSource, value, &AppSettings::newsSourceChanged); }
void AppSettings::setEarthMinMag(double value) { assign(m_v.earthMinMag, value, &AppSettings::earthMinMagChanged); }
void AppSettings::setEarthCenter(const QString &value) { assign(m_v.earthCenter, value, &AppSettings::earthCenterChanged); }
void AppSettings::setSeoURL(const QString &value) { assign(m_v.seoURL, value, &AppSettings::seoURLChanged); }
void AppSettings::setPortfolioCurrency(const QString &value) { assign(m_v.portfolioCurrency, value, &AppSettings::portfolioCurrencyChanged); }
void AppSettings::setPortfolioMinValue(double value) { assign(m_v.portfolioMinValue, value, &AppSettings::portfolioMinValueChanged); }
void AppSettings::setStatusServices(const QStringList &value) { assign(m_v.statusServices, value, &AppSettings::statusServicesChanged); }
void AppSettings::setActionsDays(qint64 value) { assign(m_v.actionsDays, value, &AppSettings::actionsDaysChanged); }
void AppSettings::setActionsForks(bool value) { assign(m_v.actionsForks, value, &AppSettings::actionsForksChanged); }
void AppSettings::setJiraSite(const QString &value) { assign(m_v.jiraSite, value, &AppSettings::jiraSiteChanged); }
void AppSettings::setJiraBoard(qint64 value) { assign(m_v.jiraBoard, value, &AppSettings::jiraBoardChanged); }
void AppSettings::setJiraOnlyMine(bool value) { assign(m_v.jiraOnlyMine, value, &AppSettings::jiraOnlyMineChanged); }
void AppSettings::setBooksHide(bool value) { assign(m_v.booksHide, value, &AppSettings::booksHideChanged); }
void AppSettings::setTrafficWindow(qint64 value) { assign(m_v.trafficWindow, value, &AppSettings::trafficWindowChanged); }
void AppSettings::setRouterAddress(const QString &value) { assign(m_v.routerAddress, value, &AppSettings::routerAddressChanged); }
void AppSettings::setRouterHTTPS(bool value) { assign(m_v.routerHTTPS, value, &AppSettings::routerHTTPSChanged); }
void AppSettings::setChessUser(const QString &value) { assign(m_v.chessUser, value, &AppSettings::chessUserChanged); }
void AppSettings::setChessPuzzle(bool value) { assign(m_v.chessPuzzle, value, &AppSettings::chessPuzzleChanged); }
void AppSettings::setTeamsContacts(const QList<TeamsContact> &value) { assign(m_v.teamsContacts, value, &AppSettings::teamsContactsChanged); }
void AppSettings::setTeamsCalendars(const QStringList &value) { assign(m_v.teamsCalendars, value, &AppSettings::teamsCalendarsChanged); }
void AppSettings::setTeamsAllMeetings(bool value) { assign(m_v.teamsAllMeetings, value, &AppSettings::teamsAllMeetingsChanged); }
void AppSettings::setWalkDog(const QString &value) { assign(m_v.walkDog, value, &AppSettings::walkDogChanged); }
void AppSettings::setWalkHours(double value) { assign(m_v.walkHours, value, &AppSettings::walkHoursChanged); }
void AppSettings::setWalkMinutes(qint64 value) { assign(m_v.walkMinutes, value, &AppSettings::walkMinutesChanged); }
void AppSettings::setWalkFrom(qint64 value) { assign(m_v.walkFrom, value, &AppSettings::walkFromChanged); }
void AppSettings::setWalkTo(qint64 value) { assign(m_v.walkTo, value, &AppSettings::walkToChanged); }
void AppSettings::setWalkWeather(bool value) { assign(m_v.walkWeather, value, &AppSettings::walkWeatherChanged); }
void AppSettings::setWalkCalendars(const QStringList &value) { assign(m_v.walkCalendars, value, &AppSettings::walkCalendarsChanged); }
void AppSettings::setBarCycle(bool value) { assign(m_v.barCycle, value, &AppSettings::barCycleChanged); }
void AppSettings::setBarCycleMinutes(qint64 value) { assign(m_v.barCycleMinutes, value, &AppSettings::barCycleMinutesChanged); }
void AppSettings::setBarCyclePages(const QStringList &value) { assign(m_v.barCyclePages, value, &AppSettings::barCyclePagesChanged); }
