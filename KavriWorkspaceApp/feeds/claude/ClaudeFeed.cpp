#include "feeds/claude/ClaudeFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedWaits.h"
#include "feeds/PageJson.h"
#include "foundation/PoolTask.h"
#include "foundation/Timing.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {


const QString claudeFeedMusicPage = QStringLiteral("music");

// What the four reads of one pass gave.
struct ClaudePassRead {
    QList<ClaudeUsage::Session> sessions;
    QMap<QString, QString> titles;
    QMap<QString, QString> status;
    ClaudeUsage::Snapshot snapshot;
};

// The sessions of the open workspaces, newest of each; without workspaces, the last hour's.
QList<ClaudeUsage::Session> claudeReadSessions(ClaudeReads &reads)
{
    const QList<ClaudeReads::Workspace> workspaces = reads.workspaces();
    if (workspaces.isEmpty())
        return reads.sessions(3600);
    QList<ClaudeUsage::Session> sessions;
    QSet<QString> taken;
    for (const ClaudeReads::Workspace &workspace : workspaces) {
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

ClaudeFeed::ClaudeFeed(FeedContext context, std::shared_ptr<ClaudeReads> reads)
    : LoopFeed(std::move(context))
    , m_reads(reads ? std::move(reads) : std::make_shared<ClaudeReads>())
    , m_page{{QStringLiteral("sessions"), QJsonArray()},
             {QStringLiteral("tokens"), QString()},
             {QStringLiteral("active"), 0},
             {QStringLiteral("waiting"), 0}}
{
}

ClaudeFeed::~ClaudeFeed() = default;

bool ClaudeFeed::servable() const
{
    return freshlyRebuilt();
}

QCoro::Task<> ClaudeFeed::run(CancelToken cancel)
{
    QPointer<ClaudeFeed> self(this);
    const std::shared_ptr<ClaudeReads> reads = m_reads;
    const FeedContext &context = m_context;
    const QString page = pageId();
    const auto wanted = [&context](const QString &id) { return context.wanted && context.wanted(id); };
    const auto dormant = [&context] { return context.dormant && context.dormant(); };
    // The page is read with music's rhythm: the bar looking at either keeps it quick.
    const std::function<bool()> eitherWanted = [=] { return (wanted(page) || wanted(claudeFeedMusicPage)) && !dormant(); };
    while (!cancel.isCancelled() && self) {
        if (!eitherWanted()) {
            auto waiting = FeedWaits::untilHit(context, FeedContext::wantedSeconds, eitherWanted, cancel);
            co_await std::move(waiting);
            continue;
        }
        const bool direct = context.fetchedWithin(page, FeedContext::wantedSeconds) || wanted(claudeFeedMusicPage);

        if (wanted(page) && !dormant()) {
            ClaudePassRead read;
            std::function<QList<ClaudeUsage::Session>()> sessionsRead = [reads] { return claudeReadSessions(*reads); };
            auto gettingSessions = onThreadPool<QList<ClaudeUsage::Session>>(std::move(sessionsRead));
            read.sessions = co_await std::move(gettingSessions);
            if (!self || cancel.isCancelled())
                co_return;
            std::function<QMap<QString, QString>()> titlesRead = [reads] { return reads->byDirectory(); };
            auto gettingTitles = onThreadPool<QMap<QString, QString>>(std::move(titlesRead));
            read.titles = co_await std::move(gettingTitles);
            if (!self || cancel.isCancelled())
                co_return;
            const double maxAge = direct ? 5 : 60;
            std::function<QMap<QString, QString>()> statusRead = [reads, maxAge] { return reads->claudeStatus(maxAge); };
            auto gettingStatus = onThreadPool<QMap<QString, QString>>(std::move(statusRead));
            read.status = co_await std::move(gettingStatus);
            if (!self || cancel.isCancelled())
                co_return;
            std::function<ClaudeUsage::Snapshot()> snapshotRead = [reads] { return reads->snapshot(300); };
            auto gettingSnapshot = onThreadPool<ClaudeUsage::Snapshot>(std::move(snapshotRead));
            read.snapshot = co_await std::move(gettingSnapshot);
            if (!self || cancel.isCancelled())
                co_return;
            m_page = claudeDict(read.sessions, read.titles, read.status, read.snapshot,
                                context.setting(&AppSettings::claudeDailyBudget, qint64(0)),
                                AppSettings::claudePlanLabel(context.setting(&AppSettings::claudePlan, AppSettings::ClaudePlan::max5)),
                                Timing::now());
        }
        rebuilt();

        auto waiting = FeedWaits::afterPass(context, direct, page, cancel);
        co_await std::move(waiting);
    }
}

QString ClaudeFeed::sessionWord(const ClaudeUsage::Session &session, const std::optional<QString> &reported)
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

QJsonObject ClaudeFeed::claudeDict(QList<ClaudeUsage::Session> sessions, const QMap<QString, QString> &titles,
                                   const QMap<QString, QString> &status, const ClaudeUsage::Snapshot &snapshot,
                                   qint64 budget, const QString &plan, const QDateTime &now)
{
    using State = ClaudeUsage::Session::State;
    qint64 waiting = 0;
    struct Ranked {
        ClaudeUsage::Session session;
        QString word;
        int rank = 3;
    };
    QList<Ranked> ranked;
    for (ClaudeUsage::Session &session : sessions) {
        if (session.state == State::waiting || session.state == State::question)
            ++waiting;
        const auto reported = status.constFind(session.cwd);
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
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.session.lastAt > b.session.lastAt;
    });

    QJsonArray list;
    for (qsizetype i = 0; i < std::min<qsizetype>(ranked.size(), maxSessions); ++i) {
        const Ranked &entry = ranked[i];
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

std::optional<Feed::HomeLine> ClaudeFeed::homeLine() const
{
    return homeLineOf(m_page);
}

std::optional<Feed::HomeLine> ClaudeFeed::homeLineOf(const QJsonObject &page)
{
    const qint64 waiting = PageJson::integer(page, QStringLiteral("waiting")).value_or(0);
    const qint64 active = PageJson::integer(page, QStringLiteral("active")).value_or(0);
    if (waiting >= 1)
        return HomeLine{QStringLiteral("%1 waiting").arg(waiting), QStringLiteral("warn"), waiting, {}};
    if (active >= 1)
        return HomeLine{QStringLiteral("%1 working").arg(active), QStringLiteral("live"), std::nullopt, {}};
    const QJsonValue tokens = page.value(QLatin1String("tokens"));
    if (tokens.isString() && !tokens.toString().isEmpty() && PageJson::integer(page, QStringLiteral("tokensRaw")).value_or(0) >= 1)
        return HomeLine{tokens.toString() + QStringLiteral(" today"), std::nullopt, std::nullopt, {}};
    return std::nullopt;
}
