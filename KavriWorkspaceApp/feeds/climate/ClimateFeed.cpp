// The climate feed's frame: its state, the stored token sets, the exchanges both sources
// share, and the loop that reads what is due.
#include "feeds/climate/ClimateFeed.h"

#include "feeds/climate/ClimateJson.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/OAuthCallback.h"
#include "foundation/Json.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {
bool climateDue(const QDateTime &due, const QDateTime &now)
{
    return !due.isValid() || now >= due;
}
} // namespace

// ---- Records

std::optional<ClimateFeed::TadoTokens> ClimateFeed::TadoTokens::fromJson(const QJsonObject &object)
{
    const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access"));
    const std::optional<QString> refresh = ClimateJson::text(object, QLatin1String("refresh"));
    const std::optional<qint64> expiresAt = ClimateJson::integer(object, QLatin1String("expiresAt"));
    if (!access || !refresh || !expiresAt)
        return std::nullopt;
    TadoTokens tokens{*access, *refresh, *expiresAt, {}, {}, {}};
    tokens.home = ClimateJson::integer(object, QLatin1String("home"));
    tokens.zone = ClimateJson::integer(object, QLatin1String("zone"));
    tokens.homeName = ClimateJson::text(object, QLatin1String("homeName"));
    return tokens;
}

QJsonObject ClimateFeed::TadoTokens::toJson() const
{
    QJsonObject object{{QStringLiteral("access"), access}, {QStringLiteral("refresh"), refresh}, {QStringLiteral("expiresAt"), expiresAt}};
    if (home)
        object.insert(QStringLiteral("home"), *home);
    if (zone)
        object.insert(QStringLiteral("zone"), *zone);
    if (homeName)
        object.insert(QStringLiteral("homeName"), *homeName);
    return object;
}

std::optional<ClimateFeed::NetatmoTokens> ClimateFeed::NetatmoTokens::fromJson(const QJsonObject &object)
{
    const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access"));
    const std::optional<QString> refresh = ClimateJson::text(object, QLatin1String("refresh"));
    const std::optional<qint64> expiresAt = ClimateJson::integer(object, QLatin1String("expiresAt"));
    if (!access || !refresh || !expiresAt)
        return std::nullopt;
    return NetatmoTokens{*access, *refresh, *expiresAt};
}

QJsonObject ClimateFeed::NetatmoTokens::toJson() const
{
    return {{QStringLiteral("access"), access}, {QStringLiteral("refresh"), refresh}, {QStringLiteral("expiresAt"), expiresAt}};
}

// ---- Creation and storage

ClimateFeed::ClimateFeed(FeedContext context)
    : ClimateFeed(std::move(context), Seams())
{
}

ClimateFeed::ClimateFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
    , m_tadoAuth(m_seams.tadoAuth.value_or(FeedHosts::base(FeedHosts::tadoAuth)))
    , m_tadoAPI(m_seams.tadoAPI.value_or(FeedHosts::base(FeedHosts::tadoAPI)))
    , m_tadoDomain(m_seams.tadoDomain.value_or(FeedHosts::domain(FeedHosts::tadoDomain)))
    , m_netatmoAPI(m_seams.netatmoAPI.value_or(FeedHosts::base(FeedHosts::netatmoAPI)))
{
    m_netatmoClientID = store().loadSecret(netatmoClientIDName).value_or(QString());
    m_netatmoClientSecret = store().loadSecret(netatmoClientSecretName).value_or(QString());
    if (const std::optional<QJsonObject> stored = loadTokens(tadoTokensName))
        m_tado = TadoTokens::fromJson(*stored);
    if (const std::optional<QJsonObject> stored = loadTokens(netatmoTokensName))
        m_netatmo = NetatmoTokens::fromJson(*stored);
}

ClimateFeed::~ClimateFeed()
{
    // The loop and the sign-ins end before the members they read go.
    m_loop.cancel();
    m_tadoConnectTask.cancel();
    m_netatmoConnectTask.cancel();
    if (m_callback)
        m_callback->finish();
}

Store &ClimateFeed::store() const
{
    return m_seams.store ? *m_seams.store : Store::shared();
}

