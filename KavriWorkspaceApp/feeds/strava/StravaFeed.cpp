// The Strava feed's frame: the client values, the stored token set, the transport, the
// access token and its refresh, the browser sign-in and the disconnect with its revocation.
#include "feeds/strava/StravaFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/OAuthCallback.h"
#include "foundation/Store.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "protocol/HttpTransportError.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace {
const QString kStravaSignInScope = QStringLiteral("read,activity:read");
} // namespace

StravaFeed::StravaFeed(FeedContext context, Store *store, FeedHttp *http, std::optional<QUrl> web)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_store(store)
    , m_http(http ? http : new FeedHttp(this))
    , m_web(web.value_or(FeedHosts::base(FeedHosts::stravaWeb)))
    , m_statsAt(distantPast())
    , m_fetchedAt(distantPast())
    , m_pausedUntil(distantPast())
{
    m_clientID = this->store().loadSecret(clientIDName).value_or(QString());
    m_clientSecret = this->store().loadSecret(clientSecretName).value_or(QString());
    m_tokens = loadTokens();
}

StravaFeed::~StravaFeed()
{
    // The loop and the sign-in end before the members they read go.
    m_loop.cancel();
    m_connectTask.cancel();
    if (m_callback)
        m_callback->finish();
}

Store &StravaFeed::store() const
{
    return m_store ? *m_store : Store::shared();
}

QString StravaFeed::webDomain() const
{
    return m_web.port() < 0 ? m_web.host() : m_web.host() + QLatin1Char(':') + QString::number(m_web.port());
}

QUrl StravaFeed::endpoint(const QString &path) const
{
    return FeedHosts::endpoint(m_web, path);
}

// ---- The client

bool StravaFeed::hasClient() const
{
    return !TextTrim::spacesAndTabs(m_clientID).isEmpty() && !TextTrim::spacesAndTabs(m_clientSecret).isEmpty();
}

QString StravaFeed::trimmedClientID() const
{
    return m_clientID.trimmed();
}

QString StravaFeed::trimmedClientSecret() const
{
    return m_clientSecret.trimmed();
}

void StravaFeed::setClientID(const QString &value)
{
    m_clientID = value;
    store().saveSecret(value.trimmed(), clientIDName, true);
    note();
}

void StravaFeed::setClientSecret(const QString &value)
{
    m_clientSecret = value;
    store().saveSecret(value.trimmed(), clientSecretName, true);
    note();
}

// ---- The token set

std::optional<StravaTokens> StravaFeed::loadTokens() const
{
    const std::optional<QString> text = store().loadSecret(tokensName);
    if (!text || text->isEmpty())
        return std::nullopt;
    return StravaTokens::fromText(*text); // unreadable text stays stored until replaced
}

void StravaFeed::saveTokens(const std::optional<StravaTokens> &tokens)
{
    m_tokens = tokens;
    store().saveSecret(tokens ? tokens->toText() : QString(), tokensName, false);
    note();
}

std::optional<qint64> StravaFeed::secondsLeft(qint64 expiresAt, qint64 now)
{
    qint64 left = 0;
    if (__builtin_sub_overflow(expiresAt, now, &left))
        return std::nullopt;
    return left;
}

// ---- Transport

FeedHttp::Request StravaFeed::tokenRequest(FormEncoding::Fields fields) const
{
    fields.append({QStringLiteral("client_id"), trimmedClientID()});
    fields.append({QStringLiteral("client_secret"), trimmedClientSecret()});
    FeedHttp::Request request{.url = endpoint(QStringLiteral("/oauth/token")),
                              .method = "POST",
                              .body = form(fields),
                              .timeout = requestTimeout,
                              .cap = bodyCap,
                              .redirects = FeedHttp::Redirects::sameOrigin,
                              .credential = true};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    return request;
}

QCoro::Task<StravaFeed::Answer> StravaFeed::send(FeedHttp::Request request, CancelToken cancel)
{
    const QPointer<StravaFeed> self(this);
    std::optional<Answer> answer;
    QString failure;
    try {
        auto sending = m_http->send(std::move(request), std::move(cancel));
        answer = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        failure = error.text();
    }
    if (!self)
        throw CancelledError();
    if (!answer)
        throw Failure::network(QStringLiteral("Strava: ") + failure);
    if (answer->status == 0)
        throw Failure::network(QStringLiteral("No HTTP answer from Strava"));
    co_return std::move(*answer);
}

