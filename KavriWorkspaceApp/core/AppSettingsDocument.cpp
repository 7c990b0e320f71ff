/*
 * Converts between the bytes of settings.json and AppSettings::Values. decode parses the JSON,
 * requires an object, then walks every row of AppSettingsKeys.h in order through one Reader, and
 * SettingRules::take applies each row's load rule to a field that starts at its default. The first
 * value of the wrong type stops all later reads, and the whole decode returns that one sentence
 * instead of partial values. encode writes each KEY row through the toJson overloads, adds the
 * secret only when it is given, and skips the legacy rows. Enums are stored as their names through
 * one CaseTable per enum.
 */
#include "core/AppSettingsDocument.h"

#include "core/CaseTable.h"
#include "core/shared/BarCycle.h"
#include "foundation/Json.h"
#include "foundation/TextCut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace {

// Stored names of each enum's cases; these carry no trailing underscore, so auto_ is written as
// "auto".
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

// Each table is checked at compile time by CaseTables::listsEveryCase against its enum's last
// case, so a table that fails that check stops the build.
static_assert(CaseTables::listsEveryCase(kLocationModes, AppSettings::LocationMode::manual));
static_assert(CaseTables::listsEveryCase(kUnits, AppSettings::Units::imperial));
static_assert(CaseTables::listsEveryCase(kSwitchModes, AppSettings::SwitchMode::button));
static_assert(CaseTables::listsEveryCase(kDateStyles, AppSettings::DateStyle::numeric));
static_assert(CaseTables::listsEveryCase(kClaudePlans, AppSettings::ClaudePlan::api));

// Chosen by argument type only, so the enum templates below reach the right table through
// cases(E{}) or cases(value); the argument's value is never read.
const auto &cases(AppSettings::LocationMode) { return kLocationModes; }
const auto &cases(AppSettings::Units) { return kUnits; }
const auto &cases(AppSettings::SwitchMode) { return kSwitchModes; }
const auto &cases(AppSettings::DateStyle) { return kDateStyles; }
const auto &cases(AppSettings::ClaudePlan) { return kClaudePlans; }

// A stored value shown in an error sentence: short, so a huge value cannot flood the log,
// and cut between characters as people count them.
QString quoted(const QString &text)
{
    // For example, a 100-character value is shown as its first 40 characters plus an ellipsis,
    // inside quotes.
    constexpr qsizetype shown = 40;
    return QLatin1Char('"') + (TextCut::count(text) > shown ? TextCut::first(text, shown) + QStringLiteral("\u2026") : text)
           + QLatin1Char('"');
}

// One JSON value into one field type; false with the sentence's tail when it does not fit.
bool convert(const QJsonValue &v, QString *out, QString *why)
{
    *why = QStringLiteral("is not a text");
    // Each convert sets the sentence's tail before it tries, so a failure always has one; *out is
    // written only on success.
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
// The list is built locally, so a non-text item anywhere leaves *out untouched.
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
// A bad contact replaces the generic tail with TeamsContact's own error for that entry.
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
// For an unknown name the tail grows to, for example, `is "pro2", which is not one of pro, max5,
// max20, api`; a value that is not a string keeps the shorter tail.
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

// One field as it is stored.
QJsonValue toJson(const QString &value) { return value; }
QJsonValue toJson(bool value) { return value; }
QJsonValue toJson(qint64 value) { return value; }
QJsonValue toJson(double value) { return value; }
QJsonValue toJson(const QStringList &value) { return QJsonArray::fromStringList(value); }
QJsonValue toJson(const QList<TeamsContact> &value)
{
    QJsonArray contacts;
    for (const TeamsContact &contact : value)
        contacts.append(contact.toJson());
    return contacts;
}
// Writes the case's name from its table, the same names convert accepts.
template<typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
QJsonValue toJson(E value)
{
    return CaseTables::name(cases(value), value);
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
        // After the first failure the field keeps the value it already holds.
        if (!m_error.isEmpty())
            return;
        const QJsonValue v = m_object.value(QLatin1String(key));
        // Missing and null both fail here; the sentence says which, for example `the required key
        // "units" is null`.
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
        // A present value of the wrong type records the error and yields none, so even an optional
        // key discards the whole file rather than falling back to its default.
        T value{};
        return read(key, v, value) ? std::optional<T>(value) : std::nullopt;
    }

private:
    template<typename T>
    bool read(const char *key, const QJsonValue &v, T &field)
    {
        QString why;
        if (convert(v, &field, &why))
            return true;
        // For example, a text in vivoSeconds gives `"vivoSeconds" is not an integer`.
        m_error = QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\" ") + why;
        return false;
    }

    QJsonObject m_object;
    QString m_error;
};

