#include "feeds/climate/Climate.h"

#include "feeds/climate/ClimateJson.h"
#include "foundation/InternetDate.h"
#include "foundation/Json.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A plain decimal number: an optional sign, digits and at most one point. No blanks,
// exponents or words such as "inf".
std::optional<double> climateDecimal(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

constexpr std::array<qint64, 4> kHeatMinutes{30, 60, 120, 240};

QJsonObject member(const QJsonObject &parent, QLatin1String key)
{
    return parent.value(key).toObject();
}

std::optional<double> settingCelsius(const QJsonObject &setting)
{
    return ClimateJson::number(member(setting, QLatin1String("temperature")), QLatin1String("celsius"));
}
} // namespace

namespace Climate {

std::optional<HeatRequest> heatRequest(const QString &celsius, const QString &duration)
{
    const std::optional<double> degrees = climateDecimal(celsius);
    if (!degrees || *degrees < minHeatCelsius || *degrees > maxHeatCelsius)
        return std::nullopt;
    const double doubled = *degrees * 2;
    if (doubled != std::floor(doubled))
        return std::nullopt;
    if (duration == QLatin1String("next"))
        return HeatRequest{*degrees, std::nullopt};
    const std::optional<qint64> minutes = Json::parseInt64(duration);
    if (!minutes || std::find(kHeatMinutes.begin(), kHeatMinutes.end(), *minutes) == kHeatMinutes.end())
        return std::nullopt;
    return HeatRequest{*degrees, *minutes};
}

std::optional<QDateTime> date(const QString &text)
{
    return InternetDate::read(text, InternetDate::Fraction::optional);
}

std::optional<Heating> heating(const QJsonObject &state, const QDateTime &now)
{
    const QJsonValue settingValue = state.value(QLatin1String("setting"));
    if (!settingValue.isObject())
        return std::nullopt;
    const QJsonObject setting = settingValue.toObject();
    Heating reading;
    reading.on = ClimateJson::text(setting, QLatin1String("power")) == QLatin1String("ON");
    if (reading.on)
        reading.target = settingCelsius(setting);
    const QJsonObject sensors = member(state, QLatin1String("sensorDataPoints"));
    reading.inside = ClimateJson::number(member(sensors, QLatin1String("insideTemperature")), QLatin1String("celsius"));
    reading.humidity = ClimateJson::number(member(sensors, QLatin1String("humidity")), QLatin1String("percentage"));
    const std::optional<double> power =
        ClimateJson::number(member(member(state, QLatin1String("activityDataPoints")), QLatin1String("heatingPower")), QLatin1String("percentage"));
    // A power that does not fit counts as none.
    reading.power = power ? Json::roundedInt64(*power) : std::nullopt;

    QJsonObject termination;
    const QJsonValue overlay = state.value(QLatin1String("overlay"));
    if (overlay.isObject()) {
        reading.manual = true;
        termination = member(overlay.toObject(), QLatin1String("termination"));
    } else {
        reading.manual = ClimateJson::text(state, QLatin1String("overlayType")) == QLatin1String("MANUAL");
    }
    const QString kind = ClimateJson::text(termination, QLatin1String("typeSkillBasedApp"))
                             .value_or(ClimateJson::text(termination, QLatin1String("type")).value_or(QString()));
    if (const std::optional<QString> projected = ClimateJson::text(termination, QLatin1String("projectedExpiry")); projected && date(*projected))
        reading.manualEnds = date(*projected);
    else if (const std::optional<QString> expiry = ClimateJson::text(termination, QLatin1String("expiry")); expiry && date(*expiry))
        reading.manualEnds = date(*expiry);
    else if (const std::optional<double> remaining = ClimateJson::number(termination, QLatin1String("remainingTimeInSeconds")))
        reading.manualEnds = now.addMSecs(qint64(std::clamp(*remaining, -1.0e12, 1.0e12) * 1000));
    reading.untilSchedule = kind == QLatin1String("NEXT_TIME_BLOCK") || kind == QLatin1String("TADO_MODE");
    if (kind == QLatin1String("MANUAL"))
        reading.manualEnds.reset();

    const QJsonValue next = state.value(QLatin1String("nextScheduleChange"));
    if (next.isObject()) {
        const QJsonObject change = next.toObject();
        if (const std::optional<QString> start = ClimateJson::text(change, QLatin1String("start")))
            reading.nextAt = date(*start);
        const QJsonValue nextSetting = change.value(QLatin1String("setting"));
        if (nextSetting.isObject()) {
            reading.nextOn = ClimateJson::text(nextSetting.toObject(), QLatin1String("power")) == QLatin1String("ON");
            reading.nextTarget = settingCelsius(nextSetting.toObject());
        }
    }
    reading.online = ClimateJson::text(member(state, QLatin1String("link")), QLatin1String("state")).value_or(QStringLiteral("ONLINE"))
                     == QLatin1String("ONLINE");
    reading.openWindow = state.contains(QLatin1String("openWindow")) && !state.value(QLatin1String("openWindow")).isNull();
    reading.away = ClimateJson::text(state, QLatin1String("tadoMode")) == QLatin1String("AWAY");
    return reading;
}

std::optional<std::pair<qint64, QString>> heatingZone(const QJsonArray &zones)
{
    for (const QJsonValue &value : zones) {
        const QJsonObject zone = value.toObject();
        if (ClimateJson::text(zone, QLatin1String("type")) != QLatin1String("HEATING"))
            continue;
        const QJsonValue id = zone.value(QLatin1String("id"));
        const std::optional<qint64> whole = id.isDouble() ? Json::toInt64(id) : std::nullopt;
        if (!whole)
            continue;
        return std::pair<qint64, QString>(*whole, ClimateJson::text(zone, QLatin1String("name")).value_or(QStringLiteral("Heating")));
    }
    return std::nullopt;
}

std::optional<RateLimit> rateLimit(const std::optional<QString> &header)
{
    if (!header)
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    std::optional<qint64> remaining;
    std::optional<qint64> resetIn;
    for (const QString &raw : header->split(separators, Qt::SkipEmptyParts)) {
        QString piece = raw;
        while (!piece.isEmpty() && (piece.front() == QLatin1Char(' ') || piece.front() == QLatin1Char('\t')))
            piece.remove(0, 1);
        while (!piece.isEmpty() && (piece.back() == QLatin1Char(' ') || piece.back() == QLatin1Char('\t')))
            piece.chop(1);
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        const QStringView key = QStringView(piece).left(equals);
        const QStringView value = QStringView(piece).mid(equals + 1);
        if (key == u"r")
            remaining = Json::parseInt64(value);
        else if (key == u"t")
            resetIn = Json::parseInt64(value);
    }
    if (!remaining)
        return std::nullopt;
    return RateLimit{*remaining, resetIn};
}

QJsonObject overlayBody(double celsius, std::optional<qint64> minutes)
{
    const QJsonObject setting{{QStringLiteral("type"), QStringLiteral("HEATING")},
                              {QStringLiteral("power"), QStringLiteral("ON")},
                              {QStringLiteral("temperature"), QJsonObject{{QStringLiteral("celsius"), celsius}}}};
    QJsonObject termination;
    if (minutes) {
        termination.insert(QStringLiteral("typeSkillBasedApp"), QStringLiteral("TIMER"));
        termination.insert(QStringLiteral("durationInSeconds"), *minutes * 60);
    } else {
        termination.insert(QStringLiteral("typeSkillBasedApp"), QStringLiteral("NEXT_TIME_BLOCK"));
    }
    return QJsonObject{{QStringLiteral("setting"), setting}, {QStringLiteral("termination"), termination}};
}

} // namespace Climate