QCoro::Task<QString> StravaFeed::accessToken(CancelToken cancel)
{
    const QPointer<StravaFeed> self(this);
    if (!m_tokens)
        throw Failure::revoked();
    const std::optional<qint64> left = secondsLeft(m_tokens->expiresAt, Timing::now().toSecsSinceEpoch());
    if (left && *left > tokenMargin)
        co_return QString(m_tokens->access); // a copy: the task moves what it returns
    const quint64 generation = m_generation;
    auto sending = send(tokenRequest({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), m_tokens->refresh}}),
                        cancel);
    const Answer answer = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    // Signed out or in again meanwhile: this answer belongs to a set the user let go.
    if (generation != m_generation || !m_tokens)
        throw Stale();
    if (answer.status == 400 || answer.status == 401) {
        ++m_generation;
        m_activities.clear();
        m_stats.reset();
        saveTokens(std::nullopt);
        WireLog::shared().event(QStringLiteral("strava: refresh refused (") + QString::number(answer.status) + QStringLiteral("); disconnected"));
        Failure refused = Failure::revoked();
        refused.disconnected = true;
        throw refused;
    }
    if (answer.status != 200)
        throw Failure::http(answer.status, StravaData::errorMessage(answer.body));
    if (answer.cut)
        throw Unreadable{QStringLiteral("the answer is larger than 8 MiB.")};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject())
        throw Unreadable{QStringLiteral("the token answer is not JSON.")};
    const StravaRead<StravaTokenResponse> read = StravaTokenResponse::fromJson(document.object());
    if (!read)
        throw Unreadable{read.error};
    StravaTokens fresh = *m_tokens;
    fresh.access = read->access_token;
    fresh.refresh = read->refresh_token;
    fresh.expiresAt = read->expires_at;
    saveTokens(fresh);
    co_return fresh.access;
}

// ---- Signing in

void StravaFeed::connect()
{
    if (!hasClient() || m_connecting)
        return;
    const CancelToken cancel = m_connectTask.restart();
    m_lastError.reset();
    m_connecting = true;
    note();
    signIn(cancel, ++m_attempt);
}

void StravaFeed::endSignIn()
{
    m_connecting = false;
    m_unopened.reset();
    if (m_callback) {
        m_callback->finish();
        m_callback.release()->deleteLater(); // a waiter inside it may still be unwinding
    }
    note();
}

void StravaFeed::cancelConnect()
{
    m_connectTask.cancel();
    endSignIn();
}

