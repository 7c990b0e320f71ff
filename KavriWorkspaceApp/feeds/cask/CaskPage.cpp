/*
 * Describes the collection page to the bar and turns the feed's stored data into its home line.
 * `info` wires the settings pane, the feed factory, the secret's name and `homeLine` into one
 * PageInfo. `key` and the settings pane both read the secret through `keyName`, so the name lives
 * in one place.
 */
#include "feeds/cask/CaskPage.h"

#include "core/SymbolName.h"
#include "feeds/MoneyFormat.h"
#include "feeds/PageJson.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskSettings.h"

#include <cmath>

namespace CaskPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("cask");
    page.title = QStringLiteral("Divive Zudirizad");
    page.apk = QStringLiteral("QuillmorCask");
    page.description = QStringLiteral("Your whisky collection at auction prices (Whiskystats): what it is worth, against what you paid and a month ago, with each bottle's trend. Tap a bottle for its auctions.");
    page.symbol = u"chart.line.uptrend.xyaxis"_symbol;
    page.pane = &CaskSettings::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("whisky-portfolio"), 4};
        return seed;
    };
    page.served = true;
    page.startRank = 14;
    page.secrets = {keyName()};
    page.homeLine = &homeLine;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<CaskFeed>(context)); };
    return page;
}

QString keyName()
{
    return QStringLiteral("whiskystats");
}

QString key(const FeedContext &context)
{
    // Without a secret reader in the context, the key is empty, as if none were stored.
    return context.secret ? context.secret(keyName()) : QString();
}

std::optional<Feed::HomeLine> homeLine(const QJsonObject &data)
{
    const QJsonValue total = data.value(QLatin1String("total"));
    // There is no line unless the total is a finite number and at least one bottle is priced; when
    // `priced` yields no integer, it counts as 0.
    if (!total.isDouble() || !std::isfinite(total.toDouble()) || PageJson::integer(data, QStringLiteral("priced")).value_or(0) < 1)
        return std::nullopt;
    const QString value = MoneyFormat::whole(total.toDouble(), QStringLiteral("EUR"), MoneyFormat::userLocale());
    const QJsonValue d30 = data.value(QLatin1String("d30"));
    const double change = d30.isDouble() && std::isfinite(d30.toDouble()) ? d30.toDouble() : 0;
    QString suffix;
    // A change under a tenth of a percent either way gets no arrow: a d30 of 0.0234 gives "
    // ▲2.3%", and -0.0005 gives nothing.
    if (std::abs(change) >= 0.001)
        suffix = QLatin1Char(' ') + (change > 0 ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc"))
                 + QString::number(std::abs(change) * 100, 'f', 1) + QLatin1Char('%');
    // The tone uses the same threshold as the arrow, so a flat month has neither an arrow nor a
    // tone.
    const QString tone = change >= 0.001 ? QStringLiteral("up") : change <= -0.001 ? QStringLiteral("down") : QString();
    return Feed::HomeLine{value + suffix, tone, std::nullopt, {}};
}

} // namespace CaskPage
