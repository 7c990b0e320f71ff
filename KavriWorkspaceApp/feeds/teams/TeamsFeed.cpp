#include "feeds/teams/TeamsFeed.h"

#include "core/AppInfo.h"
#include "feeds/CalendarSource.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/teams/TeamsPage.h"
#include "foundation/Json.h"
#include "foundation/PoolTask.h"
#include "foundation/Timing.h"
#include "platform/SchemeHandlers.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

bool teamsCancelledTitle(const QString &title)
{
    const QString lower = title.toLower();
    return lower.startsWith(u"canceled:") || lower.startsWith(u"cancelled:") || lower.startsWith(u"geannuleerd:");
}

// A domain goes into the lookup's path as one segment: a host name and nothing else.
bool teamsHostName(const QString &domain)
{
    static const QRegularExpression host(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+")));
    return domain.size() <= 253 && host.match(domain).hasMatch();
}

MonitorServer::Response teamsNotFound(const char *text)
{
    return {QStringLiteral("404 Not Found"), QStringLiteral("text/plain"), QByteArray(text)};
}

QCoro::Task<QList<CalOccurrence>> teamsReadCalendars(QDateTime from, QDateTime to, QStringList calendarIds)
{
    if (CalendarSource::authorization() != CalAuth::authorized)
        co_return QList<CalOccurrence>{};
    std::function<QList<CalOccurrence>()> read = [from, to, calendarIds, chosen = CalendarSource::locations()] {
        return CalendarSource::occurrences(from, to, calendarIds, chosen);
    };
    QList<CalOccurrence> found = co_await onThreadPool<QList<CalOccurrence>>(std::move(read));
    co_return found;
}

} // namespace

TeamsFeed::TeamsFeed(FeedContext context)
    : TeamsFeed(std::move(context), Seams{})
{
}

TeamsFeed::TeamsFeed(FeedContext context, Seams seams)
    : LoopFeed(std::move(context))
    , m_seams(std::move(seams))
    , m_http(m_seams.http ? m_seams.http : new FeedHttp(this))
{
    if (!m_seams.calendarAccess)
        m_seams.calendarAccess = [] { return CalendarSource::authorization() == CalAuth::authorized; };
    if (!m_seams.occurrences)
        m_seams.occurrences = &teamsReadCalendars;
    if (!m_seams.handlers)
        m_seams.handlers = &SchemeHandlers::system();
}

TeamsFeed::~TeamsFeed() = default;

bool TeamsFeed::teamsInstalled() const
{
    return m_seams.handlers->handles(QStringLiteral("msteams"));
}

QCoro::Task<> TeamsFeed::run(CancelToken cancel)
{
    QPointer<TeamsFeed> self(this);
    const FeedContext &context = m_context;
    const auto pageWanted = [&context] { return context.pageWanted && context.pageWanted(); };
    while (!cancel.isCancelled() && self) {
        const bool wanted = pageWanted();
        if (wanted) {
            auto refreshing = refresh(cancel);
            co_await std::move(refreshing);
            if (!self || cancel.isCancelled())
                co_return;
        }
        // A hit ends the wait only when it changes whether the page is wanted.
        auto waiting = FeedWaits::untilHit(context, wanted ? wantedInterval : unwantedInterval,
                                           [pageWanted, wanted] { return pageWanted() != wanted; }, cancel);
        co_await std::move(waiting);
    }
}

QCoro::Task<> TeamsFeed::refresh(CancelToken cancel)
{
    QPointer<TeamsFeed> self(this);
    const TeamsPage::Settings settings = TeamsPage::settingsOf(m_context);
    const QDateTime now = Timing::now();
    QList<CalOccurrence> found;
    auto reading = m_seams.occurrences(now.addSecs(-lookBackSeconds), now.addSecs(lookAheadSeconds), settings.calendars);
    found = co_await std::move(reading);
    if (!self || cancel.isCancelled())
        co_return;
    m_meetings = query(found, settings.allMeetings, now);
    m_updatedAt = Timing::now();
    rebuilt();
    resolveTenants();
}