QCoro::Task<> StravaFeed::signIn(CancelToken cancel, quint64 attempt)
{
    const QPointer<StravaFeed> self(this);
    const QString state = OAuthCallback::randomState();
    auto *callback = new OAuthCallback(state, OAuthCallback::Spec::strava());
    m_callback.reset(callback);
    const std::optional<quint16> port = callback->start();
    if (!port) {
        m_lastError = QStringLiteral("Could not open the callback on this computer.");
        endSignIn();
        co_return;
    }
    const QString redirect = QStringLiteral("http://localhost:") + QString::number(*port) + OAuthCallback::Spec::strava().path;
    QUrl authorize = endpoint(QStringLiteral("/oauth/authorize"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("client_id"), trimmedClientID()},
                         {QStringLiteral("redirect_uri"), redirect},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("approval_prompt"), QStringLiteral("auto")},
                         {QStringLiteral("scope"), kStravaSignInScope},
                         {QStringLiteral("state"), state}});
    authorize.setQuery(query);
    if (!m_context.open(authorize)) {
        // No desktop to open it on: the pane shows the address to copy while the wait runs.
        m_unopened = authorize;
        note();
    }

    auto waiting = callback->wait(callbackWait);
    const std::optional<OAuthCallback::Result> result = co_await std::move(waiting);
    if (!self || cancel.isCancelled())
        co_return; // cancelled: no sentence, and cancelConnect ended the sign-in
    if (!result) {
        m_lastError = QStringLiteral("No answer from Strava within ten minutes. Press Connect again.");
    } else if (result->kind == OAuthCallback::Result::Kind::failure) {
        m_lastError = result->message;
    } else {
        std::optional<Answer> answer;
        QString failure;
        try {
            auto sending = send(tokenRequest({{QStringLiteral("code"), result->code}, {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}}),
                                cancel);
            answer = co_await std::move(sending);
        } catch (const Failure &error) {
            failure = error.text.value_or(QString());
        } catch (const CancelledError &error) {
            failure = QString::fromLatin1(error.what());
        }
        if (!self)
            co_return;
        // Cancelled during the exchange, and maybe connecting again: only the latest
        // attempt speaks, and a cancelled one never stores what came back.
        if (attempt != m_attempt)
            co_return;
        if (!answer) {
            m_lastError = QStringLiteral("Connecting failed: ") + failure;
        } else if (cancel.isCancelled()) {
            m_lastError = QStringLiteral("Connecting failed: The operation was cancelled.");
        } else if (answer->status != 200) {
            const std::optional<QString> message = StravaData::errorMessage(answer->body);
            m_lastError = QStringLiteral("Strava refused the connection (") + QString::number(answer->status) + QLatin1Char(')')
                          + (message ? QStringLiteral(": ") + *message : QString()) + QStringLiteral(". Check the Client ID and Secret.");
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(answer->body);
            const StravaRead<StravaTokenResponse> read = StravaTokenResponse::fromJson(document.object());
            if (answer->cut || !document.isObject() || !read) {
                m_lastError = QStringLiteral("Connecting failed: ")
                              + (answer->cut ? QStringLiteral("the answer is larger than 8 MiB.")
                                             : !document.isObject() ? QStringLiteral("the token answer is not JSON.") : read.error);
            } else if (!read->athlete) {
                m_lastError = QStringLiteral("Strava's answer had no athlete.");
            } else {
                ++m_generation;
                saveTokens(StravaTokens{read->access_token, read->refresh_token, read->expires_at, read->athlete->id,
                                        read->athlete->firstname.value_or(QString()), result->scope});
                m_activities.clear();
                m_stats.reset();
                m_statsAt = distantPast();
                m_pausedUntil = distantPast();
                WireLog::shared().event(QStringLiteral("strava: connected"));
                m_kick = true;
                m_wake.signal();
            }
        }
    }
    if (!self || attempt != m_attempt || cancel.isCancelled()) {
        if (self && attempt == m_attempt)
            note();
        co_return;
    }
    endSignIn();
}

// ---- Disconnecting

void StravaFeed::disconnect()
{
    if (!m_tokens)
        return;
    const QString refresh = m_tokens->refresh;
    ++m_generation;
    saveTokens(std::nullopt);
    m_activities.clear();
    m_stats.reset();
    m_latestID.reset();
    m_updatedAt.reset();
    m_usage.reset();
    note();
    revoke(refresh, trimmedClientID(), trimmedClientSecret());
}

QCoro::Task<> StravaFeed::revoke(QString refresh, QString clientID, QString clientSecret)
{
    const QPointer<StravaFeed> self(this);
    FeedHttp::Request request{.url = endpoint(QStringLiteral("/oauth/revoke")),
                              .method = "POST",
                              .body = form({{QStringLiteral("token"), refresh}, {QStringLiteral("token_type_hint"), QStringLiteral("refresh_token")}}),
                              .timeout = requestTimeout,
                              .cap = bodyCap,
                              .redirects = FeedHttp::Redirects::sameOrigin,
                              .credential = true};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Authorization", "Basic " + (clientID + QLatin1Char(':') + clientSecret).toUtf8().toBase64()}};
    QString outcome = QStringLiteral("unreachable");
    int status = 0;
    try {
        auto sending = m_http->send(request);
        const FeedHttp::Reply reply = co_await std::move(sending);
        status = reply.status;
        if (status != 0)
            outcome = QString::number(status);
    } catch (const HttpTransportError &) {
    } catch (const CancelledError &) {
    }
    WireLog::shared().event(QStringLiteral("strava: disconnected (revoke ") + outcome + QLatin1Char(')'));
    if (status == 200 || !self)
        co_return;
    m_lastError = QStringLiteral("Forgotten here, but Strava could not be told. Remove Quillmor's app at ") + webDomain()
                  + QStringLiteral("/settings/apps.");
    note();
}
