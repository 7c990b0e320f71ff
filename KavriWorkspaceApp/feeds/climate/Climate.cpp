#include "feeds/climate/Climate.h"

#include "foundation/Json.h"

#include <QLocale>
#include <QRegularExpression>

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

} // namespace Climate
