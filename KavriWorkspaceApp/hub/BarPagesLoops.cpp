/*
 * Runs the hub's background loops and builds the JSON each page reads from their results. Each
 * start function hands a loop the token from addTask(); the loop then repeats until that token is
 * cancelled or the hub is gone. The Linear loop fills m_linear. The Claude-and-music loop makes
 * four thread-pool reads, rebuilds m_claude, then calls rebuildMusic for m_music and m_art. The
 * weather loop keeps m_homeWeather, and the calendar loop fills m_calendar. Most waits go through
 * hubWait on m_hits, and the Claude and calendar loops stamp m_updated after each pass.
 */
#include "hub/BarPages.h"

#include "core/AppSettings.h"
#include "foundation/PoolTask.h"
#include "foundation/Timing.h"
#include "hub/ClaudeReads.h"
#include "hub/FeedWiring.h"
#include "protocol/FriendlyError.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

// The hub's own loops: Linear, Claude and music, the home page's weather, the calendar.
// Each holds the hub weakly, checks its token after every co_await and waits on hits.

namespace {

// What the four Claude reads of one pass gave.
struct BarPagesClaudeRead {
    QList<ClaudeUsage::Session> sessions;
    // Keyed by a session's cwd; claudeDict shows a matching title in place of the session's
    // project.
    QMap<QString, QString> titles;
    // Also keyed by cwd; a matching entry is handed to sessionWord as the reported word and can
    // override the state the session itself gives.
    QMap<QString, QString> status;
    ClaudeUsage::Snapshot snapshot;
};

// Turns the settings plan into the label the Claude page shows; a value outside the four cases
// gives an empty string.
QString barPagesPlanText(AppSettings::ClaudePlan plan)
{
    switch (plan) {
    case AppSettings::ClaudePlan::pro: return QStringLiteral("Pro");
    case AppSettings::ClaudePlan::max5: return QStringLiteral("Max 5×");
    case AppSettings::ClaudePlan::max20: return QStringLiteral("Max 20×");
    case AppSettings::ClaudePlan::api: return QStringLiteral("API / Console");
    }
    return QString();
}

// True only when the page has an age and that age is under the limit, so a page never hit counts
// as not fetched.
bool barPagesFetchedWithin(const BarPages &hub, const QString &page, double seconds)
{
    const std::optional<double> age = hub.secondsSinceHit(page);
    return age && *age < seconds;
}

// The sessions of the open workspaces, newest of each; without workspaces, the last hour's.
QList<ClaudeUsage::Session> barPagesReadSessions(ClaudeReads &reads)
{
    const QList<ClaudeReads::Workspace> workspaces = reads.workspaces();
    if (workspaces.isEmpty())
        return reads.sessions(3600);
    QList<ClaudeUsage::Session> sessions;
    QSet<QString> taken;
    for (const ClaudeReads::Workspace &workspace : workspaces) {
        // When two workspaces share the same newest session, only the first is kept, and it
        // carries the first workspace's title.
        std::optional<ClaudeUsage::Session> session = reads.latestSession(workspace.directory);
        if (!session || taken.contains(session->id))
            continue;
        taken.insert(session->id);
        if (workspace.title)
            session->project = *workspace.title;
        sessions.append(*session);
    }
    return sessions;
}

} // namespace

// ---- Page dictionaries