void ClimateFeed::openUrl(const QUrl &url) const
{
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

std::optional<QJsonObject> ClimateFeed::loadTokens(const QString &name) const
{
    const std::optional<QString> text = store().loadSecret(name);
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return std::nullopt; // kept as it is until a save replaces it
    return document.object();
}

void ClimateFeed::saveTokens(const std::optional<QJsonObject> &json, const QString &name)
{
    const QString text = json ? QString::fromUtf8(QJsonDocument(*json).toJson(QJsonDocument::Compact)) : QString();
    store().saveSecret(text, name, false);
}

void ClimateFeed::setTado(std::optional<TadoTokens> tokens, bool newChain)
{
    if (newChain)
        ++m_tadoGeneration;
    m_tado = std::move(tokens);
    saveTokens(m_tado ? std::optional<QJsonObject>(m_tado->toJson()) : std::nullopt, tadoTokensName);
    Q_EMIT changed();
}

void ClimateFeed::setNetatmo(std::optional<NetatmoTokens> tokens, bool newChain)
{
    if (newChain)
        ++m_netatmoGeneration;
    m_netatmo = std::move(tokens);
    saveTokens(m_netatmo ? std::optional<QJsonObject>(m_netatmo->toJson()) : std::nullopt, netatmoTokensName);
    Q_EMIT changed();
}

qint64 ClimateFeed::nowSeconds()
{
    return Timing::now().toSecsSinceEpoch();
}

qint64 ClimateFeed::expiryFrom(const QJsonValue &expiresIn, qint64 fallback)
{
    std::optional<qint64> lifetime = expiresIn.isDouble() ? Json::truncatedInt64(expiresIn.toDouble()) : std::nullopt;
    const qint64 seconds = std::clamp(lifetime.value_or(fallback), qint64(0), longestLifetime);
    return nowSeconds() + seconds;
}

std::optional<QJsonValue> ClimateFeed::jsonOf(const Answer &answer)
{
    if (answer.cut)
        return std::nullopt; // past the cap: not JSON we read
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

QJsonObject ClimateFeed::objectOf(const Answer &answer)
{
    return jsonOf(answer).value_or(QJsonValue()).toObject();
}

// ---- Exchanges

QCoro::Task<ClimateFeed::Answer> ClimateFeed::post(QUrl url, FormEncoding::Fields form, CancelToken cancel)
{
    auto exchanging = send(std::move(url), "POST", QByteArray(), FormEncoding::sorted(std::move(form)), std::move(cancel));
    co_return co_await std::move(exchanging);
}

QCoro::Task<ClimateFeed::Answer> ClimateFeed::send(QUrl url, QByteArray method, QByteArray bearer, std::optional<QByteArray> body,
                                                   CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    FeedHttp::Request request{.url = url, .method = method, .timeout = requestTimeout, .cap = bodyCap, .credential = true};
    if (!bearer.isEmpty()) {
        request.headers = {{"Authorization", "Bearer " + bearer}, {"Accept", "application/json"}};
        if (body) {
            request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
            request.body = *body;
        }
    } else {
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = body.value_or(QByteArray());
    }
    std::optional<FeedHttp::Reply> reply;
    std::optional<Transport> failure;
    try {
        auto sending = m_http->send(request, cancel);
        reply = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        failure = Transport{error.text()};
    }
    if (!self)
        throw CancelledError();
    if (failure)
        throw *failure;
    Answer answer{reply->status, reply->body, reply->cut, reply->header("RateLimit")};
    co_return answer;
}

// ---- Loop

void ClimateFeed::start()
{
    run(m_loop.restart());
}

void ClimateFeed::stop()
{
    m_loop.cancel();
}

bool ClimateFeed::wanted() const
{
    return m_context.pageWanted && m_context.pageWanted();
}

void ClimateFeed::refreshNow()
{
    m_stationsDue = QDateTime();
    m_chartDue = QDateTime();
    if (m_heatingAt && m_heatingAt->secsTo(Timing::now()) > 60)
        m_tadoDue = QDateTime();
    if (m_netatmoError) {
        m_netatmoError.reset();
        Q_EMIT changed();
    }
    m_forced = true;
    m_wake.signal();
}

QCoro::Task<> ClimateFeed::run(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    while (!cancel.isCancelled() && self) {
        m_forced = false;
        const bool want = wanted();
        const QDateTime now = Timing::now();
        double wait = idleWait;
        if (want) {
            if (m_netatmo && climateDue(m_stationsDue, now)) {
                auto reading = refreshStations(cancel);
                co_await std::move(reading);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            if (m_netatmo && climateDue(m_chartDue, now)) {
                auto reading = refreshChart(cancel);
                co_await std::move(reading);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            if (m_tado && climateDue(m_tadoDue, now) && climateDue(m_tadoRetryAt, now)) {
                auto reading = refreshTado(cancel);
                co_await std::move(reading);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            std::optional<QDateTime> earliest;
            const auto consider = [&earliest](const QDateTime &due) {
                const QDateTime at = due.isValid() ? due : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
                if (!earliest || at < *earliest)
                    earliest = at;
            };
            if (m_netatmo) {
                consider(m_stationsDue);
                consider(m_chartDue);
            }
            if (m_tado)
                consider(!m_tadoRetryAt.isValid() || (m_tadoDue.isValid() && m_tadoDue > m_tadoRetryAt) ? m_tadoDue : m_tadoRetryAt);
            const double seconds = earliest ? double(Timing::now().msecsTo(*earliest)) / 1000 : longestWait;
            wait = std::clamp(seconds, shortestWait, longestWait);
        }
        m_lastWait = wait;
        const std::function<bool()> done = [this, self, want] { return !self || m_forced || wanted() != want; };
        auto sleeping = m_wake.sleepUntil(wait, done, cancel);
        co_await std::move(sleeping);
    }
}
