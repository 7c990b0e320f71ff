// The working half of the Strava feed: the loop and its rules, the reads of activities and
// totals, the rate-limit bookkeeping and the card.
#include "feeds/strava/StravaFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "foundation/Json.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
const QString kStravaApiBase = QStringLiteral("/api/v3");
const QString kStravaNoActivityScope = QStringLiteral("Strava access without activities: connect again and tick “View data about your activities”.");

// Floor division for times before 1970 too.
qint64 stravaFloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace

// ---- Rules

QDateTime StravaFeed::distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

bool StravaFeed::due(const Pace &p)
{
    return p.connected && p.hasClient && (p.wanted || p.kick) && p.now >= p.pausedUntil
           && (p.kick || p.fetchedAt.secsTo(p.now) >= refreshSpacing);
}

double StravaFeed::waitAfter(const Pace &p)
{
    if (!(p.connected && p.hasClient && p.wanted))
        return idleWait;
    const QDateTime next = std::max(p.fetchedAt.addSecs(refreshSpacing), p.pausedUntil);
    return std::clamp(double(p.now.msecsTo(next)) / 1000, shortestWait, double(refreshSpacing));
}

bool StravaFeed::wakeEnds(const Pace &p)
{
    return p.kick
           || (p.connected && p.hasClient && p.wanted && p.now >= p.pausedUntil && p.fetchedAt.secsTo(p.now) >= refreshSpacing);
}

QDateTime StravaFeed::nextQuarter(const QDateTime &now)
{
    return QDateTime::fromSecsSinceEpoch((stravaFloorDiv(now.toSecsSinceEpoch(), 900) + 1) * 900 + 5, Qt::UTC);
}

QDateTime StravaFeed::nextMidnight(const QDateTime &now)
{
    return QDateTime::fromSecsSinceEpoch((stravaFloorDiv(now.toSecsSinceEpoch(), 86400) + 1) * 86400 + 5, Qt::UTC);
}

std::optional<std::pair<qint64, qint64>> StravaFeed::pair(const QByteArray &value)
{
    QList<qint64> numbers;
    for (const QString &piece : QString::fromLatin1(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> n = Json::parseInt64(TextTrim::spacesAndTabs(piece)))
            numbers.append(*n);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers.at(0), numbers.at(1)};
}

std::optional<StravaFeed::Usage> StravaFeed::rate(const Answer &answer)
{
    const auto header = [&answer](const char *first, const char *fallback) {
        std::optional<std::pair<qint64, qint64>> found = pair(answer.header(first).value_or(QByteArray()));
        return found ? found : pair(answer.header(fallback).value_or(QByteArray()));
    };
    const auto used = header("X-ReadRateLimit-Usage", "X-RateLimit-Usage");
    if (!used)
        return std::nullopt;
    const auto limits = header("X-ReadRateLimit-Limit", "X-RateLimit-Limit");
    if (!limits)
        return std::nullopt;
    return Usage{used->first, limits->first, used->second, limits->second};
}

std::optional<QDateTime> StravaFeed::pauseFor(const Usage &usage, const QDateTime &now)
{
    // Wide arithmetic: a limit near the end of the range must not wrap.
    if (__int128(usage.day) >= __int128(usage.dayLimit) - 10)
        return nextMidnight(now);
    if (__int128(usage.shortUsed) >= __int128(usage.shortLimit) - 5)
        return nextQuarter(now);
    return std::nullopt;
}

QString StravaFeed::sentence(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Kind::http:
        if (failure.status == 429)
            return QStringLiteral("Strava's request limit is reached; Quillmor waits for the next window.");
        return QStringLiteral("Strava answered ") + QString::number(failure.status) + (failure.text ? QStringLiteral(": ") + *failure.text : QString());
    case Failure::Kind::network:
        return failure.text.value_or(QString());
    case Failure::Kind::revoked:
        return QStringLiteral("Strava no longer accepts Quillmor's access. Connect again.");
    }
    return {};
}

