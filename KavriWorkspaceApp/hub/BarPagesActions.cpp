// The bar's actions: a path names one action, which is checked on the main thread in one
// bounded hop and answered at once; slow or outside work is queued on the main thread and
// never holds up the answer.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "core/AreaContext.h"
#include "foundation/BoundedHop.h"
#include "foundation/Json.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

namespace {
MonitorServer::Response actionRefused(const char *status, const char *text)
{
    return {QString::fromLatin1(status), QStringLiteral("text/plain"), QByteArray(text)};
}

MonitorServer::Response actionAccepted()
{
    return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
}

bool actionMatches(const QString &pattern, const QString &text)
{
    // Whole texts only: a decoded line break after a valid key is refused.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

const QStringList &walkVerbs()
{
    static const QStringList verbs{QStringLiteral("start"), QStringLiteral("back"), QStringLiteral("done"), QStringLiteral("undo")};
    return verbs;
}

const QStringList &callModes()
{
    static const QStringList modes{QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("chat")};
    return modes;
}
} // namespace

BarPages::ParsedAction BarPages::parseAction(const QString &path)
{
    const QStringList pieces = pathPieces(path);
    if (pieces.isEmpty() || !macPages().contains(pieces.first()))
        return std::monostate();
    const QString &page = pieces.first();
    PageAction action;
    if (page == QLatin1String("tasks")) {
        if (pieces.size() != 3 || pieces.at(1) != QLatin1String("done"))
            return std::monostate();
        action.kind = PageAction::Kind::TaskDone;
        action.name = pieces.at(2);
        return action;
    }
    if (page == QLatin1String("teams")) {
        const MonitorServer::Response malformed = actionRefused("400 Bad Request", "not a Teams request");
        if (pieces.size() == 4) {
            const std::optional<qint64> index = Json::parseInt64(pieces.at(2));
            if (pieces.at(1) != QLatin1String("call") || !index || *index < 0 || *index > 7 || !callModes().contains(pieces.at(3)))
                return malformed;
            action.kind = PageAction::Kind::TeamsCall;
            action.index = *index;
            action.name = pieces.at(3);
            return action;
        }
        if (pieces.size() == 3) {
            if (pieces.at(1) != QLatin1String("join") || !actionMatches(QStringLiteral("[0-9a-f]{16}"), pieces.at(2)))
                return malformed;
            action.kind = PageAction::Kind::TeamsJoin;
            action.name = pieces.at(2);
            return action;
        }
        return malformed;
    }
    if (page == QLatin1String("walk")) {
        if (pieces.size() != 2 || !walkVerbs().contains(pieces.at(1)))
            return actionRefused("400 Bad Request", "not a Walk request");
        action.kind = PageAction::Kind::Walk;
        action.name = pieces.at(1);
        return action;
    }
    if (page == QLatin1String("climate")) {
        if (pieces.size() == 4 && pieces.at(1) == QLatin1String("heat")) {
            if (const std::optional<Climate::HeatRequest> heat = Climate::heatRequest(pieces.at(2), pieces.at(3))) {
                action.kind = PageAction::Kind::Heat;
                action.heat = *heat;
                return action;
            }
        }
        if (pieces == QStringList{QStringLiteral("climate"), QStringLiteral("schedule")}) {
            action.kind = PageAction::Kind::Schedule;
            return action;
        }
        return actionRefused("400 Bad Request", "not a heating request");
    }
    if (page == QLatin1String("music")) {
        if (pieces.size() != 3 || pieces.at(1) != QLatin1String("cmd"))
            return std::monostate();
        action.kind = PageAction::Kind::Music;
        action.name = pieces.at(2);
        return action;
    }
    return std::monostate();
}

std::optional<MonitorServer::Response> BarPages::action(QPointer<BarPages> hub, const QString &path)
{
    // The check waits for the main thread.
    Q_ASSERT_X(QThread::currentThread() != QCoreApplication::instance()->thread(), "BarPages::action", "called on the main thread");
    const ParsedAction parsed = parseAction(path);
    if (const auto *refused = std::get_if<MonitorServer::Response>(&parsed))
        return *refused;
    const auto *action = std::get_if<PageAction>(&parsed);
    if (!action)
        return std::nullopt;

    std::function<std::optional<MonitorServer::Response>()> check = [hub, action = *action]() -> std::optional<MonitorServer::Response> {
        if (!hub)
            return std::nullopt;
        return hub->checkAction(action);
    };
    const std::optional<std::optional<MonitorServer::Response>> answer =
        BoundedHop::call<std::optional<MonitorServer::Response>>(QCoreApplication::instance(), std::move(check), MonitorServer::hopTimeout);
    if (!answer) {
        qCWarning(lcBarData) << "the main thread did not check an action within" << MonitorServer::hopTimeout << "s";
        return MonitorServer::Response{QStringLiteral("503 Service Unavailable"), QStringLiteral("text/plain"), {}};
    }
    return *answer;
}

std::optional<MonitorServer::Response> BarPages::checkAction(const PageAction &action)
{
    switch (action.kind) {
    case PageAction::Kind::TaskDone: {
        const QJsonArray issues = m_linear.value(QLatin1String("issues")).toArray();
        const bool served = std::any_of(issues.begin(), issues.end(), [&](const QJsonValue &issue) {
            const QJsonValue uid = issue.toObject().value(QLatin1String("uid"));
            return uid.isString() && uid.toString() == action.name;
        });
        if (!served)
            return actionRefused("404 Not Found", "not a served issue");
        QMetaObject::invokeMethod(this, [this, uid = action.name] { completeTask(uid); }, Qt::QueuedConnection);
        return actionAccepted();
    }
    case PageAction::Kind::Music:
        QMetaObject::invokeMethod(this, [this, command = action.name] { runMusicCommand(command); }, Qt::QueuedConnection);
        return actionAccepted();
    case PageAction::Kind::TeamsCall:
    case PageAction::Kind::TeamsJoin:
    case PageAction::Kind::Walk:
    case PageAction::Kind::Heat:
    case PageAction::Kind::Schedule:
        // These pages' feeds check and do their actions; until a feed does, a request of its
        // page is not an action (never a false "ok").
        return std::nullopt;
    }
    return std::nullopt;
}

void BarPages::runMusicCommand(const QString &command)
{
    QString script;
    if (command == QLatin1String("play"))
        script = AppleMusic::playPauseScript;
    else if (command == QLatin1String("next"))
        script = AppleMusic::nextTrackScript;
    else if (command == QLatin1String("previous"))
        script = AppleMusic::previousTrackScript;
    else
        return;
    if (m_road.runMusic)
        m_road.runMusic(script);
    else
        AppleMusic::run(script);
    [](QPointer<BarPages> self) -> QCoro::Task<> {
        auto reading = self->m_seams.nowPlaying ? self->m_seams.nowPlaying() : AppleMusic::nowPlaying();
        const AppleMusic::NowPlaying playing = co_await std::move(reading);
        if (!self || !self->m_road.nowPlaying || !self->m_road.setNowPlaying)
            co_return;
        if (self->m_road.nowPlaying() != playing)
            self->m_road.setNowPlaying(playing);
    }(this);
}

void BarPages::completeTask(const QString &uid)
{
    const QString key = m_linearKey.trimmed();
    if (key.isEmpty() || !m_road.linearComplete)
        return; // without a key or a client there is nothing to tell Linear
    if (!actionMatches(QStringLiteral("[0-9a-fA-F-]{36}"), uid))
        return;
    [](QPointer<BarPages> self, QString key, QString uid) -> QCoro::Task<> {
        auto completing = self->m_road.linearComplete(key, uid);
        const std::optional<QString> failure = co_await std::move(completing);
        if (!self)
            co_return;
        if (failure) {
            const QString sentence = QStringLiteral("Could not mark the issue done: ") + *failure;
            self->setLinearError(sentence);
            if (self->m_context.say)
                self->m_context.say(sentence);
            co_return;
        }
        // Gone from the page at once, before Linear is read again.
        QJsonObject linear = self->m_linear;
        std::optional<QString> name;
        QJsonArray kept;
        for (const QJsonValue &issue : linear.value(QLatin1String("issues")).toArray()) {
            const QJsonValue issueUid = issue.toObject().value(QLatin1String("uid"));
            if (issueUid.isString() && issueUid.toString() == uid) {
                const QJsonValue id = issue.toObject().value(QLatin1String("id"));
                if (!name) // the first such issue names it
                    name = id.isString() ? id.toString() : uid;
                continue;
            }
            kept.append(issue);
        }
        linear.insert(QStringLiteral("issues"), kept);
        self->setLinear(linear);
        if (self->m_context.say)
            self->m_context.say(QStringLiteral("Linear: %1 marked done from the bar.").arg(name.value_or(uid)));
        if (!self->m_seams.linearFetch)
            co_return;
        try {
            auto fetching = self->m_seams.linearFetch(key);
            const LinearTasks::Result result = co_await std::move(fetching);
            if (self)
                self->setLinear(linearDict(result));
        } catch (...) {
            // The edited page stays; the Linear loop reads again at its next pass.
        }
    }(this, key, uid);
}
