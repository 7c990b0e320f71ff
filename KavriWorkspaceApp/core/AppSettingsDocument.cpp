#include "core/AppSettingsDocument.h"

#include "core/CaseTable.h"
#include "maintenance/BarCycle.h"
#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <utility>

using Values = AppSettings::Values;

namespace {

constexpr CaseTable<AppSettings::LocationMode, 2> kLocationModes{{
    {AppSettings::LocationMode::auto_, "auto"}, {AppSettings::LocationMode::manual, "manual"}}};
constexpr CaseTable<AppSettings::Units, 2> kUnits{{
    {AppSettings::Units::metric, "metric"}, {AppSettings::Units::imperial, "imperial"}}};
constexpr CaseTable<AppSettings::SwitchMode, 3> kSwitchModes{{
    {AppSettings::SwitchMode::stay, "stay"}, {AppSettings::SwitchMode::timed, "timed"},
    {AppSettings::SwitchMode::button, "button"}}};
constexpr CaseTable<AppSettings::DateStyle, 3> kDateStyles{{
    {AppSettings::DateStyle::long_, "long"}, {AppSettings::DateStyle::short_, "short"},
    {AppSettings::DateStyle::numeric, "numeric"}}};
constexpr CaseTable<AppSettings::ClaudePlan, 4> kClaudePlans{{
    {AppSettings::ClaudePlan::pro, "pro"}, {AppSettings::ClaudePlan::max5, "max5"},
    {AppSettings::ClaudePlan::max20, "max20"}, {AppSettings::ClaudePlan::api, "api"}}};

static_assert(CaseTables::listsEveryCase(kLocationModes, AppSettings::LocationMode::manual));
static_assert(CaseTables::listsEveryCase(kUnits, AppSettings::Units::imperial));
static_assert(CaseTables::listsEveryCase(kSwitchModes, AppSettings::SwitchMode::button));
static_assert(CaseTables::listsEveryCase(kDateStyles, AppSettings::DateStyle::numeric));
static_assert(CaseTables::listsEveryCase(kClaudePlans, AppSettings::ClaudePlan::api));

const auto &cases(AppSettings::LocationMode) { return kLocationModes; }
const auto &cases(AppSettings::Units) { return kUnits; }
const auto &cases(AppSettings::SwitchMode) { return kSwitchModes; }
const auto &cases(AppSettings::DateStyle) { return kDateStyles; }
const auto &cases(AppSettings::ClaudePlan) { return kClaudePlans; }

// A stored value shown in an error sentence: short, so a huge value cannot flood the log.
QString quoted(const QString &text)
{
    constexpr qsizetype shown = 40;
    return QLatin1Char('"') + (text.size() > shown ? text.left(shown) + QStringLiteral("\u2026") : text) + QLatin1Char('"');
}

// One JSON value into one field type; false with the sentence's tail when it does not fit.
bool convert(const QJsonValue &v, QString *out, QString *why)
{
    *why = QStringLiteral("is not a text");
    return v.isString() ? (*out = v.toString(), true) : false;
}
bool convert(const QJsonValue &v, bool *out, QString *why)
{
    *why = QStringLiteral("is not true or false");
    return v.isBool() ? (*out = v.toBool(), true) : false;
}
bool convert(const QJsonValue &v, qint64 *out, QString *why)
{
    *why = QStringLiteral("is not an integer");
    const auto n = Json::toInt64(v);
    return n ? (*out = *n, true) : false;
}
bool convert(const QJsonValue &v, double *out, QString *why)
{
    *why = QStringLiteral("is not a number");
    return v.isDouble() ? (*out = v.toDouble(), true) : false;
}
bool convert(const QJsonValue &v, QStringList *out, QString *why)
{
    *why = QStringLiteral("is not a list of texts");
    if (!v.isArray())
        return false;
    QStringList list;
    for (const QJsonValue item : v.toArray()) {
        if (!item.isString())
            return false;
        list.append(item.toString());
    }
    *out = list;
    return true;
}
bool convert(const QJsonValue &v, QList<TeamsContact> *out, QString *why)
{
    *why = QStringLiteral("is not a list of Teams contacts");
    if (!v.isArray())
        return false;
    QList<TeamsContact> list;
    for (const QJsonValue item : v.toArray()) {
        QString error;
        const auto contact = TeamsContact::fromJson(item, &error);
        if (!contact) {
            *why = QStringLiteral("holds a bad entry: ") + error;
            return false;
        }
        list.append(*contact);
    }
    *out = list;
    return true;
}
template<typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
bool convert(const QJsonValue &v, E *out, QString *why)
{
    *why = QStringLiteral("is not one of ") + CaseTables::names(cases(E{})).join(QStringLiteral(", "));
    if (!v.isString())
        return false;
    if (const auto e = CaseTables::fromName(cases(E{}), v.toString())) {
        *out = *e;
        return true;
    }
    *why = QStringLiteral("is ") + quoted(v.toString()) + QStringLiteral(", which ") + *why;
    return false;
}

// Reads keys of one document; after the first failure every further read is a no-op and
// the first sentence is kept.
class Reader
{
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    const QString &error() const { return m_error; }

