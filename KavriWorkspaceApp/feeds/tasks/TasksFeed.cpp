#include "feeds/tasks/TasksFeed.h"

#include "feeds/FeedWaits.h"
#include "feeds/PageJson.h"
#include "foundation/Timing.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

namespace {


QJsonObject tasksWithoutKey()
{
    return QJsonObject{{QStringLiteral("issues"), QJsonArray()}, {QStringLiteral("hasKey"), false}};
}

MonitorServer::Response tasksRefused(const char *status, const char *text)
{
    return {QString::fromLatin1(status), QStringLiteral("text/plain"), QByteArray(text)};
}

} // namespace

TasksFeed::TasksFeed(FeedContext context, Seams seams)
    : LoopFeed(std::move(context))
    , m_seams(std::move(seams))
    , m_page(tasksWithoutKey())
{
}

TasksFeed::~TasksFeed() = default;

QString TasksFeed::key() const
{
    return m_context.secret ? m_context.secret(keyName).trimmed() : QString();
}

void TasksFeed::setError(const OptionalText &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT changed();
}

void TasksFeed::setPage(const QJsonObject &page)
{
    m_page = page;
    Q_EMIT changed();
}

QCoro::Task<> TasksFeed::run(CancelToken cancel)
{
    QPointer<TasksFeed> self(this);
    const FeedContext &context = m_context;
    const QString page = pageId();
    while (!cancel.isCancelled() && self) {
        const QString apiKey = key();
        if (!apiKey.isEmpty() && m_seams.fetch && !context.pageWanted()) {
            // Idle: nothing is asked; a fetch that makes the page wanted, or a new key, ends it.
            const std::function<bool()> condition = [this, &context, apiKey] { return context.pageWanted() || key() != apiKey; };
            auto waiting = FeedWaits::untilHit(context, FeedContext::wantedSeconds, condition, cancel);
            co_await std::move(waiting);
            continue;
        }
        if (apiKey.isEmpty() || !m_seams.fetch) {
            setPage(tasksWithoutKey());
            setError(std::nullopt);
        } else {
            std::optional<LinearTasks::Result> result;
            QString failure;
            try {
                auto fetching = m_seams.fetch(apiKey);
                result = co_await std::move(fetching);
            } catch (const std::exception &error) {
                failure = LinearTasks::describe(error);
            } catch (...) {
                failure = QStringLiteral("The Linear request failed.");
            }
            if (!self || cancel.isCancelled())
                co_return;
            if (result) {
                setError(std::nullopt);
                setPage(linearDict(*result));
            } else {
                setError(failure);
                setPage(failedPage(m_page, failure));
            }
        }
        // The timed wait: the bar's fetches end it only for a new key, or, on the slow rhythm,
        // for a fetch of this page just now; a bar that looks all the time gets one read per 20 s.
        const double interval = context.fetchedWithin(page, 60) ? fastSeconds : slowSeconds;
        const std::function<bool()> condition = [this, &context, page, apiKey, interval] {
            return key() != apiKey || (interval == slowSeconds && context.fetchedWithin(page, 10));
        };
        auto sleeping = FeedWaits::untilHit(context, interval, condition, cancel);
        co_await std::move(sleeping);
    }
}

QJsonObject TasksFeed::failedPage(const QJsonObject &before, const QString &failure)
{
    const QJsonValue issues = before.value(QLatin1String("issues"));
    return QJsonObject{{QStringLiteral("hasKey"), true},
                       {QStringLiteral("issues"), issues.isUndefined() ? QJsonValue(QJsonArray()) : issues},
                       {QStringLiteral("error"), failure}};
}

std::optional<MonitorServer::Response> TasksFeed::act(const Action &action)
{
    if (action.pieces.size() != 2 || action.pieces.at(0) != QLatin1String("done"))
        return std::nullopt;
    const QString &uid = action.pieces.at(1);
    const QJsonArray issues = m_page.value(QLatin1String("issues")).toArray();
    const bool served = std::any_of(issues.begin(), issues.end(), [&](const QJsonValue &issue) {
        const QJsonValue id = issue.toObject().value(QLatin1String("uid"));
        return id.isString() && id.toString() == uid;
    });
    if (!served)
        return tasksRefused("404 Not Found", "not a served issue");
    QMetaObject::invokeMethod(this, [this, uid] { complete(uid); }, Qt::QueuedConnection);
    return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
}

void TasksFeed::complete(const QString &uid)
{
    const QString apiKey = key();
    if (apiKey.isEmpty() || !m_seams.complete)
        return; // without a key or a client there is nothing to tell Linear
    if (!QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F-]{36}"))).match(uid).hasMatch())
        return;
    [](QPointer<TasksFeed> self, QString apiKey, QString uid) -> QCoro::Task<> {
        auto completing = self->m_seams.complete(apiKey, uid);
        const std::optional<QString> failure = co_await std::move(completing);
        if (!self)
            co_return;
        const auto say = self->m_context.say;
        if (failure) {
            const QString sentence = QStringLiteral("Could not mark the issue done: ") + *failure;
            self->setError(sentence);
            if (say)
                say(sentence);
            co_return;
        }
        // Gone from the page at once, before Linear is read again.
        QJsonObject page = self->m_page;
        std::optional<QString> name;
        QJsonArray kept;
        for (const QJsonValue &issue : page.value(QLatin1String("issues")).toArray()) {
            const QJsonValue issueUid = issue.toObject().value(QLatin1String("uid"));
            if (issueUid.isString() && issueUid.toString() == uid) {
                const QJsonValue id = issue.toObject().value(QLatin1String("id"));
                if (!name) // the first such issue names it
                    name = id.isString() ? id.toString() : uid;
                continue;
            }
            kept.append(issue);
        }
        page.insert(QStringLiteral("issues"), kept);
        self->setPage(page);
        if (say)
            say(QStringLiteral("Linear: %1 marked done from the bar.").arg(name.value_or(uid)));
        if (!self->m_seams.fetch)
            co_return;
        try {
            auto fetching = self->m_seams.fetch(apiKey);
            const LinearTasks::Result result = co_await std::move(fetching);
            if (self)
                self->setPage(linearDict(result));
        } catch (...) {
            // The edited page stays; the loop reads again at its next pass.
        }
    }(this, apiKey, uid);
}

QJsonObject TasksFeed::linearDict(const LinearTasks::Result &result)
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

std::optional<Feed::HomeLine> TasksFeed::homeLine() const
{
    return homeLineOf(m_page);
}

std::optional<Feed::HomeLine> TasksFeed::homeLineOf(const QJsonObject &page)
{
    const std::optional<QList<QJsonObject>> issues = PageJson::dictionaries(page.value(QLatin1String("issues")));
    if (!PageJson::isTrue(page, QStringLiteral("hasKey")) || !issues)
        return std::nullopt;
    const QString today = Timing::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    qint64 due = 0;
    for (const QJsonObject &issue : *issues) {
        const QJsonValue dueDate = issue.value(QLatin1String("due"));
        if (PageJson::integer(issue, QStringLiteral("priority")) == 1 || (dueDate.isString() && dueDate.toString() <= today))
            ++due;
    }
    const QString line = issues->isEmpty() ? QStringLiteral("All done") : QStringLiteral("%1 open").arg(issues->size());
    return HomeLine{line, std::nullopt, due, {}};
}