// How a value read from the file is taken: the rules the rows of AppSettingsKeys.h name.
// take() applies one to a field that holds the setting's default.
namespace SettingRules {

// Tag types that pick a take() overload by type; the factory functions build them from the rule
// written in each row.
struct Required {};
inline constexpr Required required;
struct AsRead {};
inline constexpr AsRead asRead;
struct OrLegacy {
    const char *key;
};
constexpr OrLegacy orLegacy(const char *key) { return {key}; }
template<typename List>
struct OneOf {
    List accepted;
};
template<typename... V>
constexpr auto oneOf(V... accepted)
{
    // The accepted values share one common type: oneOf("EUR", "USD") holds const char pointers
    // compared with a QString, and oneOf(1, 3, 7, 14) holds ints compared with a qint64.
    return OneOf<std::array<std::common_type_t<V...>, sizeof...(V)>>{{accepted...}};
}
template<typename List>
constexpr OneOf<List> oneOfList(const List &accepted) { return {accepted}; }
template<typename B>
struct Within {
    B low, high;
};
template<typename B>
constexpr Within<B> within(B low, B high) { return {low, high}; }
template<typename B>
struct Clamped {
    B low, high;
};
template<typename B>
constexpr Clamped<B> clamped(B low, B high) { return {low, high}; }
template<typename B>
struct AtLeast {
    B low;
};
template<typename B>
constexpr AtLeast<B> atLeast(B low) { return {low}; }
struct FirstOnly {
    qsizetype count;
};
constexpr FirstOnly firstOnly(qsizetype count) { return {count}; }
template<typename F>
struct SanitizedBy {
    F sanitize;
};
template<typename F>
constexpr SanitizedBy<F> sanitizedBy(F sanitize) { return {sanitize}; }

template<typename T>
void take(Reader &r, const char *key, T &field, Required)
{
    // On failure Reader records the error and the field keeps its default.
    r.require(key, field);
}
template<typename T>
void take(Reader &r, const char *key, T &field, AsRead)
{
    if (auto value = r.get<T>(key))
        field = std::move(*value);
}
// For example, a file without vivoThemes but with enabledThemes ["weather"] takes ["weather"]. If
// the new key has the wrong type, the error is already set and the legacy read returns none.
template<typename T>
void take(Reader &r, const char *key, T &field, OrLegacy rule)
{
    if (auto value = r.get<T>(key))
        field = std::move(*value);
    else if (auto older = r.get<T>(rule.key))
        field = std::move(*older);
}
// A value outside the list is dropped silently and the default stays: actionsDays 5 leaves 7.
template<typename T, typename List>
void take(Reader &r, const char *key, T &field, const OneOf<List> &rule)
{
    const auto value = r.get<T>(key);
    if (value && std::any_of(rule.accepted.begin(), rule.accepted.end(), [&](const auto &a) { return *value == a; }))
        field = *value;
}
// Both bounds are inclusive and converted to T first; walkFrom 25 leaves the default 7.
template<typename T, typename B>
void take(Reader &r, const char *key, T &field, Within<B> rule)
{
    const auto value = r.get<T>(key);
    if (value && *value >= T(rule.low) && *value <= T(rule.high))
        field = *value;
}
// Absent values clamp the default too: walkMinutes 200 becomes 120, and absent stays 30.
template<typename T, typename B>
void take(Reader &r, const char *key, T &field, Clamped<B> rule)
{
    field = std::clamp(r.get<T>(key).value_or(field), T(rule.low), T(rule.high));
}
// For example, jiraBoard -3 becomes 0.
template<typename T, typename B>
void take(Reader &r, const char *key, T &field, AtLeast<B> rule)
{
    field = std::max(r.get<T>(key).value_or(field), T(rule.low));
}
// For example, ten stored contacts keep only the first eight.
template<typename T>
void take(Reader &r, const char *key, T &field, FirstOnly rule)
{
    field = r.get<T>(key).value_or(field).mid(0, rule.count);
}
// The sanitizer runs even when the key is absent, receiving none, so it alone decides the value.
template<typename T, typename F>
void take(Reader &r, const char *key, T &field, SanitizedBy<F> rule)
{
    field = rule.sanitize(r.get<T>(key));
}

} // namespace SettingRules

} // namespace

namespace AppSettingsDocument {

std::variant<Decoded, QString> decode(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The parser's message and byte offset go into the sentence.
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("the file is not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("the file does not hold a JSON object");

    Reader r(document.object());
    Decoded d;
#define QUILLMOR_DECODE_KEY(Type, name, setter, defaultValue, rule) \
    SettingRules::take(r, #name, d.values.name, SettingRules::rule);
// The secret goes into Decoded, not into values, which keeps values' copy at its default.
#define QUILLMOR_DECODE_SECRET(Type, name, setter) SettingRules::take(r, #name, d.name, SettingRules::asRead);
// Legacy keys are read only so that a wrong type discards the file; the result is dropped, and
// orLegacy reads the key again itself.
#define QUILLMOR_DECODE_LEGACY(Type, name) r.get<Type>(#name);
    QUILLMOR_SETTINGS_KEYS(QUILLMOR_DECODE_KEY, QUILLMOR_DECODE_SECRET, QUILLMOR_DECODE_LEGACY)
#undef QUILLMOR_DECODE_KEY
#undef QUILLMOR_DECODE_SECRET
#undef QUILLMOR_DECODE_LEGACY

    if (!r.error().isEmpty())
        return r.error();
    return d;
}

QByteArray encode(const AppSettings::Values &v, const std::optional<QString> &accuWeatherKey)
{
    QJsonObject o;
// Every KEY row is written with its current value, so defaults are stored explicitly.
#define QUILLMOR_ENCODE_KEY(Type, name, ...) o.insert(QLatin1String(#name), toJson(v.name));
// Without a given key the secret is left out of the file entirely.
#define QUILLMOR_ENCODE_SECRET(Type, name, setter) \
    if (accuWeatherKey) \
        o.insert(QLatin1String(#name), *accuWeatherKey);
    QUILLMOR_SETTINGS_KEYS(QUILLMOR_ENCODE_KEY, QUILLMOR_ENCODE_SECRET, QUILLMOR_SETTINGS_SKIP)
#undef QUILLMOR_ENCODE_KEY
#undef QUILLMOR_ENCODE_SECRET
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Gives other code the same stored names the file uses.
QString caseName(AppSettings::LocationMode value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::Units value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::SwitchMode value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::DateStyle value) { return CaseTables::name(cases(value), value); }
QString caseName(AppSettings::ClaudePlan value) { return CaseTables::name(cases(value), value); }

} // namespace AppSettingsDocument
