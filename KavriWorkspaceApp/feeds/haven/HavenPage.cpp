#include "feeds/haven/HavenPage.h"

#include "core/SymbolName.h"
#include "feeds/PageJson.h"
#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenSettings.h"

namespace HavenPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("haven");
    page.title = QStringLiteral("Haven");
    page.apk = QStringLiteral("QuillmorHaven");
    page.description = QStringLiteral("Ships at the ports and terminals you choose, live from AIS: what lies alongside and what is on its way in, with a rough arrival time. Tap a place for its approach.");
    page.symbol = u"ferry"_symbol;
    page.pane = &HavenSettings::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("haven"), 6};
        return seed;
    };
    page.served = true;
    page.startRank = 1;
    page.secrets = {keyName()};
    page.secretsWake = true;
    page.homeLine = &homeLine;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<HavenFeed>(context)); };
    return page;
}

QString keyName()
{
    return QStringLiteral("aisstream");
}

QString key(const FeedContext &context)
{
    return context.secret ? context.secret(keyName()) : QString();
}

std::optional<Feed::HomeLine> homeLine(const QJsonObject &data)
{
    const std::optional<QList<QJsonObject>> places = PageJson::dictionaries(data.value(QLatin1String("places")));
    if (!places || !PageJson::isTrue(data, QStringLiteral("connected")))
        return std::nullopt;
    qint64 arriving = 0;
    qint64 alongside = 0;
    for (const QJsonObject &place : *places) {
        arriving += PageJson::integer(place, QStringLiteral("nArriving")).value_or(0);
        alongside += PageJson::integer(place, QStringLiteral("nAlongside")).value_or(0);
    }
    if (arriving >= 1)
        return Feed::HomeLine{QStringLiteral("%1 arriving").arg(arriving), QStringLiteral("live"), std::nullopt, {}};
    if (alongside >= 1)
        return Feed::HomeLine{QStringLiteral("%1 alongside").arg(alongside), std::nullopt, std::nullopt, {}};
    return std::nullopt;
}

} // namespace HavenPage
