#include "feeds/jira/JiraFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/jira/JiraBoard.h"
#include "foundation/FormEncoding.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QCollator>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
const QString kJiraRejected = QStringLiteral("Jira didn't accept the e-mail and token.");

QString siteSentence()
{
    return QStringLiteral("Enter your Atlassian site, such as ") + QLatin1String(FeedHosts::jiraExampleSite) + QLatin1Char('.');
}

} // namespace

JiraFeed::JiraFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
{
}

JiraFeed::~JiraFeed() = default;

void JiraFeed::start()
{
    run(m_loop.restart());
}

void JiraFeed::stop()
{
    m_loop.cancel();
}

QString JiraFeed::email() const
{
    return m_context.secret ? m_context.secret(emailName) : QString();
}

QString JiraFeed::token() const
{
    return m_context.secret ? m_context.secret(tokenName) : QString();
}

bool JiraFeed::hasToken() const
{
    return !email().trimmed().isEmpty() && !token().trimmed().isEmpty();
}

std::optional<QString> JiraFeed::siteHost() const
{
    return JiraBoard::host(m_context.setting(&AppSettings::jiraSite, QString()));
}

qint64 JiraFeed::board() const
{
    return m_context.setting(&AppSettings::jiraBoard, qint64(0));
}

bool JiraFeed::onlyMine() const
{
    return m_context.setting(&AppSettings::jiraOnlyMine, false);
}

bool JiraFeed::working() const
{
    return hasToken() && siteHost() && !m_rejected && m_context.pageWanted && m_context.pageWanted();
}

void JiraFeed::resetSignIn()
{
    m_accountId.reset();
    m_displayName.reset();
    m_boards.clear();
    m_boardsAt = QDateTime();
    m_boardsHost.clear();
    m_rejected = false;
    m_retryAt.reset();
    m_lastError.reset();
    m_updatedAt.reset();
    Q_EMIT changed();
}

void JiraFeed::resetBoard()
{
    m_configAt = QDateTime();
    m_boardName.clear();
    m_boardType.clear();
    m_columnsConfig = QJsonArray();
    m_issues = QJsonArray();
    m_columnCount = 0;
    m_missingBoard = 0;
    m_updatedAt.reset();
    if (!m_rejected)
        m_lastError.reset();
    Q_EMIT changed();
}

void JiraFeed::credentialsChanged()
{
    ++m_generation;
    resetSignIn();
    resetBoard();
    m_forced = true;
    m_wantBoards = true;
    m_wake.signal();
}

void JiraFeed::refreshNow()
{
    ++m_generation;
    m_rejected = false;
    m_retryAt.reset();
    m_missingBoard = 0;
    m_configAt = QDateTime();
    m_wantBoards = true;
    m_forced = true;
    m_wake.signal();
}

void JiraFeed::settingsOpened()
{
    const std::optional<QString> host = siteHost();
    if (!hasToken() || !host)
        return;
    if (!m_boardsAt.isValid() || m_boardsAt.secsTo(Timing::now()) > 60 || m_boardsHost != *host) {
        m_wantBoards = true;
        m_wake.signal();
    }
}

void JiraFeed::report(const Failure &failure)
{
    if (failure.stale)
        return; // asked with credentials that are no longer the ones
    m_lastError = failure.message;
    Q_EMIT changed();
}