quint32 BarPages::artKeyHash(const QString &key)
{
    // 32-bit FNV-1a over the key's UTF-8 bytes (offset basis, then XOR and multiply by the FNV
    // prime per byte); unsigned arithmetic makes each multiply wrap modulo 2^32.
    quint32 hash = 2166136261u;
    for (const char byte : key.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

// A question always wins. A reported "waiting" reads as "done" when the session itself is waiting
// and as "waiting" otherwise. Any other report passes through unchanged. With no report, waiting
// becomes "done" and every other state becomes "running".
QString BarPages::sessionWord(const ClaudeUsage::Session &session, const std::optional<QString> &reported)
{
    using State = ClaudeUsage::Session::State;
    if (session.state == State::question)
        return QStringLiteral("question");
    if (reported) {
        if (*reported == QLatin1String("waiting"))
            return session.state == State::waiting ? QStringLiteral("done") : QStringLiteral("waiting");
        return *reported;
    }
    return session.state == State::waiting ? QStringLiteral("done") : QStringLiteral("running");
}

QJsonObject BarPages::claudeDict(QList<ClaudeUsage::Session> sessions, const QMap<QString, QString> &titles,
                                 const QMap<QString, QString> &status, const ClaudeUsage::Snapshot &snapshot,
                                 qint64 budget, const QString &plan, const QDateTime &now)
{
    using State = ClaudeUsage::Session::State;
    // Counts raw waiting and question states, not the words, so a session shown as "done" still
    // adds to this count.
    qint64 waiting = 0;
    struct Ranked {
        ClaudeUsage::Session session;
        QString word;
        // Words outside the four ranked below, such as an unlisted reported status, keep rank 3
        // and sort last.
        int rank = 3;
    };
    QList<Ranked> ranked;
    for (ClaudeUsage::Session &session : sessions) {
        if (session.state == State::waiting || session.state == State::question)
            ++waiting;
        const auto reported = status.constFind(session.cwd);
        // The session is moved out of the by-value copy, so the caller's list is untouched; its
        // cwd was already used for the status lookup.
        Ranked entry{std::move(session), QString(), 3};
        entry.word = sessionWord(entry.session, reported == status.constEnd() ? std::nullopt : std::optional<QString>(*reported));
        if (entry.word == QLatin1String("waiting") || entry.word == QLatin1String("question"))
            entry.rank = 0;
        else if (entry.word == QLatin1String("running"))
            entry.rank = 1;
        else if (entry.word == QLatin1String("done"))
            entry.rank = 2;
        ranked.append(std::move(entry));
    }
    // Sorts by rank first and newest lastAt second. For example, a waiting session idle for 10
    // minutes comes before a running one active 1 minute ago. Equal keys keep their input order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.session.lastAt > b.session.lastAt;
    });

    QJsonArray list;
    // Only the first maxClaudeSessions entries are listed, while "waiting" and the token figures
    // still cover every session.
    for (qsizetype i = 0; i < std::min<qsizetype>(ranked.size(), maxClaudeSessions); ++i) {
        const Ranked &entry = ranked[i];
        // A title looked up by cwd replaces the session's own project name; without one, the
        // project from barPagesReadSessions stands.
        const auto title = titles.constFind(entry.session.cwd);
        list.append(QJsonObject{
            {QStringLiteral("project"), title == titles.constEnd() ? entry.session.project : *title},
            {QStringLiteral("title"), entry.session.title},
            {QStringLiteral("state"), entry.word},
            {QStringLiteral("ago"), entry.session.lastAt.isValid() ? entry.session.lastAt.msecsTo(now) / 1000 : 0},
            {QStringLiteral("last"), entry.session.lastText},
        });
    }
    return QJsonObject{
        {QStringLiteral("sessions"), list},
        {QStringLiteral("tokens"), ClaudeUsage::shortTokens(snapshot.todayTokens)},
        {QStringLiteral("tokensRaw"), snapshot.todayTokens},
        {QStringLiteral("budget"), budget},
        {QStringLiteral("plan"), plan},
        {QStringLiteral("active"), snapshot.activeSessions},
        {QStringLiteral("waiting"), waiting},
    };
}