// ---- The loop

void StravaFeed::start()
{
    start(m_context.pageWanted ? m_context.pageWanted : std::function<bool()>([] { return false; }));
}

void StravaFeed::start(std::function<bool()> wanted)
{
    run(std::move(wanted), m_loop.restart());
}

void StravaFeed::stop()
{
    m_loop.cancel();
}

StravaFeed::Pace StravaFeed::pace(bool wanted) const
{
    return Pace{connected(), hasClient(), wanted, m_kick, Timing::now(), m_fetchedAt, m_pausedUntil};
}

QCoro::Task<> StravaFeed::run(std::function<bool()> wanted, CancelToken cancel)
{
    const QPointer<StravaFeed> self(this);
    while (!cancel.isCancelled() && self) {
        if (due(pace(wanted()))) {
            m_kick = false;
            auto reading = refresh(cancel);
            co_await std::move(reading);
            if (!self || cancel.isCancelled())
                co_return;
        }
        const double wait = waitAfter(pace(wanted()));
        m_lastWait = wait;
        const std::function<bool()> ends = [this, self, wanted] { return !self || wakeEnds(pace(wanted())); };
        auto sleeping = m_wake.sleepUntil(wait, ends, cancel);
        co_await std::move(sleeping);
    }
}

// ---- Reads

QCoro::Task<> StravaFeed::refresh(CancelToken cancel)
{
    const QPointer<StravaFeed> self(this);
    const quint64 generation = m_generation;
    m_fetchedAt = Timing::now();
    try {
        const QDateTime lastWeek = StravaData::weekStarts(m_fetchedAt, StravaData::Calendar::current()).second;
        QList<StravaActivity> list;
        for (int page = 1; page <= lastPage; ++page) {
            auto asking = get(QStringLiteral("/athlete/activities?per_page=%1&page=%2").arg(pageSize).arg(page), false, generation, cancel);
            const QByteArray body = co_await std::move(asking);
            const QJsonDocument document = QJsonDocument::fromJson(body);
            const StravaRead<QList<StravaActivity>> read =
                StravaActivity::listFromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue());
            if (!read)
                throw Unreadable{read.error};
            list.append(*read);
            QDateTime oldest;
            for (const StravaActivity &activity : *read) {
                const std::optional<QDateTime> start = StravaData::iso(activity.start_date);
                if (start && (!oldest.isValid() || *start < oldest))
                    oldest = *start;
            }
            if (!oldest.isValid())
                oldest = distantPast();
            if (read->size() < pageSize || oldest < lastWeek)
                break;
        }
        if (generation != m_generation)
            throw Stale();
        m_activities = list;
        std::optional<QDateTime> newest;
        m_latestID.reset();
        for (const StravaActivity &activity : std::as_const(m_activities)) {
            const std::optional<QDateTime> start = StravaData::iso(activity.start_date);
            if (start && (!newest || *start > *newest)) {
                newest = start;
                m_latestID = activity.id;
            }
        }
        note();
        if (m_tokens && (!m_stats || m_statsAt.secsTo(Timing::now()) > statsAge || m_statsForLatest != m_latestID)) {
            auto asking = get(QStringLiteral("/athletes/%1/stats").arg(m_tokens->athleteID), false, generation, cancel);
            const QByteArray body = co_await std::move(asking);
            const QJsonDocument document = QJsonDocument::fromJson(body);
            const StravaRead<StravaStats> read = StravaStats::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
            if (!read)
                throw Unreadable{read.error};
            if (generation != m_generation)
                throw Stale();
            m_stats = *read;
            m_statsAt = Timing::now();
            m_statsForLatest = m_latestID;
        }
        m_lastError.reset();
        m_updatedAt = Timing::now();
        note();
    } catch (const Failure &failure) {
        if (self && (generation == m_generation || failure.disconnected)) {
            m_lastError = sentence(failure);
            note();
        }
    } catch (const Unreadable &unreadable) {
        if (self && generation == m_generation) {
            m_lastError = QStringLiteral("Could not read Strava's answer: ") + unreadable.description;
            note();
        }
    } catch (const Stale &) {
    } catch (const CancelledError &) {
    }
}

