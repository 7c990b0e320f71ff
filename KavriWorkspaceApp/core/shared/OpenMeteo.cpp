/*
 * Maps each Sky kind to its raw name and label through a table indexed by the kind's value, reads
 * a kind back from its raw name, and maps WMO weather codes to kinds with a switch.
 */
#include "core/shared/OpenMeteo.h"

#include <QHashFunctions>

#include <array>

namespace OpenMeteo {

namespace {
struct SkyRow {
    Sky::Kind kind;
    QStringView raw;
    QStringView label;
};

// In declaration order of Sky::Kind.
constexpr std::array<SkyRow, 10> kSkies{{
    {Sky::clear, u"clear", u"Clear"},
    {Sky::partlyCloudy, u"partlyCloudy", u"Partly cloudy"},
    {Sky::cloudy, u"cloudy", u"Cloudy"},
    {Sky::fog, u"fog", u"Fog"},
    {Sky::drizzle, u"drizzle", u"Drizzle"},
    {Sky::rain, u"rain", u"Rain"},
    {Sky::snow, u"snow", u"Snow"},
    {Sky::showers, u"showers", u"Showers"},
    {Sky::thunder, u"thunder", u"Thunderstorm"},
    {Sky::unknown, u"unknown", u"\u2014"},
}};

// This index only works while the rows of kSkies stay in the declaration order of Kind. at()
// throws for a kind past the ten rows.
const SkyRow &skyRow(Sky sky)
{
    return kSkies.at(size_t(sky.kind));
}
} // namespace

// The match is exact and case-sensitive, so "Clear" gives none while "clear" gives Sky::clear.
std::optional<Sky> Sky::fromRawValue(QStringView raw)
{
    for (const SkyRow &r : kSkies) {
        if (r.raw == raw)
            return Sky(r.kind);
    }
    return std::nullopt;
}

QString Sky::rawValue() const
{
    return skyRow(*this).raw.toString();
}

QString Sky::label() const
{
    return skyRow(*this).label.toString();
}

size_t qHash(Sky sky, size_t seed) noexcept
{
    // Only the kind is hashed, matching operator==, so equal Sky values land in the same bucket.
    return ::qHash(int(sky.kind), seed);
}

Sky sky(qint64 code)
{
    switch (code) {
    case 0:
        return Sky::clear;
    case 1:
    case 2:
        return Sky::partlyCloudy;
    case 3:
        return Sky::cloudy;
    case 45:
    case 48:
        return Sky::fog;
    // Freezing drizzle counts as drizzle.
    case 51:
    case 53:
    case 55:
    case 56:
    case 57:
        return Sky::drizzle;
    // Freezing rain counts as rain.
    case 61:
    case 63:
    case 65:
    case 66:
    case 67:
        return Sky::rain;
    // Snow showers count as snow, not as showers.
    case 71:
    case 73:
    case 75:
    case 77:
    case 85:
    case 86:
        return Sky::snow;
    case 80:
    case 81:
    case 82:
        return Sky::showers;
    case 95:
    case 96:
    case 99:
        return Sky::thunder;
    // Every code not listed above, negative ones included, gives unknown.
    default:
        return Sky::unknown;
    }
}

} // namespace OpenMeteo
