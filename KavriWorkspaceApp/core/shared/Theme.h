#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The kinds of picture-cube cards. Stored and exchanged as the raw value, a short
// lower-case string; "crypto2" to "crypto5" exist only as the extra coin cards that one
// "crypto" entry expands into.
class Theme
{
public:
    enum Kind {
        weather, music, claude, cpu, network, battery, disk, worldclock, crypto, calendar,
        diskio, topcpu, uptime, picture, clock, date, crypto2, crypto3, crypto4, crypto5,
    };

    constexpr Theme(Kind kind) : m_kind(kind) {}

    // Exact, case-sensitive match against the twenty raw values.
    static std::optional<Theme> fromRawValue(QStringView raw);
    // All kinds in declaration order.
    static QList<Theme> allCases();
    // What the cube cards page offers: no live-feed kinds, no second to fifth coin card.
    static QList<Theme> library();

    constexpr Kind kind() const { return m_kind; }
    QString rawValue() const;
    QString title() const;
    // Symbol name of the card's icon.
    QString icon() const;
    // The kinds this computer never draws; the bar shows them live.
    bool isLiveFeed() const;

    friend constexpr bool operator==(Theme a, Theme b) { return a.m_kind == b.m_kind; }
    // One kind per raw value, so hashing the kind agrees with equality by raw value.
    friend size_t qHash(Theme theme, size_t seed = 0) noexcept { return ::qHash(int(theme.m_kind), seed); }

private:
    Kind m_kind;
};