QCoro::Task<> JiraFeed::run(CancelToken cancel)
{
    const QPointer<JiraFeed> self(this);
    while (!cancel.isCancelled() && self) {
        while (m_forced && !cancel.isCancelled()) {
            m_forced = false;
            auto pausing = FeedWaits::pause(forcedPause, cancel);
            co_await std::move(pausing);
            if (!self)
                co_return;
        }
        const QString host = siteHost().value_or(QString());
        if (host != m_lastHost) {
            m_lastHost = host;
            resetSignIn();
        }
        const QString key = host + QLatin1Char('/') + QString::number(board());
        if (key != m_lastQuery) {
            m_lastQuery = key;
            resetBoard();
        }
        bool active = false;
        double wait = idleWait;
        const bool retryHolds = m_retryAt && *m_retryAt > Timing::now();
        if (!hasToken() || host.isEmpty() || m_rejected || retryHolds) {
            m_wantBoards = false;
        } else {
            const bool wanted = m_context.pageWanted && m_context.pageWanted();
            const bool boardsDue = !m_boardsAt.isValid() || m_boardsAt.secsTo(Timing::now()) >= boardsAge;
            if (m_wantBoards || (wanted && boardsDue)) {
                auto loading = loadBoards(cancel);
                co_await std::move(loading);
                if (!self)
                    co_return;
                m_wantBoards = false;
                if (wanted) {
                    auto stepping = boardStep(cancel);
                    co_await std::move(stepping);
                    active = true;
                }
            } else if (wanted) {
                m_wantBoards = false;
                auto stepping = boardStep(cancel);
                co_await std::move(stepping);
                active = true;
            } else {
                m_wantBoards = false;
            }
            if (!self)
                co_return;
            wait = active ? activeWait : idleWait;
        }
        if (m_retryAt && *m_retryAt > Timing::now()) {
            const double left = double(Timing::now().msecsTo(*m_retryAt)) / 1000 + 5;
            wait = std::clamp(left, rateFloor, longestWait);
        }
        m_lastWait = wait;
        const std::function<bool()> done = [this, self, active] {
            if (!self || m_forced || m_wantBoards)
                return true;
            const QString now = siteHost().value_or(QString()) + QLatin1Char('/') + QString::number(board());
            return now != m_lastQuery || working() != active;
        };
        auto sleeping = m_wake.sleepUntil(wait, done, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> JiraFeed::boardStep(CancelToken cancel)
{
    // An unset or refused board still counts as an active pass.
    const qint64 chosen = board();
    if (chosen > 0 && chosen != m_missingBoard) {
        auto refreshing = refresh(chosen, cancel);
        co_await std::move(refreshing);
    }
}

QCoro::Task<QJsonObject> JiraFeed::getJSON(QString pathAndQuery, bool aboutBoard, CancelToken cancel)
{
    const QPointer<JiraFeed> self(this);
    const quint64 generation = m_generation;
    const std::optional<QString> host = siteHost();
    if (!host)
        throw Failure{siteSentence()};
    const QUrl base = m_seams.siteBase ? m_seams.siteBase(*host) : QUrl(QStringLiteral("https://") + *host);
    const QUrl url = base.resolved(QUrl(pathAndQuery, QUrl::StrictMode));
    if (!url.isValid() || url.host().isEmpty())
        throw Failure{siteSentence()};
    const QByteArray basic = (email().trimmed() + QLatin1Char(':') + token().trimmed()).toUtf8().toBase64();
    FeedHttp::Request outgoing{.url = url, .timeout = requestTimeout, .credential = true};
    outgoing.headers = {{"Authorization", "Basic " + basic}, {"Accept", "application/json"}};
    outgoing.redirects = FeedHttp::Redirects::sameOrigin;
    std::optional<FeedHttp::Reply> reply;
    QString transport;
    try {
        auto sending = m_http->send(outgoing, cancel);
        reply = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        transport = QStringLiteral("Jira: ") + error.text();
    }
    if (!self || cancel.isCancelled())
        throw CancelledError();
    const bool stale = generation != m_generation;
    if (!reply)
        throw Failure{transport, stale};
    if (stale)
        throw Failure{QString(), true}; // no effect of an answer to old credentials
    const int status = reply->status;
    if (reply->cut)
        throw Failure{QStringLiteral("Jira's answer was larger than 4 MiB. Quillmor tries again in a few minutes.")};
    if (status == 401) {
        m_rejected = true;
        throw Failure{kJiraRejected};
    }
    if (status == 200) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(reply->body, &error);
        if (error.error != QJsonParseError::NoError)
            throw Failure{QStringLiteral("Jira answered with something that is not JSON. Quillmor tries again in a few minutes.")};
        co_return document.object();
    }
    if (status == 404 && aboutBoard) {
        m_missingBoard = board();
        throw Failure{QStringLiteral("This board no longer exists. Choose another under Apps → Jira Board.")};
    }
    if (status == 403 && aboutBoard) {
        m_missingBoard = board();
        throw Failure{QStringLiteral("Your account may not see this board. Choose another under Apps → Jira Board.")};
    }
    if (status == 404)
        throw Failure{QStringLiteral("No Jira found at ") + *host + QStringLiteral(". Check the site.")};
    if (status == 429) {
        const double seconds = std::min(reply->seconds("Retry-After").value_or(300), longestWait);
        m_retryAt = Timing::now().addMSecs(qint64(seconds * 1000));
        throw Failure{QStringLiteral("Jira asked Quillmor to slow down. It tries again in a few minutes.")};
    }
    throw Failure{QStringLiteral("Jira answered %1. Quillmor tries again in a few minutes.").arg(status)};
}

QCoro::Task<> JiraFeed::loadMe(CancelToken cancel)
{
    auto asking = getJSON(QStringLiteral("/rest/api/3/myself"), false, cancel);
    const QJsonObject me = co_await std::move(asking);
    const QJsonValue id = me.value(QLatin1String("accountId"));
    const QJsonValue name = me.value(QLatin1String("displayName"));
    m_accountId = id.isString() ? OptionalText(id.toString()) : std::nullopt;
    m_displayName = name.isString() ? OptionalText(name.toString()) : std::nullopt;
    Q_EMIT changed();
}

QCoro::Task<> JiraFeed::loadBoards(CancelToken cancel)
{
    const QPointer<JiraFeed> self(this);
    try {
        if (!m_accountId) {
            auto signingIn = loadMe(cancel);
            co_await std::move(signingIn);
        }
        QList<Board> collected;
        qint64 startAt = 0;
        while (collected.size() < maxBoards) {
            auto asking = getJSON(QStringLiteral("/rest/agile/1.0/board?maxResults=50&startAt=") + QString::number(startAt), false, cancel);
            const QJsonObject answer = co_await std::move(asking);
            const QJsonArray values = answer.value(QLatin1String("values")).toArray();
            for (const QJsonValue &value : values) {
                const QJsonObject object = value.toObject();
                const QJsonValue id = object.value(QLatin1String("id"));
                if (!id.isDouble() || !std::isfinite(id.toDouble()))
                    continue;
                Board board;
                board.id = qint64(std::clamp(id.toDouble(), -9.0e15, 9.0e15));
                const QJsonValue name = object.value(QLatin1String("name"));
                board.name = name.isString() ? name.toString() : QStringLiteral("Board ") + QString::number(board.id);
                const QJsonValue project = object.value(QLatin1String("location")).toObject().value(QLatin1String("projectKey"));
                board.project = project.isString() ? project.toString() : QString();
                const QJsonValue type = object.value(QLatin1String("type"));
                board.type = type.isString() ? type.toString() : QString();
                collected.append(board);
            }
            startAt += values.size();
            const QJsonValue last = answer.value(QLatin1String("isLast"));
            if (values.isEmpty() || !last.isBool() || last.toBool())
                break;
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(collected.begin(), collected.end(), [&collator](const Board &a, const Board &b) { return collator.compare(a.name, b.name) < 0; });
        m_boards = collected;
        m_boardsAt = Timing::now();
        m_boardsHost = siteHost().value_or(QString());
        if (board() == 0 || (m_lastError && m_lastError->startsWith(QLatin1String("Jira didn't accept"))))
            m_lastError.reset();
        Q_EMIT changed();
    } catch (const Failure &failure) {
        if (self)
            report(failure);
    } catch (const CancelledError &) {
    }
}

QCoro::Task<> JiraFeed::refresh(qint64 board, CancelToken cancel)
{
    const QPointer<JiraFeed> self(this);
    try {
        if (!m_accountId) {
            auto signingIn = loadMe(cancel);
            co_await std::move(signingIn);
        }
        if (!m_configAt.isValid() || m_configAt.secsTo(Timing::now()) >= configAge) {
            auto asking = getJSON(QStringLiteral("/rest/agile/1.0/board/%1/configuration").arg(board), true, cancel);
            const QJsonObject config = co_await std::move(asking);
            const QJsonValue name = config.value(QLatin1String("name"));
            m_boardName = name.isString() ? name.toString() : QString();
            const QJsonValue type = config.value(QLatin1String("type"));
            if (type.isString()) {
                m_boardType = type.toString();
            } else {
                const auto listed = std::find_if(m_boards.begin(), m_boards.end(), [board](const Board &b) { return b.id == board; });
                if (listed != m_boards.end())
                    m_boardType = listed->type;
            }
            QJsonArray columns;
            for (const QJsonValue &column : config.value(QLatin1String("columnConfig")).toObject().value(QLatin1String("columns")).toArray()) {
                if (column.isObject())
                    columns.append(column);
            }
            m_columnsConfig = columns;
            m_columnCount = int(std::count_if(columns.begin(), columns.end(), [](const QJsonValue &column) {
                return !column.toObject().value(QLatin1String("statuses")).toArray().isEmpty();
            }));
            m_configAt = Timing::now();
            Q_EMIT changed();
        }
        const QString jql = m_boardType == u"scrum" ? QStringLiteral("sprint in openSprints()")
                                                    : QStringLiteral("statusCategory != Done OR updated >= -14d");
        QJsonArray collected;
        qint64 startAt = 0;
        while (collected.size() < maxIssues) {
            if (cancel.isCancelled() || !self)
                co_return;
            const QByteArray query = FormEncoding::encode({{QStringLiteral("maxResults"), QStringLiteral("100")},
                                                           {QStringLiteral("startAt"), QString::number(startAt)},
                                                           {QStringLiteral("fields"), QStringLiteral("summary,status,assignee,priority,issuetype,updated,duedate")},
                                                           {QStringLiteral("jql"), jql}});
            auto asking = getJSON(QStringLiteral("/rest/agile/1.0/board/%1/issue?").arg(board) + QString::fromLatin1(query), true, cancel);
            const QJsonObject answer = co_await std::move(asking);
            const QJsonArray page = answer.value(QLatin1String("issues")).toArray();
            for (const QJsonValue &issue : page) {
                if (issue.isObject())
                    collected.append(issue);
            }
            startAt += page.size();
            const double total = answer.value(QLatin1String("total")).toDouble(0);
            if (page.isEmpty() || double(startAt) >= total)
                break;
        }
        m_issues = collected;
        m_lastError.reset();
        m_updatedAt = Timing::now();
        Q_EMIT changed();
    } catch (const Failure &failure) {
        if (self)
            report(failure);
    } catch (const CancelledError &) {
    }
}