// Builds three day entries (today, tomorrow and the day after), each listing the events that touch
// that day, in the order the events were given.
QJsonArray BarPages::calendarDays(const QList<CalEvent> &events, const QDateTime &now, bool clock24h)
{
    const QLocale locale;
    const QString timeFormat = clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a");
    const QDate today = now.date();
    const auto colour = [](double part) {
        // Maps a 0..1 channel to a byte by truncation, so 0.5 gives 127. NaN or infinity gives 0,
        // and values outside the range are clamped to 0..255.
        const double scaled = std::isfinite(part) ? std::trunc(part * 255) : 0;
        return int(std::clamp(scaled, 0.0, 255.0));
    };

    QJsonArray days;
    for (int offset = 0; offset < 3; ++offset) {
        const QDate date = today.addDays(offset);
        const QDateTime dayStart = date.startOfDay();
        const QDateTime dayEnd = date.addDays(1).startOfDay();
        QSet<QString> seen;
        QJsonArray list;
        for (const CalEvent &event : events) {
            // Keeps events that overlap the half-open day [dayStart, dayEnd), so an event crossing
            // midnight is listed on both days.
            if (!(event.start < dayEnd && event.end > dayStart))
                continue;
            // Events with the same title and start second are shown once per day; the first one
            // seen keeps its colour.
            const QString key = event.title + QString::number(event.start.toSecsSinceEpoch());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const auto &rgb = event.calendarColorRGBA;
            list.append(QJsonObject{
                {QStringLiteral("title"), event.title},
                {QStringLiteral("time"), event.isAllDay ? QStringLiteral("all day")
                                                        : locale.toString(event.start.time(), timeFormat) + QChar(0x2013)
                                                              + locale.toString(event.end.time(), timeFormat)},
                {QStringLiteral("allDay"), event.isAllDay},
                {QStringLiteral("color"), QString::asprintf("#%02x%02x%02x", colour(rgb[0]), colour(rgb[1]), colour(rgb[2]))},
                {QStringLiteral("past"), event.end < now},
            });
        }
        // Only the third day uses the locale's weekday name.
        QString name = offset == 0 ? QStringLiteral("Today")
                     : offset == 1 ? QStringLiteral("Tomorrow")
                                   : locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        days.append(QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("date"), locale.toString(date, QStringLiteral("d MMM"))},
            {QStringLiteral("events"), list},
        });
    }
    return days;
}

// Only called with a successful result, so hasKey is always true here; missing due dates and
// projects become JSON null rather than being left out.
QJsonObject BarPages::linearDict(const LinearTasks::Result &result)
{
    const auto orNull = [](const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); };
    QJsonArray issues;
    for (const LinearTasks::Issue &issue : result.issues) {
        issues.append(QJsonObject{
            {QStringLiteral("id"), issue.identifier},
            {QStringLiteral("uid"), issue.id},
            {QStringLiteral("title"), issue.title},
            {QStringLiteral("priority"), issue.priority},
            {QStringLiteral("priorityLabel"), issue.priorityLabel},
            {QStringLiteral("due"), orNull(issue.dueDate)},
            {QStringLiteral("state"), issue.state},
            {QStringLiteral("stateType"), issue.stateType},
            {QStringLiteral("color"), issue.stateColor},
            {QStringLiteral("project"), orNull(issue.project)},
            {QStringLiteral("team"), issue.team},
        });
    }
    return QJsonObject{
        {QStringLiteral("hasKey"), true},
        {QStringLiteral("me"), result.me},
        {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()},
        {QStringLiteral("issues"), issues},
    };
}

// ---- The wait every loop shares

QCoro::Task<> BarPages::hubWait(double limit, std::function<bool()> condition, CancelToken cancel)
{
    // Every loop waits through m_hits, so a page fetch can end the wait early once the condition
    // holds; limit caps the wait in seconds.
    auto waiting = m_hits.sleepUntil(limit, std::move(condition), std::move(cancel));
    co_await std::move(waiting);
}

// A sleep that only cancellation cuts short.
static QCoro::Task<> barPagesPause(double seconds, CancelToken cancel)
{
    // A fresh local WakeSignal that nothing else can reach, so page hits never wake this pause.
    WakeSignal pause;
    auto sleeping = pause.sleep(seconds, cancel);
    co_await std::move(sleeping);
}

// ---- Linear

