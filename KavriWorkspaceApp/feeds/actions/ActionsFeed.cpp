/*
 * Runs the GitHub Actions page's polling loop. run() wakes, checks the token and the query
 * settings, pauses briefly after a forced wake, and calls refresh() when the page is wanted and no
 * rate wait holds. refresh() reloads the repository list through loadRepos() once it is older than
 * listAge. It then asks each repository for its recent runs, with that repository's stored ETag,
 * and keeps runs and ETags per repository. request() builds each call with the bearer token and
 * marks an answer stale when m_generation moved while it was on its way, so answers asked with an
 * old token are dropped. Errors reach m_lastError through setError(), which emits changed().
 */
#include "feeds/actions/ActionsFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "core/AppSettings.h"
#include "feeds/actions/ActionsRateLimit.h"
#include "foundation/FormEncoding.h"
#include "foundation/InternetDate.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

struct ActionsFeed::Got {
    std::optional<FeedHttp::Reply> reply;
    std::optional<Failure> failure;
    bool stale = false; // the credential changed while the answer was on its way
};

namespace {
const QString kRejected = QStringLiteral("GitHub didn't accept the token. Check it hasn't expired.");
const QString kForbidden = QStringLiteral("The token may not read Actions. Give it Actions read-only access.");

// The body of a 200 as a JSON value; none when it is not JSON at all.
std::optional<QJsonDocument> jsonOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}
} // namespace

ActionsFeed::ActionsFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
{
    // Remembered so that run() calls tokenChanged() only when the hub's token differs from this
    // one, not on its first pass.
    m_seenToken = token();
}

ActionsFeed::~ActionsFeed() = default;

void ActionsFeed::start()
{
    // The loop runs under the CancelToken that m_loop hands out here; stop() cancels it through
    // the same handle.
    run(m_loop.restart());
}

void ActionsFeed::stop()
{
    m_loop.cancel();
}

QString ActionsFeed::token() const
{
    // A context without a secret getter counts as having no token.
    return m_context.secret ? m_context.secret(tokenName) : QString();
}

bool ActionsFeed::hasToken() const
{
    // A token of only white space counts as absent; request() sends the trimmed form.
    return !token().trimmed().isEmpty();
}

qint64 ActionsFeed::days() const
{
    // 7 days is the fallback given to setting(); ActionsPage::settingsOf uses the same default.
    return m_context.setting(&AppSettings::actionsDays, qint64(7));
}

bool ActionsFeed::forks() const
{
    return m_context.setting(&AppSettings::actionsForks, false);
}

bool ActionsFeed::wanted() const
{
    // An unset pageWanted callback counts as not wanted, so no pass asks GitHub.
    return m_context.pageWanted && m_context.pageWanted();
}

QString ActionsFeed::queryKey() const
{
    // Example: 7 days without forks gives "7/false". run() compares this key with m_lastQuery to
    // drop runs fetched under other settings.
    return QString::number(days()) + QLatin1Char('/') + (forks() ? QStringLiteral("true") : QStringLiteral("false"));
}

QList<ActionsRuns::Run> ActionsFeed::storedRuns() const
{
    // Runs of every repository flattened in hash order; callers that need an order sort them
    // through ActionsRuns.
    QList<ActionsRuns::Run> all;
    for (const QList<ActionsRuns::Run> &runs : m_runs)
        all += runs;
    return all;
}

bool ActionsFeed::anyRunning() const
{
    // Decides whether the loop sleeps runningWait (60 s) or quietWait (180 s).
    for (const QList<ActionsRuns::Run> &runs : m_runs) {
        if (std::any_of(runs.begin(), runs.end(), [](const ActionsRuns::Run &run) { return run.state() == ActionsRuns::State::running; }))
            return true;
    }
    return false;
}

void ActionsFeed::setError(const OptionalText &error)
{
    // Emits changed() even when the text is the same as before, so views redraw.
    m_lastError = error;
    Q_EMIT changed();
}

void ActionsFeed::forget()
{
    // Clears what GitHub returned but keeps the error, update time, refusal and rate wait;
    // tokenChanged() resets the ones it needs itself.
    m_repos.clear();
    m_reposAt = QDateTime();
    m_runs.clear();
    m_etags.clear();
}

void ActionsFeed::tokenChanged()
{
    m_seenToken = token();
    // Bumping the generation makes request() mark answers still on their way as stale, so nothing
    // read with the old token lands after the wipe.
    ++m_generation;
    forget();
    m_lastError.reset();
    m_updatedAt.reset();
    m_rejected = false;
    // m_forced ends the current sleep through the done check, and the next pass starts with the
    // short forcedPause.
    m_forced = true;
    Q_EMIT changed();
    // Wakes the sleeping loop so that its done check sees m_forced.
    m_wake.signal();
}