    // A key that must be there with a valid value.
    template<typename T>
    void require(const char *key, T &field)
    {
        if (!m_error.isEmpty())
            return;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            m_error = QStringLiteral("the required key \"%1\" is %2").arg(QLatin1String(key), v.isNull() ? QStringLiteral("null") : QStringLiteral("missing"));
            return;
        }
        read(key, v, field);
    }

    // An optional key: missing and null both count as absent.
    template<typename T>
    std::optional<T> get(const char *key)
    {
        if (!m_error.isEmpty())
            return std::nullopt;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        T value{};
        return read(key, v, value) ? std::optional<T>(value) : std::nullopt;
    }

    // "As read; absent: the default" — the field already holds the default.
    template<typename T>
    void take(const char *key, T &field)
    {
        if (auto value = get<T>(key))
            field = std::move(*value);
    }

private:
    template<typename T>
    bool read(const char *key, const QJsonValue &v, T &field)
    {
        QString why;
        if (convert(v, &field, &why))
            return true;
        m_error = QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\" ") + why;
        return false;
    }

    QJsonObject m_object;
    QString m_error;
};

template<typename T, typename List>
T acceptedOr(const std::optional<T> &value, const List &accepted, T fallback)
{
    if (value && std::find(accepted.begin(), accepted.end(), *value) != accepted.end())
        return *value;
    return fallback;
}

constexpr qsizetype kMaxTeamsContacts = 8;

} // namespace