void BarPages::startLinearFeed()
{
    // The token from addTask is the only thing that ends this loop apart from the hub being
    // destroyed.
    linearLoop(addTask());
}

QCoro::Task<> BarPages::linearLoop(CancelToken cancel)
{
    QPointer<BarPages> self(this);
    // Waits 20 seconds between passes while the tasks page was hit in the last minute, and 120
    // seconds otherwise.
    const auto recentlyFetched = [this] { return barPagesFetchedWithin(*this, QStringLiteral("tasks"), 60) ? 20.0 : 120.0; };
    while (!cancel.isCancelled() && self) {
        const QString key = m_linearKey.trimmed();
        // Without a key or a fetch function, the page reports hasKey false with no error, and the
        // key is checked again after the same interval.
        if (key.isEmpty() || !m_seams.linearFetch) {
            m_linear = QJsonObject{{QStringLiteral("issues"), QJsonArray()}, {QStringLiteral("hasKey"), false}};
            setLinearError(std::nullopt);
            auto sleeping = m_hits.sleep(recentlyFetched(), cancel);
            co_await std::move(sleeping);
            continue;
        }
        const FeedStart::Wanted wanted = FeedWiring(this).pageRule(QStringLiteral("tasks"));
        if (!wanted()) {
            // Also wakes when the key is edited, so a new key is tried without waiting out
            // wantedSeconds.
            const std::function<bool()> condition = [this, wanted, key] {
                return wanted() || m_linearKey.trimmed() != key;
            };
            auto waiting = hubWait(wantedSeconds, condition, cancel);
            co_await std::move(waiting);
            continue;
        }
        std::optional<LinearTasks::Result> result;
        QString failure;
        try {
            auto fetching = m_seams.linearFetch(key);
            result = co_await std::move(fetching);
        } catch (const std::exception &error) {
            failure = FriendlyError::text(error);
        } catch (...) {
            failure = QStringLiteral("The Linear request failed.");
        }
        // The hub may have been destroyed or stopped during the request, so members are touched
        // only after this check.
        if (!self || cancel.isCancelled())
            co_return;
        if (result) {
            setLinearError(std::nullopt);
            m_linear = linearDict(*result);
        } else {
            // Compares first, so a repeated identical failure does not set the error again.
            if (m_linearError != failure)
                setLinearError(failure);
            // A failed pass keeps the last issues on the page and adds the error text; issues is
            // forced to be an array so the page always gets a list.
            QJsonObject page = m_linear;
            page.insert(QStringLiteral("hasKey"), true);
            if (!page.value(QStringLiteral("issues")).isArray())
                page.insert(QStringLiteral("issues"), QJsonArray());
            page.insert(QStringLiteral("error"), failure);
            m_linear = page;
        }
        auto sleeping = m_hits.sleep(recentlyFetched(), cancel);
        co_await std::move(sleeping);
    }
}

// ---- Claude and music

void BarPages::startClaudeMusicLoop()
{
    claudeMusicLoop(addTask());
}

