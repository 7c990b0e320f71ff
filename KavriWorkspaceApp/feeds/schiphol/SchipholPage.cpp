#include "feeds/schiphol/SchipholPage.h"

#include "core/SymbolName.h"
#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholSettings.h"
#include <QJsonArray>

namespace SchipholPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("schiphol");
    page.title = QStringLiteral("Schiphol");
    page.apk = QStringLiteral("QuillmorSchiphol");
    page.description = QStringLiteral("Amsterdam Schiphol: which runways are in use for landing and take-off, the aircraft on and around them, the last 15 minutes' movements, and with a Schiphol API key the next arrivals and departures.");
    page.symbol = u"airplane.departure"_symbol;
    page.pane = &SchipholSettings::make;
    page.secrets = {SchipholFeed::idName, SchipholFeed::keyName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<SchipholFeed>(context)); };
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("schiphol"), 5};
        return seed;
    };
    page.served = true;
    page.startRank = 15;
    page.homeLine = &homeLine;
    return page;
}

bool open(const FeedContext &context)
{
    return context.liveWanted && context.liveWanted();
}

bool homeOpen(const FeedContext &context)
{
    const std::optional<double> age = context.secondsSinceHit ? context.secondsSinceHit(QStringLiteral("home")) : std::nullopt;
    return age && *age < 120;
}

std::optional<Feed::HomeLine> homeLine(const QJsonObject &data)
{
    const auto runway = [&](QLatin1String list) -> std::optional<QString> {
        const QJsonArray flights = data.value(list).toArray();
        const QJsonValue rwy = flights.isEmpty() ? QJsonValue() : flights.first().toObject().value(QLatin1String("rwy"));
        return rwy.isString() ? std::optional<QString>(rwy.toString()) : std::nullopt;
    };
    QStringList parts;
    if (const std::optional<QString> landing = runway(QLatin1String("landing")))
        parts.append(QStringLiteral("\u2193 ") + *landing);
    if (const std::optional<QString> takeoff = runway(QLatin1String("takeoff")))
        parts.append(QStringLiteral("\u2191 ") + *takeoff);
    if (parts.isEmpty())
        return std::nullopt;
    return Feed::HomeLine{parts.join(QStringLiteral("  ")), std::nullopt, std::nullopt, {}};
}

} // namespace SchipholPage
