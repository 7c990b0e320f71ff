#include "feeds/teams/TeamsPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/teams/TeamsFeed.h"
#include "feeds/teams/TeamsSettings.h"
#include "foundation/Json.h"
#include <QRegularExpression>

namespace TeamsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("teams");
    page.title = QStringLiteral("Teams");
    page.apk = QStringLiteral("QuillmorTeams");
    page.description = QStringLiteral("Your next meetings with a countdown and a Join button, and speed-dial buttons for the people you call most. Joining and calling happen in Teams on this computer.");
    page.symbol = u"video.bubble"_symbol;
    page.pane = &TeamsSettings::make;
    page.served = true;
    page.startRank = 8;
    page.homeTone = PageInfo::HomeTone::always;
    page.parseAction = &parseAction;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<TeamsFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.calendars = context.setting(&AppSettings::teamsCalendars, QStringList());
    settings.allMeetings = context.setting(&AppSettings::teamsAllMeetings, true);
    settings.contacts = context.setting(&AppSettings::teamsContacts, QList<TeamsContact>());
    return settings;
}
PageInfo::ParsedAction parseAction(const QStringList &pieces)
{
    const MonitorServer::Response malformed{QStringLiteral("400 Bad Request"), QStringLiteral("text/plain"), QByteArray("not a Teams request")};
    static const QStringList modes{QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("chat")};
    if (pieces.size() == 3) {
        const std::optional<qint64> index = Json::parseInt64(pieces.at(1));
        if (pieces.at(0) != QLatin1String("call") || !index || *index < 0 || *index > 7 || !modes.contains(pieces.at(2)))
            return malformed;
        return PageInfo::Action{pieces};
    }
    if (pieces.size() == 2) {
        // Whole texts only: a decoded line break after a valid key is refused.
        static const QRegularExpression meetingKey(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{16}")));
        if (pieces.at(0) != QLatin1String("join") || !meetingKey.match(pieces.at(1)).hasMatch())
            return malformed;
        return PageInfo::Action{pieces};
    }
    return malformed;
}

} // namespace TeamsPage