QCoro::Task<> BarPages::claudeMusicLoop(CancelToken cancel)
{
    QPointer<BarPages> self(this);
    // The reads object is captured by shared pointer so the thread-pool lambdas never touch the
    // hub itself.
    const std::shared_ptr<ClaudeReads> reads = m_seams.claudeReads;
    const std::function<bool()> eitherWanted = [this] {
        return (wanted(QStringLiteral("claude")) || wanted(QStringLiteral("music"))) && !dormant();
    };
    const std::function<bool()> claudeJustFetched = [this] {
        return barPagesFetchedWithin(*this, QStringLiteral("claude"), 5);
    };
    while (!cancel.isCancelled() && self) {
        if (!eitherWanted()) {
            auto waiting = hubWait(wantedSeconds, eitherWanted, cancel);
            co_await std::move(waiting);
            continue;
        }
        // Fast mode applies when the Claude page was hit within wantedSeconds or music is wanted:
        // status may be at most 5 seconds old and passes are 2 seconds apart. Otherwise status may
        // be 60 seconds old and the loop waits up to 30 seconds, or until a Claude hit within 5
        // seconds.
        const bool direct = barPagesFetchedWithin(*this, QStringLiteral("claude"), wantedSeconds)
                            || wanted(QStringLiteral("music"));

        if (wanted(QStringLiteral("claude")) && !dormant()) {
            // The four reads run one after another on the pool, and after each one the loop checks
            // again that the hub and token are still live.
            BarPagesClaudeRead read;
            std::function<QList<ClaudeUsage::Session>()> readSessions = [reads] { return barPagesReadSessions(*reads); };
            auto gettingSessions = onThreadPool<QList<ClaudeUsage::Session>>(std::move(readSessions));
            read.sessions = co_await std::move(gettingSessions);
            if (!self || cancel.isCancelled())
                co_return;
            std::function<QMap<QString, QString>()> readTitles = [reads] { return reads->byDirectory(); };
            auto gettingTitles = onThreadPool<QMap<QString, QString>>(std::move(readTitles));
            read.titles = co_await std::move(gettingTitles);
            if (!self || cancel.isCancelled())
                co_return;
            const double maxAge = direct ? 5 : 60;
            std::function<QMap<QString, QString>()> readStatus = [reads, maxAge] { return reads->claudeStatus(maxAge); };
            auto gettingStatus = onThreadPool<QMap<QString, QString>>(std::move(readStatus));
            read.status = co_await std::move(gettingStatus);
            if (!self || cancel.isCancelled())
                co_return;
            std::function<ClaudeUsage::Snapshot()> readSnapshot = [reads] { return reads->snapshot(300); };
            auto gettingSnapshot = onThreadPool<ClaudeUsage::Snapshot>(std::move(readSnapshot));
            read.snapshot = co_await std::move(gettingSnapshot);
            if (!self || cancel.isCancelled())
                co_return;
            // Without settings, the budget is 0 and the plan shows as Max 5×.
            AppSettings *settings = m_settings;
            m_claude = claudeDict(read.sessions, read.titles, read.status, read.snapshot,
                                  settings ? settings->claudeDailyBudget() : 0,
                                  barPagesPlanText(settings ? settings->claudePlan() : AppSettings::ClaudePlan::max5),
                                  Timing::now());
        }

        // Music is rebuilt on every pass even when only music is wanted, and the "claude"
        // timestamp is stamped only after both parts finish.
        auto rebuilding = rebuildMusic(cancel);
        co_await std::move(rebuilding);
        if (!self || cancel.isCancelled())
            co_return;
        m_updated.insert(QStringLiteral("claude"), Timing::monotonicMs());

        if (direct) {
            auto pausing = barPagesPause(2, cancel);
            co_await std::move(pausing);
        } else {
            auto waiting = hubWait(30, claudeJustFetched, cancel);
            co_await std::move(waiting);
        }
    }
}

QCoro::Task<> BarPages::rebuildMusic(CancelToken cancel)
{
    QPointer<BarPages> self(this);
    auto asking = m_seams.nowPlaying();
    const AppleMusic::NowPlaying now = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        co_return;
    // Identifies the track by title, artist and album; artwork is fetched again only when this key
    // changes while a track is present.
    const QString key = now.title + QLatin1Char('|') + now.artist + QLatin1Char('|') + now.album;
    if (now.hasTrack && (!m_art || m_art->key != key)) {
        auto fetching = m_seams.currentArtwork();
        const std::optional<QImage> artwork = co_await std::move(fetching);
        if (!self || cancel.isCancelled())
            co_return;
        // A missing image or failed JPEG is stored as empty bytes under the key, so it is not
        // retried until the track changes.
        const std::optional<QByteArray> bytes = artwork ? jpeg(*artwork, artSide) : std::nullopt;
        m_art = Art{key, bytes.value_or(QByteArray())};
    }
    m_music = QJsonObject{
        {QStringLiteral("playing"), now.isPlaying},
        {QStringLiteral("hasTrack"), now.hasTrack},
        {QStringLiteral("title"), now.title},
        {QStringLiteral("artist"), now.artist},
        {QStringLiteral("album"), now.album},
        {QStringLiteral("artKey"), qint64(artKeyHash(key))},
    };
}