namespace AppSettingsDocument {

std::variant<Decoded, QString> decode(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("the file is not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("the file does not hold a JSON object");

    Reader r(document.object());
    Decoded d;
    Values &v = d.values;
    const Values defaults;

    r.require("locationMode", v.locationMode);
    r.require("manualCity", v.manualCity);
    r.require("manualLat", v.manualLat);
    r.require("manualLon", v.manualLon);
    r.require("units", v.units);
    r.require("clock24h", v.clock24h);
    const auto enabledThemes = r.get<QStringList>("enabledThemes");
    const auto rotateSeconds = r.get<qint64>("rotateSeconds");
    v.vivoThemes = r.get<QStringList>("vivoThemes").value_or(enabledThemes.value_or(defaults.vivoThemes));
    v.vivoSeconds = r.get<qint64>("vivoSeconds").value_or(rotateSeconds.value_or(defaults.vivoSeconds));
    r.get<QStringList>("coreThemes");
    r.get<qint64>("coreSeconds");
    r.take("coreCards", v.coreCards);
    r.take("quillmorPagePublished", v.quillmorPagePublished);
    r.take("accuWeatherKey", d.accuWeatherKey);
    r.take("vivoRotationOn", v.vivoRotationOn);
    r.take("vivoLayerCount", v.vivoLayerCount);
    r.take("vivoSwitchMode", v.vivoSwitchMode);
    r.take("vivoPicturePath", v.vivoPicturePath);
    r.get<QStringList>("worldClockZones");
    r.get<QString>("clockStyle");
    r.get<bool>("clockSeconds");
    r.take("dateStyle", v.dateStyle);
    r.take("dateShowWeekday", v.dateShowWeekday);
    r.take("dateShowYear", v.dateShowYear);
    r.take("cryptoCoins", v.cryptoCoins);
    r.take("cryptoCurrency", v.cryptoCurrency);
    r.take("calendarIDs", v.calendarIDs);
    r.take("claudePlan", v.claudePlan);
    r.take("claudeDailyBudget", v.claudeDailyBudget);
    r.take("claudeNotifyWaiting", v.claudeNotifyWaiting);
    r.take("presenceWake", v.presenceWake);
    r.take("presenceSleepMinutes", v.presenceSleepMinutes);
    r.take("barFirewall", v.barFirewall);
    r.take("flightsRadiusKm", v.flightsRadiusKm);
    r.take("newsSource", v.newsSource);
    v.earthMinMag = acceptedOr(r.get<double>("earthMinMag"), std::array{4.5}, defaults.earthMinMag);
    v.earthCenter = acceptedOr(r.get<QString>("earthCenter"), std::array{QStringLiteral("turn")}, defaults.earthCenter);
    r.take("seoURL", v.seoURL);
    v.portfolioCurrency = acceptedOr(r.get<QString>("portfolioCurrency"),
                                     std::array{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF")},
                                     defaults.portfolioCurrency);
    r.take("portfolioMinValue", v.portfolioMinValue);
    v.statusServices = CloudStatus::sanitize(r.get<QStringList>("statusServices"));
    v.actionsDays = acceptedOr(r.get<qint64>("actionsDays"), std::array<qint64, 4>{1, 3, 7, 14}, defaults.actionsDays);
    r.take("actionsForks", v.actionsForks);
    r.take("jiraSite", v.jiraSite);
    v.jiraBoard = std::max<qint64>(0, r.get<qint64>("jiraBoard").value_or(defaults.jiraBoard));
    r.take("jiraOnlyMine", v.jiraOnlyMine);
    r.take("booksHide", v.booksHide);
    v.trafficWindow = acceptedOr(r.get<qint64>("trafficWindow"), std::array<qint64, 3>{1, 10, 60}, defaults.trafficWindow);
    r.take("routerAddress", v.routerAddress);
    r.take("routerHTTPS", v.routerHTTPS);
    r.take("chessUser", v.chessUser);
    r.take("chessPuzzle", v.chessPuzzle);
    v.teamsContacts = r.get<QList<TeamsContact>>("teamsContacts").value_or(defaults.teamsContacts).mid(0, kMaxTeamsContacts);
    r.take("teamsCalendars", v.teamsCalendars);
    r.take("teamsAllMeetings", v.teamsAllMeetings);
    r.take("walkDog", v.walkDog);
    v.walkHours = std::clamp(r.get<double>("walkHours").value_or(defaults.walkHours), 1.0, 12.0);
    v.walkMinutes = std::clamp<qint64>(r.get<qint64>("walkMinutes").value_or(defaults.walkMinutes), 10, 120);
    const auto walkFrom = r.get<qint64>("walkFrom");
    v.walkFrom = walkFrom && *walkFrom >= 0 && *walkFrom <= 23 ? *walkFrom : defaults.walkFrom;
    const auto walkTo = r.get<qint64>("walkTo");
    v.walkTo = walkTo && *walkTo >= 0 && *walkTo <= 24 ? *walkTo : defaults.walkTo;
    r.take("walkWeather", v.walkWeather);
    r.take("walkCalendars", v.walkCalendars);
    r.take("barCycle", v.barCycle);
    const auto barCycleMinutes = r.get<qint64>("barCycleMinutes");
    v.barCycleMinutes = barCycleMinutes && std::find(BarCycle::intervals.begin(), BarCycle::intervals.end(), *barCycleMinutes) != BarCycle::intervals.end()
        ? *barCycleMinutes : defaults.barCycleMinutes;
    r.take("barCyclePages", v.barCyclePages);

    if (!r.error().isEmpty())
        return r.error();
    return d;
}

QByteArray encode(const AppSettings::Values &v, const std::optional<QString> &accuWeatherKey)
{
    auto list = [](const QStringList &items) { return QJsonArray::fromStringList(items); };
    QJsonArray contacts;
    for (const TeamsContact &contact : v.teamsContacts)
        contacts.append(contact.toJson());

    QJsonObject o{
        {QStringLiteral("locationMode"), caseName(v.locationMode)},
        {QStringLiteral("manualCity"), v.manualCity},
        {QStringLiteral("manualLat"), v.manualLat},
        {QStringLiteral("manualLon"), v.manualLon},
        {QStringLiteral("units"), caseName(v.units)},
        {QStringLiteral("clock24h"), v.clock24h},
        {QStringLiteral("vivoThemes"), list(v.vivoThemes)},
        {QStringLiteral("vivoSeconds"), v.vivoSeconds},
        {QStringLiteral("coreCards"), list(v.coreCards)},
        {QStringLiteral("quillmorPagePublished"), v.quillmorPagePublished},
        {QStringLiteral("vivoRotationOn"), v.vivoRotationOn},
        {QStringLiteral("vivoLayerCount"), v.vivoLayerCount},
        {QStringLiteral("vivoSwitchMode"), caseName(v.vivoSwitchMode)},
        {QStringLiteral("vivoPicturePath"), v.vivoPicturePath},
        {QStringLiteral("dateStyle"), caseName(v.dateStyle)},
        {QStringLiteral("dateShowWeekday"), v.dateShowWeekday},
        {QStringLiteral("dateShowYear"), v.dateShowYear},
        {QStringLiteral("cryptoCoins"), list(v.cryptoCoins)},
        {QStringLiteral("cryptoCurrency"), v.cryptoCurrency},
        {QStringLiteral("calendarIDs"), list(v.calendarIDs)},
        {QStringLiteral("claudePlan"), caseName(v.claudePlan)},
        {QStringLiteral("claudeDailyBudget"), v.claudeDailyBudget},
        {QStringLiteral("claudeNotifyWaiting"), v.claudeNotifyWaiting},
        {QStringLiteral("presenceWake"), v.presenceWake},
        {QStringLiteral("presenceSleepMinutes"), v.presenceSleepMinutes},
        {QStringLiteral("barFirewall"), v.barFirewall},
        {QStringLiteral("flightsRadiusKm"), v.flightsRadiusKm},
        {QStringLiteral("newsSource"), v.newsSource},
        {QStringLiteral("earthMinMag"), v.earthMinMag},
        {QStringLiteral("earthCenter"), v.earthCenter},
        {QStringLiteral("seoURL"), v.seoURL},
        {QStringLiteral("portfolioCurrency"), v.portfolioCurrency},
        {QStringLiteral("portfolioMinValue"), v.portfolioMinValue},
        {QStringLiteral("statusServices"), list(v.statusServices)},
        {QStringLiteral("actionsDays"), v.actionsDays},
        {QStringLiteral("actionsForks"), v.actionsForks},
        {QStringLiteral("jiraSite"), v.jiraSite},
        {QStringLiteral("jiraBoard"), v.jiraBoard},
        {QStringLiteral("jiraOnlyMine"), v.jiraOnlyMine},
        {QStringLiteral("booksHide"), v.booksHide},
        {QStringLiteral("trafficWindow"), v.trafficWindow},
        {QStringLiteral("routerAddress"), v.routerAddress},
        {QStringLiteral("routerHTTPS"), v.routerHTTPS},
        {QStringLiteral("chessUser"), v.chessUser},
        {QStringLiteral("chessPuzzle"), v.chessPuzzle},
        {QStringLiteral("teamsContacts"), contacts},
        {QStringLiteral("teamsCalendars"), list(v.teamsCalendars)},
        {QStringLiteral("teamsAllMeetings"), v.teamsAllMeetings},
        {QStringLiteral("walkDog"), v.walkDog},
        {QStringLiteral("walkHours"), v.walkHours},
        {QStringLiteral("walkMinutes"), v.walkMinutes},
        {QStringLiteral("walkFrom"), v.walkFrom},
        {QStringLiteral("walkTo"), v.walkTo},
        {QStringLiteral("walkWeather"), v.walkWeather},
        {QStringLiteral("walkCalendars"), list(v.walkCalendars)},
        {QStringLiteral("barCycle"), v.barCycle},
        {QStringLiteral("barCycleMinutes"), v.barCycleMinutes},
        {QStringLiteral("barCyclePages"), list(v.barCyclePages)},
    };
    if (accuWeatherKey)
        o.insert(QStringLiteral("accuWeatherKey"), *accuWeatherKey);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString caseName(AppSettings::LocationMode value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::Units value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::SwitchMode value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::DateStyle value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::ClaudePlan value) { return CaseTables::name(cases(value), value); }

} // namespace AppSettingsDocument