QList<TeamsFeed::Meeting> TeamsFeed::query(const QList<CalOccurrence> &occurrences, bool includeOffline, const QDateTime &now)
{
    QList<Meeting> result;
    QSet<QPair<QString, qint64>> seen;
    for (const CalOccurrence &event : occurrences) {
        if (event.isAllDay || !event.start.isValid() || !event.end.isValid() || event.end <= now || event.isCancelled())
            continue;
        const QString title = event.summary.isEmpty() ? QStringLiteral("Untitled") : event.summary;
        if (teamsCancelledTitle(title) || event.isDeclined())
            continue;
        const std::optional<Meetings::Link> link = Meetings::joinLink({event.url, event.location, event.description});
        if (!link) {
            const bool listed = includeOffline && !event.isFree() && !event.attendees.isEmpty()
                                && event.start.secsTo(event.end) < longestOfflineSeconds;
            if (!listed)
                continue;
        }
        const QPair<QString, qint64> same{title, event.start.toMSecsSinceEpoch()};
        if (seen.contains(same))
            continue;
        seen.insert(same);
        result.append(Meeting{Meetings::key(event.uid.isEmpty() ? title : event.uid, event.start), title, event.start, event.end,
                              link, Meetings::place(event.location), event.calendarTitle, hex(event.rgb)});
        if (result.size() == maxMeetings)
            break;
    }
    return result;
}

QString TeamsFeed::hex(const std::optional<IcsCalendarStore::Rgb> &rgb)
{
    if (!rgb)
        return defaultColor;
    const auto part = [](double value) {
        return std::isfinite(value) ? int(std::clamp(std::trunc(value * 255), 0.0, 255.0)) : 0;
    };
    return QString::asprintf("#%02x%02x%02x", part((*rgb)[0]), part((*rgb)[1]), part((*rgb)[2]));
}

QJsonObject TeamsFeed::snapshot() const
{
    const QDateTime now = Timing::now();
    QJsonArray meetings;
    for (const Meeting &meeting : m_meetings) {
        if (meeting.end <= now)
            continue;
        if (meetings.size() == cardMeetings)
            break;
        QJsonObject entry{
            {QStringLiteral("key"), meeting.key},
            {QStringLiteral("title"), meeting.title},
            {QStringLiteral("start"), meeting.start.toSecsSinceEpoch()},
            {QStringLiteral("end"), meeting.end.toSecsSinceEpoch()},
            {QStringLiteral("calendar"), meeting.calendar},
            {QStringLiteral("color"), meeting.color},
        };
        if (meeting.link)
            entry.insert(QStringLiteral("kind"), Meetings::rawValue(meeting.link->kind));
        if (meeting.place)
            entry.insert(QStringLiteral("place"), *meeting.place);
        meetings.append(entry);
    }
    QJsonArray contacts;
    const QList<TeamsContact> list = TeamsPage::settingsOf(m_context).contacts;
    for (qsizetype i = 0; i < list.size() && i < cardContacts; ++i) {
        contacts.append(QJsonObject{
            {QStringLiteral("i"), qint64(i)},
            {QStringLiteral("name"), list.at(i).name},
            {QStringLiteral("initials"), Meetings::initials(list.at(i).name)},
            {QStringLiteral("ok"), Meetings::isEmail(list.at(i).email)},
        });
    }
    return QJsonObject{
        {QStringLiteral("at"), now.toSecsSinceEpoch()},
        {QStringLiteral("authorized"), m_seams.calendarAccess()},
        {QStringLiteral("meetings"), meetings},
        {QStringLiteral("contacts"), contacts},
    };
}

std::optional<Feed::HomeLine> TeamsFeed::homeLine() const
{
    if (!m_updatedAt)
        return std::nullopt;
    return homeLineOf(m_meetings, Timing::now());
}

std::optional<Feed::HomeLine> TeamsFeed::homeLineOf(const QList<Meeting> &meetings, const QDateTime &now)
{
    const auto next = std::find_if(meetings.begin(), meetings.end(), [&now](const Meeting &m) { return m.end > now; });
    if (next == meetings.end())
        return std::nullopt;
    if (next->start <= now)
        return HomeLine{QStringLiteral("Now: ") + next->title, QStringLiteral("live"), std::nullopt, {}};
    const qint64 minutes = now.secsTo(next->start) / 60;
    if (minutes > 719)
        return std::nullopt;
    const QString tone = minutes < 11 ? QStringLiteral("warn") : QString();
    if (minutes >= 60) {
        // The locale's short time, without seconds where its short form has them (C).
        static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
        const QLocale locale;
        const QString format = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
        return HomeLine{next->title + QLatin1Char(' ') + locale.toString(next->start.toLocalTime().time(), format), tone, std::nullopt, {}};
    }
    return HomeLine{next->title + QStringLiteral(" in ") + QString::number(std::max<qint64>(minutes, 1)) + QStringLiteral(" min"), tone,
                    std::nullopt, {}};
}