// ---- The home page's weather

void BarPages::startHomeWeatherLoop()
{
    homeWeatherLoop(addTask());
}

QCoro::Task<> BarPages::homeWeatherLoop(CancelToken cancel)
{
    QPointer<BarPages> self(this);
    // With no fetch yet, the elapsed time is infinite, so the first wanted pass fetches at once.
    std::optional<qint64> lastFetch; // monotonic ms; none is the distant past
    const auto sinceFetch = [&lastFetch] {
        return lastFetch ? double(Timing::monotonicMs() - *lastFetch) / 1000.0 : std::numeric_limits<double>::infinity();
    };
    const std::function<bool()> due = [this, sinceFetch] { return homeWanted() && !dormant() && sinceFetch() > weatherEverySeconds; };
    while (!cancel.isCancelled() && self) {
        double wait = 3600;
        if (homeWanted() && !dormant()) {
            if (sinceFetch() > weatherEverySeconds) {
                // Stamped before the request, so a failure or a missing weather function still
                // counts as a try for timing.
                lastFetch = Timing::monotonicMs();
                QPointer<AppSettings> settings = m_settings;
                // Metric unless settings exist and say imperial.
                const bool metric = !settings || settings->units() != AppSettings::Units::imperial;
                if (m_neighbours.currentWeather) {
                    try {
                        auto fetching = m_neighbours.currentWeather(settings.data(), metric);
                        const OpenMeteo::Now weather = co_await std::move(fetching);
                        if (!self || cancel.isCancelled())
                            co_return;
                        m_homeWeather = weather;
                    } catch (...) {
                        // The glance keeps the last weather; the next try comes in ten minutes.
                    }
                }
                if (!self || cancel.isCancelled())
                    co_return;
            }
            // Waits for the rest of the interval, at least 1 second. For example, with a
            // 600-second interval and a fetch 590 seconds ago, the wait is 10 seconds; while the
            // home page is not wanted, the wait stays 3600 seconds unless due becomes true sooner.
            wait = std::max(1.0, weatherEverySeconds - sinceFetch());
        }
        auto waiting = hubWait(wait, due, cancel);
        co_await std::move(waiting);
    }
}

// ---- The calendar

void BarPages::startCalendarLoop()
{
    calendarLoop(addTask());
}

QCoro::Task<> BarPages::calendarLoop(CancelToken cancel)
{
    QPointer<BarPages> self(this);
    const std::function<bool()> calendarWanted = [this] { return wanted(QStringLiteral("calendar")) && !dormant(); };
    while (!cancel.isCancelled() && self) {
        if (!calendarWanted()) {
            auto waiting = hubWait(wantedSeconds, calendarWanted, cancel);
            co_await std::move(waiting);
            continue;
        }
        QPointer<AppSettings> settings = m_settings;
        // Without settings, an empty id list is passed on.
        const QStringList ids = settings ? settings->calendarIDs() : QStringList();
        auto reading = m_seams.upcoming(40, ids, 3);
        const QList<CalEvent> events = co_await std::move(reading);
        if (!self || cancel.isCancelled())
            co_return;
        const CalAuth access = m_seams.calendarAuthorization();
        m_calendar = QJsonObject{
            {QStringLiteral("days"), calendarDays(events, Timing::now(), !settings || settings->clock24h())},
            {QStringLiteral("authorized"), access == CalAuth::authorized},
        };
        m_updated.insert(QStringLiteral("calendar"), Timing::monotonicMs());
        // A fixed minute between reads that only cancellation shortens, so hits on the calendar
        // page do not speed it up.
        auto pausing = barPagesPause(60, cancel);
        co_await std::move(pausing);
    }
}