QCoro::Task<QByteArray> StravaFeed::get(QString path, bool retried, quint64 generation, CancelToken cancel)
{
    const QPointer<StravaFeed> self(this);
    auto asking = accessToken(cancel);
    const QString token = co_await std::move(asking);
    if (!self)
        throw CancelledError();
    if (generation != m_generation)
        throw Stale();
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    QUrl url = endpoint(kStravaApiBase + (mark < 0 ? path : path.left(mark)));
    if (mark >= 0)
        url.setQuery(path.mid(mark + 1), QUrl::StrictMode);
    if (!url.isValid())
        throw Failure::network(QStringLiteral("bad URL"));
    FeedHttp::Request request{.url = url,
                              .timeout = requestTimeout,
                              .cap = bodyCap,
                              .redirects = FeedHttp::Redirects::sameOrigin,
                              .credential = true};
    request.headers = {{"Authorization", "Bearer " + token.toLatin1()}};
    auto sending = send(request, cancel);
    const Answer answer = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    noteRate(answer, generation);
    switch (answer.status) {
    case 401:
        if (retried)
            throw Failure::revoked();
        if (generation != m_generation)
            throw Stale();
        if (m_tokens) {
            StravaTokens expired = *m_tokens;
            expired.expiresAt = 0;
            saveTokens(expired);
        }
        {
            auto again = get(path, true, generation, cancel);
            co_return co_await std::move(again);
        }
    case 200:
        if (answer.cut)
            throw Unreadable{QStringLiteral("the answer is larger than 8 MiB.")};
        co_return answer.body;
    case 429:
        m_pausedUntil = nextQuarter(Timing::now());
        throw Failure::http(429, std::nullopt);
    default:
        throw Failure::http(answer.status, StravaData::errorMessage(answer.body));
    }
}

void StravaFeed::noteRate(const Answer &answer, quint64 generation)
{
    const std::optional<Usage> usage = rate(answer);
    if (!usage)
        return;
    if (generation == m_generation)
        m_usage = usage;
    if (const std::optional<QDateTime> pause = pauseFor(*usage, Timing::now()))
        m_pausedUntil = *pause;
    note();
}

// ---- The card

QJsonObject StravaFeed::snapshot() const
{
    AppSettings *settings = m_context.settings ? m_context.settings() : nullptr;
    const bool metric = !settings || settings->units() != AppSettings::Units::imperial;
    const bool clock24h = !settings || settings->clock24h();
    return snapshot(metric, clock24h);
}

QJsonObject StravaFeed::snapshot(bool metric, bool clock24h) const
{
    const QDateTime now = Timing::now();
    QJsonObject card{{QStringLiteral("hasClient"), hasClient()},
                     {QStringLiteral("connected"), connected()},
                     {QStringLiteral("at"), now.toSecsSinceEpoch()}};
    if (m_tokens) {
        card.insert(QStringLiteral("athlete"), m_tokens->firstName);
        if (!m_tokens->scope.contains(QLatin1String("activity:read")))
            card.insert(QStringLiteral("error"), kStravaNoActivityScope);
    }
    if (connected() && m_updatedAt) {
        const QJsonObject data = StravaData::snapshot(m_activities, m_stats, now, StravaData::Units{metric, clock24h}, StravaData::Calendar::current());
        for (auto it = data.begin(); it != data.end(); ++it)
            card.insert(it.key(), it.value());
        card.insert(QStringLiteral("updated"), m_updatedAt->toSecsSinceEpoch());
    }
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    return card;
}
