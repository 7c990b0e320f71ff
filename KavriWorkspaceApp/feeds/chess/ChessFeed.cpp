#include "feeds/chess/ChessFeed.h"

#include "core/AppInfo.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/chess/Chess.h"
#include "feeds/chess/ChessCard.h"
#include "feeds/chess/ChessPage.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {
// How old each resource's answer may grow before it is asked again, in seconds.
constexpr double kChessGamesAge = 85;
constexpr double kChessStatsAge = 600;
constexpr double kChessProfileAge = 21600;
constexpr double kChessArchivesAge = 21600;
constexpr double kChessArchivesMissingMonthAge = 600;
constexpr double kChessNewestMonthAge = 290;
constexpr double kChessOlderMonthAge = 21600;
constexpr double kChessPuzzleAge = 10800;
constexpr qsizetype kChessMonthsKept = 2;

const QString kChessGames = QStringLiteral("games");
const QString kChessStats = QStringLiteral("stats");
const QString kChessProfile = QStringLiteral("profile");
const QString kChessArchives = QStringLiteral("archives");
const QString kChessPuzzle = QStringLiteral("puzzle");
const QString kChessUnreadable = QStringLiteral("Chess.com sent something Quillmor couldn't read.");

// The JSON of an answer. A month archive can run to megabytes, which take longer to read
// than the main thread may stop for: those are read on a thread of their own.
QCoro::Task<std::optional<QJsonValue>> decodeAnswer(QByteArray body)
{
    if (body.size() <= ChessFeed::inlineDecodeLimit)
        co_return Json::parseValue(body);
    QPromise<std::optional<QJsonValue>> promise;
    QFuture<std::optional<QJsonValue>> future = promise.future();
    QThread *worker = QThread::create([promise = std::move(promise), body = std::move(body)]() mutable {
        promise.start();
        promise.addResult(Json::parseValue(body));
        promise.finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    co_return co_await future;
}
} // namespace

ChessFeed::ChessFeed(FeedContext context, Options options)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_base(options.apiBase.isEmpty() ? FeedHosts::base(FeedHosts::chessAPI) : options.apiBase)
    , m_websiteHost(options.websiteHost.isEmpty() ? QString::fromLatin1(FeedHosts::chessWebsite) : options.websiteHost)
    , m_http(options.http ? options.http : new FeedHttp(this))
{
}

ChessFeed::ChessFeed(FeedContext context)
    : ChessFeed(std::move(context), Options{})
{
}

ChessFeed::~ChessFeed() = default;

void ChessFeed::start()
{
    run(m_loop.restart());
}

void ChessFeed::stop()
{
    m_loop.cancel();
}

QString ChessFeed::user() const
{
    return Chess::cleanUsername(ChessPage::settingsOf(m_context).user, m_websiteHost).value_or(QString());
}

void ChessFeed::refreshNow()
{
    m_fetchedAt.clear();
    m_etags.clear();
    m_unknown = false;
    m_rateUntilMs.reset();
    m_forced = true;
    m_wake.signal();
}

QJsonObject ChessFeed::snapshot() const
{
    return ChessCard::snapshot(m_built, m_me, Timing::now(), m_lastError);
}

std::optional<Feed::HomeLine> ChessFeed::homeLine() const
{
    return ChessCard::homeLine(m_built);
}

// ---- The rules

double ChessFeed::passWait(bool active, double pauseLeft)
{
    if (!active)
        return idleWait;
    if (pauseLeft > 0)
        return std::max(pauseLeft + 2, rateFloor);
    return activeWait;
}

bool ChessFeed::due(std::optional<qint64> fetchedMs, double age, qint64 nowMs)
{
    return !fetchedMs || double(nowMs - *fetchedMs) >= age * 1000;
}

double ChessFeed::retryAfter(const std::optional<QByteArray> &header)
{
    if (!header)
        return defaultPause;
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    const QString text = QString::fromLatin1(header->trimmed());
    if (!number.match(text).hasMatch())
        return defaultPause;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return defaultPause;
    return std::clamp(seconds, 0.0, longestPause);
}

QString ChessFeed::monthPath(const QDateTime &now)
{
    const QDate day = now.toTimeZone(QTimeZone::utc()).date();
    const int year = day.isValid() ? day.year() : 2000;
    const int month = day.isValid() ? day.month() : 1;
    return QString::asprintf("/games/%04d/%02d", year, month);
}

bool ChessFeed::archiveAllowed(const QUrl &base, const QString &me, const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || me.isEmpty() || !FeedHttp::sameOrigin(base, url) || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return false;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    prefix += QStringLiteral("/pub/player/") + me + QStringLiteral("/games/");
    const QString path = url.path();
    if (!path.startsWith(prefix))
        return false;
    static const QRegularExpression month(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}/[0-9]{2}")));
    return month.match(QStringView(path).sliced(prefix.size())).hasMatch();
}

bool ChessFeed::storableETag(const QByteArray &tag)
{
    if (tag.size() > longestETag)
        return false;
    return std::none_of(tag.begin(), tag.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
}

// ---- The loop

bool ChessFeed::active() const
{
    return !m_me.isEmpty() && !m_unknown && m_context.pageWanted && m_context.pageWanted();
}

double ChessFeed::pauseLeft() const
{
    if (!m_rateUntilMs)
        return 0;
    return std::max(0.0, double(*m_rateUntilMs - Timing::monotonicMs()) / 1000);
}

bool ChessFeed::isDue(const QString &key, double age) const
{
    const auto found = m_fetchedAt.constFind(key);
    return due(found == m_fetchedAt.cend() ? std::nullopt : std::optional<qint64>(*found), age, Timing::monotonicMs());
}

QString ChessFeed::playerAddress() const
{
    return FeedHosts::endpoint(m_base, QStringLiteral("/pub/player/") + m_me).toString();
}

void ChessFeed::reset(const QString &name)
{
    m_me = name;
    m_profile = {};
    m_stats = {};
    m_current = {};
    m_archives.clear();
    m_months.clear();
    m_fetchedAt.clear();
    m_etags.clear();
    m_built = {};
    m_unknown = false;
    m_rateUntilMs.reset();
    m_lastError.reset();
    m_updatedAt.reset();
    m_summary.reset();
    Q_EMIT changed();
}

void ChessFeed::rebuild()
{
    ChessCard::Input input;
    input.me = m_me;
    input.profile = m_profile;
    input.stats = m_stats;
    input.current = m_current;
    // In the list's order, older month first; a month listed twice counts once.
    QStringList taken;
    for (const QString &address : std::as_const(m_archives)) {
        const auto month = m_months.constFind(address);
        if (month != m_months.cend() && !taken.contains(address)) {
            taken.append(address);
            input.months.append(*month);
        }
    }
    input.puzzle = m_puzzle;
    input.showPuzzle = ChessPage::settingsOf(m_context).showPuzzle;
    input.updatedAt = m_updatedAt;
    input.now = Timing::now();
    input.newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    ChessCard::Built built = ChessCard::build(input);
    m_built = built.card;
    if (built.summary)
        m_summary = built.summary;
    Q_EMIT changed();
}

QCoro::Task<> ChessFeed::run(CancelToken cancel)
{
    const QPointer<ChessFeed> self(this);
    while (!cancel.isCancelled() && self) {
        const QString name = user();
        if (name != m_me) {
            // Typing goes on: the name must hold for a moment before everything starts over.
            auto settling = FeedWaits::pause(settleTime, cancel);
            co_await std::move(settling);
            if (!self || cancel.isCancelled())
                co_return;
            if (user() != name)
                continue;
            reset(name);
        }
        const bool working = active();
        if (working && (pauseLeft() <= 0 || m_forced)) {
            m_forced = false;
            auto refreshing = refresh(cancel);
            co_await std::move(refreshing);
            if (!self || cancel.isCancelled())
                co_return;
        }
        const double wait = passWait(working, pauseLeft());
        m_lastWait = wait;
        const bool activeAtWait = active();
        const std::function<bool()> done = [this, self, activeAtWait] {
            return !self || m_forced || user() != m_me || active() != activeAtWait;
        };
        auto sleeping = m_wake.sleepUntil(wait, done, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> ChessFeed::refresh(CancelToken cancel)
{
    const QPointer<ChessFeed> self(this);
    const QString player = playerAddress();
    try {
        if (isDue(kChessGames, kChessGamesAge)) {
            auto asking = get(player + QStringLiteral("/games"), kChessGames, cancel);
            if (const Answer answer = co_await std::move(asking))
                m_current = answer->toObject().value(QLatin1String("games")).toArray();
        }
        if (isDue(kChessStats, kChessStatsAge)) {
            auto asking = get(player + QStringLiteral("/stats"), kChessStats, cancel);
            if (const Answer answer = co_await std::move(asking))
                m_stats = answer->toObject();
        }
        if (isDue(kChessProfile, kChessProfileAge)) {
            auto asking = get(player, kChessProfile, cancel);
            if (const Answer answer = co_await std::move(asking))
                m_profile = answer->toObject();
        }
        const QString thisMonth = monthPath(Timing::now());
        const bool haveThisMonth = std::any_of(m_archives.cbegin(), m_archives.cend(), [&](const QString &a) { return a.endsWith(thisMonth); });
        if (isDue(kChessArchives, kChessArchivesAge) || (!haveThisMonth && isDue(kChessArchives, kChessArchivesMissingMonthAge))) {
            auto asking = get(player + QStringLiteral("/games/archives"), kChessArchives, cancel);
            if (const Answer answer = co_await std::move(asking)) {
                QStringList archives;
                for (const QJsonValue &entry : answer->toObject().value(QLatin1String("archives")).toArray()) {
                    if (entry.isString())
                        archives.append(entry.toString());
                }
                m_archives = archives;
            }
        }
        // The two newest months, of those on Chess.com's own player path: an address from an
        // answer is never fetched elsewhere (this computer's own servers included).
        QStringList recent;
        for (qsizetype i = m_archives.size() - 1; i >= 0 && recent.size() < kChessMonthsKept; --i) {
            if (archiveAllowed(m_base, m_me, m_archives[i]) && !recent.contains(m_archives[i]))
                recent.prepend(m_archives[i]);
        }
        m_months.removeIf([&recent](const auto &entry) { return !recent.contains(entry.key()); });
        for (qsizetype i = 0; i < recent.size(); ++i) {
            const bool newest = i == recent.size() - 1;
            if (!isDue(recent[i], newest ? kChessNewestMonthAge : kChessOlderMonthAge))
                continue;
            auto asking = get(recent[i], recent[i], cancel);
            if (const Answer answer = co_await std::move(asking))
                m_months.insert(recent[i], answer->toObject().value(QLatin1String("games")).toArray());
        }
        if (ChessPage::settingsOf(m_context).showPuzzle && isDue(kChessPuzzle, kChessPuzzleAge)) {
            auto asking = get(FeedHosts::endpoint(m_base, QStringLiteral("/pub/puzzle")).toString(), kChessPuzzle, cancel);
            if (const Answer answer = co_await std::move(asking))
                m_puzzle = answer->toObject();
        }
        m_lastError.reset();
        m_updatedAt = Timing::now();
    } catch (const Failure &failure) {
        if (!self)
            co_return;
        m_lastError = failure.message;
    } catch (const CancelledError &) {
        co_return;
    }
    if (self)
        rebuild();
}

QCoro::Task<ChessFeed::Answer> ChessFeed::get(QString address, QString key, CancelToken cancel)
{
    const QPointer<ChessFeed> self(this);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw Failure{QStringLiteral("Chess.com: not a valid address.")};
    FeedHttp::Request request{.url = url, .timeout = requestTimeout, .cap = bodyCap};
    request.redirects = FeedHttp::Redirects::sameOrigin;
    request.headers = {{"User-Agent", "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + ")"}, {"Accept", "application/json"}};
    if (const auto tag = m_etags.constFind(key); tag != m_etags.cend())
        request.headers.append({"If-None-Match", *tag});
    std::optional<FeedHttp::Reply> reply;
    QString transport;
    try {
        auto sending = m_http->send(request, cancel);
        reply = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        transport = QStringLiteral("Chess.com: ") + error.text();
    }
    if (!self || cancel.isCancelled())
        throw CancelledError();
    if (!reply)
        throw Failure{transport};
    const int status = reply->status;
    if (status <= 0)
        throw Failure{QStringLiteral("Chess.com answered without a status.")};
    if (status == 200) {
        if (reply->cut)
            throw Failure{kChessUnreadable};
        auto decoding = decodeAnswer(std::move(reply->body));
        const std::optional<QJsonValue> value = co_await std::move(decoding);
        if (!self || cancel.isCancelled())
            throw CancelledError();
        if (!value)
            throw Failure{kChessUnreadable};
        m_fetchedAt.insert(key, Timing::monotonicMs());
        // A tag goes back in a raw header, which Qt does not check: one that could not go back
        // as it came is dropped, with the one it replaces.
        if (const std::optional<QByteArray> tag = reply->header("ETag"); tag && storableETag(*tag))
            m_etags.insert(key, *tag);
        else if (tag)
            m_etags.remove(key);
        co_return *value;
    }
    if (status == 304) {
        m_fetchedAt.insert(key, Timing::monotonicMs());
        co_return std::nullopt;
    }
    if (status == 404 || status == 410) {
        if (key == kChessProfile || key == kChessStats || key == kChessGames) {
            m_unknown = true;
            throw Failure{QStringLiteral("Chess.com has no player called \u201C") + m_me + QStringLiteral("\u201D. Check the username.")};
        }
        m_fetchedAt.insert(key, Timing::monotonicMs());
        co_return QJsonValue(QJsonObject());
    }
    if (status == 429) {
        const double pause = retryAfter(reply->header("Retry-After"));
        m_rateUntilMs = Timing::monotonicMs() + qint64(pause * 1000);
        throw Failure{QStringLiteral("Chess.com asked Quillmor to slow down. It waits ") + QString::number(qint64(pause))
                      + QStringLiteral(" seconds.")};
    }
    throw Failure{QStringLiteral("Chess.com answered ") + QString::number(status) + QStringLiteral(". Quillmor tries again in a few minutes.")};
}
