/*
 * Maps each card kind to its raw string, display title, icon symbol name and live-feed flag, all
 * from one constant table whose row index is the kind's enum value. Lookups by kind index the
 * table directly. Lookup by raw string and the two case lists scan it in table order.
 */
#include "core/shared/Theme.h"

#include <array>

namespace {
// One card kind's fixed data; the UTF-16 literals become QString on each request.
struct Row {
    Theme::Kind kind;
    const char16_t *raw;
    const char16_t *title;
    const char16_t *icon;
    bool liveFeed;
};

// In declaration order; indexed by Kind.
constexpr std::array<Row, 20> kRows{{
    {Theme::weather, u"weather", u"Weather", u"cloud.sun", false},
    {Theme::music, u"music", u"Music", u"music.note", false},
    {Theme::claude, u"claude", u"Claude", u"sparkles", false},
    {Theme::cpu, u"cpu", u"CPU & memory", u"cpu", true},
    {Theme::network, u"network", u"Network", u"network", true},
    {Theme::battery, u"battery", u"Battery & power", u"battery.100", true},
    {Theme::disk, u"disk", u"Storage", u"internaldrive", true},
    {Theme::worldclock, u"worldclock", u"World clock", u"globe", true},
    {Theme::crypto, u"crypto", u"Crypto", u"bitcoinsign.circle", false},
    {Theme::calendar, u"calendar", u"Calendar", u"calendar", false},
    {Theme::diskio, u"diskio", u"Disk I/O", u"internaldrive.fill", true},
    {Theme::topcpu, u"topcpu", u"Top CPU", u"speedometer", true},
    {Theme::uptime, u"uptime", u"Uptime", u"clock.arrow.circlepath", true},
    {Theme::picture, u"picture", u"Picture", u"photo", false},
    {Theme::clock, u"clock", u"Clock", u"clock", true},
    {Theme::date, u"date", u"Date", u"calendar.badge.clock", false},
    {Theme::crypto2, u"crypto2", u"Crypto 2", u"bitcoinsign.circle", false},
    {Theme::crypto3, u"crypto3", u"Crypto 3", u"bitcoinsign.circle", false},
    {Theme::crypto4, u"crypto4", u"Crypto 4", u"bitcoinsign.circle", false},
    {Theme::crypto5, u"crypto5", u"Crypto 5", u"bitcoinsign.circle", false},
}};

// Indexes by the enum value, so each row of kRows must sit at its kind's position in Kind's
// declaration.
const Row &row(Theme theme) { return kRows[size_t(theme.kind())]; }

// Keeps library() from offering the second to fifth coin cards; crypto itself passes.
bool isExtraCoin(Theme theme)
{
    return theme == Theme::crypto2 || theme == Theme::crypto3 || theme == Theme::crypto4 || theme == Theme::crypto5;
}
} // namespace

// Linear scan of the twenty rows; a different letter case, as in "Weather", finds nothing.
std::optional<Theme> Theme::fromRawValue(QStringView raw)
{
    for (const Row &r : kRows) {
        if (raw == QStringView(r.raw))
            return Theme(r.kind);
    }
    return std::nullopt;
}

QList<Theme> Theme::allCases()
{
    QList<Theme> all;
    all.reserve(qsizetype(kRows.size()));
    for (const Row &r : kRows)
        all.append(Theme(r.kind));
    return all;
}

// Skips live-feed rows and the extra coin rows; with the current table that leaves seven kinds, in
// table order.
QList<Theme> Theme::library()
{
    QList<Theme> offered;
    for (const Row &r : kRows) {
        const Theme theme(r.kind);
        if (!r.liveFeed && !isExtraCoin(theme))
            offered.append(theme);
    }
    return offered;
}

QString Theme::rawValue() const { return QString::fromUtf16(row(*this).raw); }
QString Theme::title() const { return QString::fromUtf16(row(*this).title); }
QString Theme::icon() const { return QString::fromUtf16(row(*this).icon); }
bool Theme::isLiveFeed() const { return row(*this).liveFeed; }