std::optional<MonitorServer::Response> TeamsFeed::act(const Action &action)
{
    const QStringList &pieces = action.pieces;
    bool done = false;
    if (pieces.size() == 2 && pieces.at(0) == u"join") {
        if (!join(pieces.at(1)))
            return teamsNotFound("no such meeting");
        done = true;
    } else if (pieces.size() == 3 && pieces.at(0) == u"call") {
        const std::optional<qint64> position = Json::parseInt64(pieces.at(1));
        const std::optional<Meetings::CallMode> mode = Meetings::callModeFromRaw(pieces.at(2));
        if (!position || !mode || *position > 7 || !call(int(*position), *mode))
            return teamsNotFound("no such contact");
        done = true;
    }
    if (!done)
        return std::nullopt;
    if (m_context.say && m_lastOpened)
        m_context.say(QStringLiteral("Teams: ") + *m_lastOpened);
    return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
}

bool TeamsFeed::open(const QUrl &url, const QUrl &webForm)
{
    if (m_context.open(url))
        return true;
    return webForm != url && m_context.open(webForm);
}

void TeamsFeed::setLastOpened(const QString &text)
{
    m_lastOpened = text;
    Q_EMIT lastOpenedChanged();
}

bool TeamsFeed::join(const QString &key)
{
    const auto found = std::find_if(m_meetings.begin(), m_meetings.end(), [&key](const Meeting &m) { return m.key == key; });
    if (found == m_meetings.end() || !found->link)
        return false;
    const bool opened = open(Meetings::appURL(*found->link, teamsInstalled()), found->link->address());
    setLastOpened(opened ? QStringLiteral("Joined ") + found->title + QStringLiteral(" from the bar.")
                         : QStringLiteral("Could not open ") + found->title + QStringLiteral(" from the bar."));
    return true;
}

bool TeamsFeed::call(int position, Meetings::CallMode mode)
{
    const QList<TeamsContact> contacts = TeamsPage::settingsOf(m_context).contacts;
    if (position < 0 || position >= contacts.size())
        return false;
    const TeamsContact &contact = contacts.at(position);
    std::optional<QString> tenant;
    if (const std::optional<QString> domain = Meetings::domain(contact.account)) {
        if (const QString known = m_tenants.value(*domain); !known.isEmpty())
            tenant = known;
    }
    const std::optional<QUrl> url = Meetings::callURL(contact.email, mode, teamsInstalled(), tenant);
    if (!url)
        return false;
    const QUrl web = Meetings::callURL(contact.email, mode, false, tenant).value_or(*url);
    if (!open(*url, web)) {
        setLastOpened(QStringLiteral("Could not open Teams for ") + contact.name + QStringLiteral(" from the bar."));
        return true;
    }
    const QString words = mode == Meetings::CallMode::audio   ? QStringLiteral("Call to")
                          : mode == Meetings::CallMode::video ? QStringLiteral("Video call to")
                                                              : QStringLiteral("Chat with");
    setLastOpened(words + QLatin1Char(' ') + contact.name + QStringLiteral(" from the bar."));
    return true;
}

void TeamsFeed::resolveTenants()
{
    QSet<QString> domains;
    for (const TeamsContact &contact : TeamsPage::settingsOf(m_context).contacts) {
        if (const std::optional<QString> domain = Meetings::domain(contact.account))
            domains.insert(*domain);
    }
    for (const QString &domain : std::as_const(domains)) {
        if (m_tenants.contains(domain) || m_looking.contains(domain))
            continue;
        m_looking.insert(domain);
        lookUp(domain);
    }
}

QCoro::Task<> TeamsFeed::lookUp(QString domain)
{
    QPointer<TeamsFeed> self(this);
    std::optional<QString> tenant;
    if (teamsHostName(domain)) {
        FeedHttp::Request request;
        request.url = FeedHosts::endpoint(FeedHosts::base(FeedHosts::microsoftSignIn),
                                          QLatin1Char('/') + domain + QStringLiteral("/v2.0/.well-known/openid-configuration"));
        request.headers = {{"User-Agent", "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + ")"}};
        request.timeout = tenantTimeout;
        request.cap = tenantCap;
        request.redirects = FeedHttp::Redirects::none;
        try {
            auto sending = m_http->send(request);
            const FeedHttp::Reply reply = co_await std::move(sending);
            tenant = reply.status == 200 && !reply.cut ? Meetings::tenantID(reply.body).value_or(QString()) : QString();
        } catch (const std::exception &) {
            // No answer: no entry, so the next pass asks again.
        }
    } else {
        tenant = QString();
    }
    if (!self)
        co_return;
    m_looking.remove(domain);
    if (tenant)
        m_tenants.insert(domain, *tenant);
    Q_EMIT tenantsChanged();
}
