#pragma once

#include "feeds/LoopFeed.h"
#include "feeds/teams/Meetings.h"
#include "platform/CalOccurrence.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class FeedHttp;
class SchemeHandlers;

// The Teams page: the coming meetings of the chosen calendars with their join links, read
// every minute while the page is wanted (every ten minutes it is looked at again when it is
// not), and the speed dial's calls, with each "Call from" domain's Microsoft 365 tenant
// looked up once. Joining and calling open Teams (or the browser) on this computer.
class TeamsFeed : public LoopFeed
{
    Q_OBJECT
public:
    static constexpr int maxMeetings = 12;
    static constexpr int cardMeetings = 8;
    static constexpr int cardContacts = 8;
    static constexpr qint64 lookBackSeconds = 4 * 3600;
    static constexpr qint64 lookAheadSeconds = 36 * 3600;
    static constexpr qint64 longestOfflineSeconds = 6 * 3600;
    static constexpr double wantedInterval = 60;
    static constexpr double unwantedInterval = 600;
    static constexpr double tenantTimeout = 15;
    static constexpr qsizetype tenantCap = 1024 * 1024;
    static inline const QString defaultColor = QStringLiteral("#60a5fa");

    // One listed meeting.
    struct Meeting {
        QString key;
        QString title;
        QDateTime start;
        QDateTime end;
        std::optional<Meetings::Link> link;
        std::optional<QString> place;
        QString calendar;
        QString color;
        friend bool operator==(const Meeting &, const Meeting &) = default;
    };

    // What the feed reads beyond its context; empty members take the real ones.
    struct Seams {
        // Whether the calendars can be read.
        std::function<bool()> calendarAccess;
        // The occurrences of `calendarIds` (all when empty) overlapping [from, to), read
        // off the main thread; empty without access.
        std::function<QCoro::Task<QList<CalOccurrence>>(QDateTime from, QDateTime to, QStringList calendarIds)> occurrences;
        // Who opens "msteams:" (the desktop's when null).
        const SchemeHandlers *handlers = nullptr;
        // The tenant lookups' client (one of the feed's own when null).
        FeedHttp *http = nullptr;
    };

    explicit TeamsFeed(FeedContext context);
    TeamsFeed(FeedContext context, Seams seams);
    ~TeamsFeed() override;

    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    std::optional<MonitorServer::Response> act(const Action &action) override;
    OptionalTime updatedAt() const override { return m_updatedAt; }

    const QList<Meeting> &meetings() const { return m_meetings; }
    const std::optional<QString> &lastOpened() const { return m_lastOpened; }
    // Tenant per e-mail domain; "" where the domain has no organisation.
    const QHash<QString, QString> &tenants() const { return m_tenants; }
    bool isLooking(const QString &domain) const { return m_looking.contains(domain); }
    bool teamsInstalled() const;

    // Starts a lookup for every "Call from" domain not known and not being looked up.
    void resolveTenants();
    // Opens the meeting of `key`; false when it is not listed or has no link.
    bool join(const QString &key);
    // Opens a call or chat with the contact at `position`; false when there is none or its
    // address is not one.
    bool call(int position, Meetings::CallMode mode);

    // The meetings of `occurrences` (in start order) at `now`: timed, not over, not
    // cancelled or declined, with a join link, or (with `includeOffline`) busy meetings with
    // attendees under six hours; one per title and start, at most twelve.
    static QList<Meeting> query(const QList<CalOccurrence> &occurrences, bool includeOffline, const QDateTime &now);
    // "#rrggbb" of a calendar colour, "#60a5fa" without one.
    static QString hex(const std::optional<IcsCalendarStore::Rgb> &rgb);
    // The glance line of `meetings` at `now`.
    static std::optional<HomeLine> homeLineOf(const QList<Meeting> &meetings, const QDateTime &now);

Q_SIGNALS:
    void tenantsChanged();
    void lastOpenedChanged();

private:
    QCoro::Task<> run(CancelToken cancel) override;
    QCoro::Task<> refresh(CancelToken cancel);
    QCoro::Task<> lookUp(QString domain);
    // Opens `url`, its https form when Teams does not take an app link; false when nothing opened.
    bool open(const QUrl &url, const QUrl &webForm);
    void setLastOpened(const QString &text);

    Seams m_seams;
    QPointer<FeedHttp> m_http;
    QList<Meeting> m_meetings;
    OptionalTime m_updatedAt;
    std::optional<QString> m_lastOpened;
    QHash<QString, QString> m_tenants;
    QSet<QString> m_looking;
};