void ActionsFeed::refreshNow()
{
    // Unlike tokenChanged(), this keeps the stored runs and the error on screen. Only the list age
    // and the validators go, so the next pass reads everything again with full answers.
    ++m_generation;
    m_reposAt = QDateTime();
    m_etags.clear();
    m_rejected = false;
    // Dropping the rate wait lets the next pass ask at once, even if GitHub had asked to wait.
    m_rateUntil.reset();
    m_forced = true;
    m_wake.signal();
}

QCoro::Task<> ActionsFeed::run(CancelToken cancel)
{
    // The feed can be deleted while the coroutine is suspended. self then turns null, and each
    // resume point checks it before touching members.
    const QPointer<ActionsFeed> self(this);
    while (!cancel.isCancelled() && self) {
        // Checked before each pass, so a token stored without a call to tokenChanged() is still
        // noticed here.
        if (token() != m_seenToken)
            tokenChanged();
        const QString key = queryKey();
        // Another days or forks setting means the stored runs answer a different query, so they
        // and their ETags go and the list is reloaded.
        if (key != m_lastQuery) {
            m_lastQuery = key;
            m_reposAt = QDateTime();
            m_runs.clear();
            m_etags.clear();
        }
        // A forced pass first waits forcedPause (1.5 s) before asking anything.
        if (m_forced) {
            // A cancellation during the pause does not end the pass.
            auto pausing = FeedWaits::pause(forcedPause, CancelToken());
            co_await std::move(pausing);
            if (!self)
                co_return;
        }
        m_forced = false;

        // Without a token, after a 401, or while unwanted, the pass asks nothing and sleeps
        // idleWait (600 s).
        const bool working = hasToken() && !m_rejected && wanted();
        double wait = idleWait;
        if (working) {
            // While a rate wait is still ahead no request goes out, but the sleep below is still
            // set from it.
            if (!m_rateUntil || *m_rateUntil <= Timing::now()) {
                auto refreshing = refresh(cancel);
                co_await std::move(refreshing);
                if (!self)
                    co_return;
            }
            wait = anyRunning() ? runningWait : quietWait;
            // Example: a reset 100 s ahead gives 105 s; one 10 s ahead gives 15 s, raised to
            // rateFloor (30 s).
            if (m_rateUntil && *m_rateUntil > Timing::now())
                wait = ActionsRateLimit::waitUntil(*m_rateUntil, Timing::now(), rateFloor, longestWait);
        }
        m_lastWait = wait;
        // The sleep ends early once this turns true: the feed is gone, a pass is forced, the token
        // or query changed, or the token vanished or was refused during a working sleep.
        const std::function<bool()> done = [this, self, working] {
            if (!self || m_forced || token() != m_seenToken || queryKey() != m_lastQuery)
                return true;
            const bool present = hasToken();
            if (working && (!present || m_rejected))
                return true;
            // Example: during an idle sleep with a usable token, the sleep ends once the page
            // becomes wanted, because wanted() now differs from working.
            return present && !m_rejected && wanted() != working;
        };
        auto sleeping = m_wake.sleepUntil(wait, done, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<ActionsFeed::Got> ActionsFeed::request(QUrl url, std::optional<QString> etag, CancelToken cancel)
{
    const QPointer<ActionsFeed> self(this);
    // Captured before sending; compared after the reply, it tells whether tokenChanged() or
    // refreshNow() ran in between.
    const quint64 generation = m_generation;
    FeedHttp::Request outgoing{.url = url, .timeout = requestTimeout, .credential = true};
    outgoing.headers = {{"Authorization", "Bearer " + token().trimmed().toUtf8()},
                        {"Accept", "application/vnd.github+json"},
                        {"X-GitHub-Api-Version", "2022-11-28"}};
    // With a stored ETag GitHub may answer 304, and the stored runs stand.
    if (etag)
        outgoing.headers.append({"If-None-Match", etag->toUtf8()});
    // Only same-origin redirects are allowed, since the request carries the token.
    outgoing.redirects = FeedHttp::Redirects::sameOrigin;
    Got got;
    try {
        auto sending = m_http->send(outgoing, cancel);
        got.reply = co_await std::move(sending);
    } catch (const CancelledError &) {
        throw;
    } catch (const HttpTransportError &error) {
        got.failure = Failure{QStringLiteral("GitHub: ") + error.text()};
    } catch (const std::exception &error) {
        got.failure = Failure{QStringLiteral("GitHub: ") + QString::fromUtf8(error.what())};
    }
    // A deleted feed is reported as cancellation, which each caller's catch turns into a quiet
    // end.
    if (!self)
        throw CancelledError();
    got.stale = generation != m_generation;
    // A reply marked cut is not used, whatever its status; the pass ends with this sentence.
    if (got.reply && got.reply->cut)
        got.failure = Failure{QStringLiteral("GitHub's answer was larger than 4 MiB. Quillmor tries again in a few minutes.")};
    co_return got;
}

QCoro::Task<> ActionsFeed::refresh(CancelToken cancel)
{
    const QPointer<ActionsFeed> self(this);
    // The list is reloaded when it was never loaded or is older than listAge (1800 s).
    // refreshNow() and a query change clear m_reposAt to force this.
    if (!m_reposAt.isValid() || m_reposAt.secsTo(Timing::now()) >= listAge) {
        std::optional<Failure> failure;
        try {
            auto loading = loadRepos(cancel);
            failure = co_await std::move(loading);
        } catch (const CancelledError &) {
            co_return;
        }
        if (!self)
            co_return;
        if (failure) {
            // An empty message means the answer was stale; the error is left as it was.
            if (!failure->message.isEmpty())
                setError(failure->message);
            co_return;
        }
    }
    // The days setting turned into a UTC date that serves as the lower bound of the runs'
    // "created" filter.
    const QString since = ActionsRuns::since(days(), Timing::now());
    const QUrl base = m_seams.apiBase.isEmpty() ? FeedHosts::base(FeedHosts::githubAPI) : m_seams.apiBase;
    // A copy, so the loop walks a fixed list even if m_repos changes while a request is awaited.
    const QStringList repos = m_repos;
    int forbidden = 0;
    bool dropped = false;
    // Repositories are asked one after another, so a failure ends the pass with the runs already
    // stored for the others kept.
    for (const QString &repo : repos) {
        if (cancel.isCancelled())
            co_return;
        QUrl url = FeedHosts::endpoint(base, QStringLiteral("/repos/") + repo + QStringLiteral("/actions/runs"));
        url.setQuery(QString::fromLatin1(FormEncoding::encode({{QStringLiteral("per_page"), QStringLiteral("10")},
                                                               {QStringLiteral("created"), QStringLiteral(">=") + since}})),
                     QUrl::StrictMode);
        // A repository name that yields an invalid URL is skipped without an error.
        if (!url.isValid())
            continue;
        Got got;
        try {
            auto asking = request(url, m_etags.contains(repo) ? std::optional<QString>(m_etags.value(repo)) : std::nullopt, cancel);
            got = co_await std::move(asking);
        } catch (const CancelledError &) {
            co_return;
        }
        if (!self)
            co_return;
        // Later repositories are still asked, now with the new token, but the pass ends without
        // setting the update time.
        if (got.stale) {
            dropped = true; // asked with a token that is no longer the one
            continue;
        }
        if (got.failure) {
            setError(got.failure->message);
            co_return;
        }
        const FeedHttp::Reply &reply = *got.reply;
        // A 200 replaces this repository's runs and its ETag and redraws at once, before the other
        // repositories answer.
        if (reply.status == 200) {
            const std::optional<QJsonDocument> document = jsonOf(reply.body);
            if (!document) {
                setError(QStringLiteral("GitHub answered with something that is not JSON. Quillmor tries again in a few minutes."));
                co_return;
            }
            m_runs.insert(repo, ActionsRuns::parse(document->object(), repo));
            if (const std::optional<QByteArray> etag = reply.header("ETag"))
                m_etags.insert(repo, QString::fromLatin1(*etag));
            Q_EMIT changed();
        } else if (reply.status == 304) {
            // The stored runs stand.
        } else if (reply.status == 403 && !ActionsRateLimit::exhausted(reply)) {
            // A 403 that is not a used-up limit drops this repository's runs and counts it. Only
            // when every repository is refused does the pass end with kForbidden.
            m_runs.remove(repo);
            m_etags.remove(repo);
            ++forbidden;
        } else if (reply.status == 404) {
            // A 404 drops this repository's runs without an error.
            m_runs.remove(repo);
            m_etags.remove(repo);
        } else {
            // Any other status, 401 and rate limits included, ends the pass; failureOf() also sets
            // m_rejected or m_rateUntil.
            setError(ActionsRateLimit::failureOf(reply, m_rejected, m_rateUntil));
            co_return;
        }
    }
    if (dropped)
        co_return; // the pass that follows the change reads them again
    // Example: three repositories all answering 403 give the access sentence; two of three still
    // count as success. An empty list counts as success too.
    if (forbidden > 0 && forbidden == repos.size()) {
        setError(kForbidden);
        co_return;
    }
    // Success clears the error and stamps the update time that the card shows.
    m_lastError.reset();
    m_updatedAt = Timing::now();
    Q_EMIT changed();
}

// Reads up to maxListPages pages of 100 repositories each and keeps those that are not archived,
// forks only when the setting asks for them, and pushed within days + 30 days. Of these it keeps
// the maxRepos names with the latest push.
QCoro::Task<std::optional<ActionsFeed::Failure>> ActionsFeed::loadRepos(CancelToken cancel)
{
    const QPointer<ActionsFeed> self(this);
    const QUrl base = m_seams.apiBase.isEmpty() ? FeedHosts::base(FeedHosts::githubAPI) : m_seams.apiBase;
    QUrl next = FeedHosts::endpoint(base, QStringLiteral("/user/repos"));
    next.setQuery(QStringLiteral("per_page=100&sort=pushed&affiliation=owner,collaborator,organization_member"), QUrl::StrictMode);
    QList<QJsonObject> collected;
    for (int page = 0; page < maxListPages; ++page) {
        auto asking = request(next, std::nullopt, cancel);
        const Got got = co_await std::move(asking);
        // A Failure with an empty message tells refresh() to end the pass without setting an
        // error.
        if (!self)
            co_return Failure{};
        if (got.stale)
            co_return Failure{};
        if (got.failure)
            co_return got.failure;
        const FeedHttp::Reply &reply = *got.reply;
        // Any status but 200 ends the load through failureOf(), which may set the refusal or the
        // rate wait.
        if (reply.status != 200)
            co_return Failure{ActionsRateLimit::failureOf(reply, m_rejected, m_rateUntil)};
        const std::optional<QJsonDocument> document = jsonOf(reply.body);
        if (!document)
            co_return Failure{QStringLiteral("GitHub answered with something that is not JSON. Quillmor tries again in a few minutes.")};
        // Elements that are not objects are skipped; a top-level object gives an empty array.
        for (const QJsonValue &element : document->array()) {
            if (element.isObject())
                collected.append(element.toObject());
        }
        const std::optional<QByteArray> link = reply.header("Link");
        const std::optional<QUrl> following = ActionsRuns::nextLink(link ? std::optional<QString>(QString::fromLatin1(*link)) : std::nullopt);
        // The answer must not choose where the token goes: only pages of the API itself.
        if (!following || !FeedHttp::sameOrigin(base, base.resolved(*following)))
            break;
        next = base.resolved(*following);
    }

    // Example: with 7 days, the cut-off is 37 days back; repositories last pushed before it are
    // left out.
    const QDateTime cutOff = Timing::now().addSecs(-(days() + 30) * 86400);
    const bool withForks = forks();
    struct Counted {
        QString name;
        QDateTime pushed;
    };
    QList<Counted> counted;
    for (const QJsonObject &repo : std::as_const(collected)) {
        const QJsonValue name = repo.value(QLatin1String("full_name"));
        const QJsonValue pushedText = repo.value(QLatin1String("pushed_at"));
        if (!name.isString() || repo.value(QLatin1String("archived")) == QJsonValue(true))
            continue;
        if (!withForks && repo.value(QLatin1String("fork")) == QJsonValue(true))
            continue;
        const std::optional<QDateTime> pushed = pushedText.isString() ? InternetDate::read(pushedText.toString()) : std::nullopt;
        if (!pushed || *pushed < cutOff)
            continue;
        counted.append({name.toString(), *pushed});
    }
    // Newest push first; the sort is stable, so equal times keep GitHub's order.
    std::stable_sort(counted.begin(), counted.end(), [](const Counted &a, const Counted &b) { return a.pushed > b.pushed; });
    m_repos.clear();
    // At most maxRepos (30) names.
    for (const Counted &repo : std::as_const(counted).first(std::min<qsizetype>(counted.size(), maxRepos)))
        m_repos.append(repo.name);
    m_reposAt = Timing::now();
    // Runs and ETags of repositories that have left the list are erased, so the card stops showing
    // them.
    for (auto it = m_runs.begin(); it != m_runs.end();)
        it = m_repos.contains(it.key()) ? std::next(it) : m_runs.erase(it);
    for (auto it = m_etags.begin(); it != m_etags.end();)
        it = m_repos.contains(it.key()) ? std::next(it) : m_etags.erase(it);
    Q_EMIT changed();
    co_return std::nullopt;
}
