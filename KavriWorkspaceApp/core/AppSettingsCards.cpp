// The picture-cube card operations of the settings.
#include "core/AppSettings.h"

#include "core/shared/CryptoStats.h"
#include "core/shared/Theme.h"
#include "foundation/TextTrim.h"

#include <algorithm>
#include <array>

namespace {
// The coin cards in slot order: "crypto" is slot 1.
constexpr std::array<Theme, 5> kCoinCards{Theme::crypto, Theme::crypto2, Theme::crypto3, Theme::crypto4, Theme::crypto5};
// A cube package holds at most this many cards.
constexpr qsizetype kMaxPackageCards = 6;

// 1 to 5 for a coin card, 0 for every other kind.
qsizetype coinSlot(Theme card)
{
    // The position in kCoinCards plus one: crypto gives 1 and crypto5 gives 5, while anything
    // absent from the array gives 0.
    const auto it = std::find(kCoinCards.begin(), kCoinCards.end(), card);
    return it == kCoinCards.end() ? 0 : qsizetype(it - kCoinCards.begin()) + 1;
}
} // namespace

QString AppSettings::claudePlanLabel(ClaudePlan plan)
{
    switch (plan) {
    case ClaudePlan::pro: return QStringLiteral("Pro");
    case ClaudePlan::max5: return QStringLiteral("Max 5×");
    case ClaudePlan::max20: return QStringLiteral("Max 20×");
    case ClaudePlan::api: return QStringLiteral("API / Console");
    }
    // Reached only for a value outside the four named cases, which gets an empty label.
    return QString();
}

// Raw entries that name no known card are dropped, and order and repeats are kept as stored.
QList<Theme> AppSettings::vivoCards() const
{
    QList<Theme> cards;
    for (const QString &raw : m_v.vivoThemes) {
        const auto card = Theme::fromRawValue(raw);
        // The extra coin cards come from expanding "crypto"; live kinds are drawn by the bar.
        if (card && (coinSlot(*card) <= 1) && !card->isLiveFeed())
            cards.append(*card);
    }
    return cards;
}

// Blank entries do not take a slot: ["ethereum", "", "ripple"] gives ["ethereum", "ripple"], so
// ripple is slot 2.
QStringList AppSettings::cryptoCoinsConfigured() const
{
    QStringList coins;
    for (const QString &entry : m_v.cryptoCoins) {
        const QString coin = TextTrim::spacesAndTabs(entry);
        if (!coin.isEmpty())
            coins.append(coin);
    }
    return coins;
}

QList<Theme> AppSettings::cubePackageCards() const
{
    // With the default coins, ethereum and ripple, this is 2; with none filled in it is still 1.
    const qsizetype coinCards = std::clamp<qsizetype>(cryptoCoinsConfigured().size(), 1, qsizetype(kCoinCards.size()));
    QList<Theme> cards;
    for (const Theme card : vivoCards()) {
        if (card == Theme::crypto)
            cards.append(QList<Theme>(kCoinCards.begin(), kCoinCards.begin() + coinCards));
        else
            cards.append(card);
    }
    // For example, crypto with five coins plus two other cards gives seven, which is cut to six.
    return cards.mid(0, kMaxPackageCards);
}

QString AppSettings::cardTitle(Theme card) const
{
    const qsizetype slot = coinSlot(card);
    if (slot == 0)
        return card.title();
    const QStringList coins = cryptoCoinsConfigured();
    // A coin card with no configured coin for its slot gets the plain title.
    if (coins.size() < slot)
        return QStringLiteral("Crypto");
    // For example, slot 2 with coins ["ethereum", "ripple"] and currency "eur" gives "Crypto: " +
    // CryptoStats::symbol("ripple") + " / EUR".
    return QStringLiteral("Crypto: ") + CryptoStats::symbol(coins.at(slot - 1)) + QStringLiteral(" / ") + m_v.cryptoCurrency.toUpper();
}

void AppSettings::addVivoCard(Theme card)
{
    // Fullness is judged on the expanded package, so crypto with five coins plus one other card
    // already counts as six.
    if (m_v.vivoThemes.contains(card.rawValue()) || cubePackageCards().size() >= kMaxPackageCards)
        return;
    setVivoThemes(m_v.vivoThemes + QStringList{card.rawValue()});
}

void AppSettings::removeVivoCard(Theme card)
{
    QStringList themes = m_v.vivoThemes;
    // removeAll also drops any repeated entries of the card.
    themes.removeAll(card.rawValue());
    setVivoThemes(themes);
}
