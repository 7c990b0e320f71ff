// The website page's Google sign-in: the browser sign-in with PKCE and the loopback
// redirect, the code exchange, the token refresh before each use, and signing out with a
// revocation at Google.
#include "feeds/seo/SiteFeed.h"

#include "feeds/FeedHttp.h"
#include "feeds/OAuthCallback.h"
#include "foundation/FormEncoding.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "protocol/HttpTransportError.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace {

// What the browser's redirect comes back to.
QString redirectAddress(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port) + OAuthCallback::Spec::google().path;
}

// Google's read-only Search Console scope: an address on the APIs' real host, whatever host
// the feed is pointed at (the scope names a permission, not a place).
QString searchConsoleScope()
{
    return QLatin1String(FeedHosts::googleAPIs.standard) + QStringLiteral("/auth/webmasters.readonly");
}

qint64 nowSeconds()
{
    return Timing::now().toSecsSinceEpoch();
}

} // namespace

QString SiteFeed::codeChallenge(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void SiteFeed::saveTokens(const std::optional<GoogleTokens> &tokens)
{
    m_tokens = tokens;
    const QString text = tokens ? QString::fromUtf8(tokens->toJson()) : QString();
    if (m_context.setSecretNow)
        m_context.setSecretNow(tokensName, text);
    else if (m_context.setSecret)
        m_context.setSecret(tokensName, text);
    note();
}

// The grant is gone: the tokens, their secret and what was read with them.
void SiteFeed::dropGrant()
{
    ++m_grant;
    saveTokens(std::nullopt);
    m_gsc.reset();
    m_property.reset();
}

// ---- Tokens

namespace {
FeedHttp::Request tokenRequest(const QUrl &endpoint, FormEncoding::Fields fields, const QString &clientId, const QString &clientSecret)
{
    fields.append({QStringLiteral("client_id"), clientId.trimmed()});
    fields.append({QStringLiteral("client_secret"), clientSecret.trimmed()});
    FeedHttp::Request request{.url = endpoint, .method = "POST", .body = FormEncoding::sorted(std::move(fields)), .timeout = SiteFeed::tokenTimeout};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.credential = true;
    return request;
}
} // namespace

QCoro::Task<QString> SiteFeed::accessToken(CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    if (!m_tokens)
        throw Failure{Failure::Kind::revoked};
    if (m_tokens->expiresAt - nowSeconds() > tokenMargin)
        co_return QString(m_tokens->access); // a copy: the task moves what it returns
    const quint64 grant = m_grant;
    const QString kept = m_tokens->refresh;
    const FeedHttp::Request request = tokenRequest(FeedHosts::endpoint(base(FeedHosts::googleOAuth), QStringLiteral("/token")),
                                                   {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                    {QStringLiteral("refresh_token"), kept}},
                                                   clientID(), clientSecret());
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    // Signed out or in again meanwhile: this answer belongs to a grant the user dropped.
    if (grant != m_grant || !m_tokens)
        throw Failure{Failure::Kind::revoked};
    if (reply.status == 400 || reply.status == 401) {
        dropGrant();
        WireLog::shared().event(QStringLiteral("google: refresh refused (") + QString::number(reply.status) + QStringLiteral("); disconnected"));
        throw Failure{Failure::Kind::revoked};
    }
    if (reply.status == 200) {
        if (const std::optional<GoogleTokenResponse> answer = GoogleTokenResponse::fromJson(reply.body)) {
            const GoogleTokens fresh = answer->tokens(nowSeconds(), kept);
            saveTokens(fresh);
            co_return fresh.access;
        }
    }
    throw Failure{Failure::Kind::http, reply.status, SiteAudit::googleError(reply.body)};
}

QCoro::Task<QByteArray> SiteFeed::api(QByteArray method, QUrl url, std::optional<QByteArray> body, bool retried, CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    auto asking = accessToken(cancel);
    const QString token = co_await std::move(asking);
    if (!self)
        throw CancelledError();
    FeedHttp::Request request{.url = url, .method = method, .timeout = apiTimeout};
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    if (body) {
        request.body = *body;
        request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    }
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self)
        throw CancelledError();
    if (reply.status == 200)
        co_return reply.body;
    if (reply.status == 401) {
        if (retried)
            throw Failure{Failure::Kind::revoked};
        if (m_tokens)
            saveTokens(GoogleTokens{m_tokens->access, m_tokens->refresh, 0});
        auto again = api(method, url, body, true, cancel);
        co_return co_await std::move(again);
    }
    throw Failure{Failure::Kind::http, reply.status, SiteAudit::googleError(reply.body)};
}

// ---- Signing in and out

void SiteFeed::connectGoogle()
{
    if (!hasClient() || m_connecting)
        return;
    m_gscError.reset();
    m_connecting = true;
    note();
    signIn(m_connectTask.restart());
}

void SiteFeed::finishSignIn()
{
    m_connecting = false;
    m_unopened.reset();
    if (m_callback) {
        m_callback->finish();
        m_callback.reset();
    }
    note();
}

void SiteFeed::cancelConnect()
{
    m_connectTask.cancel();
    finishSignIn();
}

QCoro::Task<> SiteFeed::signIn(CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    const QString state = OAuthCallback::randomState();
    const QString verifier = OAuthCallback::randomState() + OAuthCallback::randomState();
    auto *callback = new OAuthCallback(state, OAuthCallback::Spec::google());
    m_callback.reset(callback);
    const std::optional<quint16> port = callback->start();
    if (!port) {
        m_gscError = QStringLiteral("Could not open the callback on this computer.");
        finishSignIn();
        co_return;
    }
    const QString redirect = redirectAddress(*port);
    QUrl authorization = FeedHosts::endpoint(base(FeedHosts::googleAccounts), QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("client_id"), clientID().trimmed()},
                         {QStringLiteral("redirect_uri"), redirect},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("scope"), QStringLiteral("openid ") + searchConsoleScope()},
                         {QStringLiteral("access_type"), QStringLiteral("offline")},
                         {QStringLiteral("prompt"), QStringLiteral("consent")},
                         {QStringLiteral("state"), state},
                         {QStringLiteral("code_challenge"), codeChallenge(verifier)},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    authorization.setQuery(query);
    if (!m_context.open(authorization)) {
        // No desktop to open it on: the pane shows the address to copy while the wait runs.
        m_unopened = authorization;
        note();
    }

    auto waiting = callback->wait(signInWait);
    const std::optional<OAuthCallback::Result> result = co_await std::move(waiting);
    if (!self || cancel.isCancelled())
        co_return; // cancelled: no sentence
    if (!result) {
        m_gscError = QStringLiteral("No answer from Google within ten minutes. Press Connect again.");
    } else if (result->kind == OAuthCallback::Result::Kind::failure) {
        m_gscError = result->message;
    } else {
        const FeedHttp::Request request = tokenRequest(FeedHosts::endpoint(base(FeedHosts::googleOAuth), QStringLiteral("/token")),
                                                       {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                        {QStringLiteral("code"), result->code},
                                                        {QStringLiteral("redirect_uri"), redirect},
                                                        {QStringLiteral("code_verifier"), verifier}},
                                                       clientID(), clientSecret());
        auto sending = attempt(request, cancel);
        const Attempt sent = co_await std::move(sending);
        // Cancelled during the exchange: the user dropped this sign-in, its tokens stay out.
        if (!self || cancel.isCancelled())
            co_return;
        const std::optional<FeedHttp::Reply> &reply = sent.reply;
        const std::optional<GoogleTokenResponse> answer =
            reply && reply->status == 200 ? GoogleTokenResponse::fromJson(reply->body) : std::nullopt;
        if (answer && answer->refreshToken) {
            ++m_grant;
            saveTokens(answer->tokens(nowSeconds()));
            m_property.reset();
            m_gsc.reset();
            m_gscAt = QDateTime();
            WireLog::shared().event(QStringLiteral("google: connected"));
            m_forced = true;
            m_wake.signal();
        } else if (reply) {
            const std::optional<QString> message = SiteAudit::googleError(reply->body);
            m_gscError = QStringLiteral("Google refused the connection (") + QString::number(reply->status) + QLatin1Char(')')
                         + (message ? QStringLiteral(": ") + *message : QString()) + QStringLiteral(". Check the Client ID and Secret.");
        } else {
            m_gscError = QStringLiteral("Connecting failed: ") + sent.failure;
        }
    }
    finishSignIn();
}

void SiteFeed::disconnectGoogle()
{
    if (!m_tokens)
        return;
    const QString refresh = m_tokens->refresh;
    dropGrant();
    m_gscError.reset();
    note();
    revoke(refresh);
}

QCoro::Task<> SiteFeed::revoke(QString refresh)
{
    const QPointer<SiteFeed> self(this);
    FeedHttp::Request request{.url = FeedHosts::endpoint(base(FeedHosts::googleOAuth), QStringLiteral("/revoke")),
                              .method = "POST",
                              .body = FormEncoding::encode({{QStringLiteral("token"), refresh}}),
                              .timeout = tokenTimeout};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.credential = true;
    QString outcome = QStringLiteral("unreachable");
    int status = 0;
    try {
        auto sending = m_http->send(request);
        const FeedHttp::Reply reply = co_await std::move(sending);
        status = reply.status;
        outcome = QString::number(status);
    } catch (const HttpTransportError &) {
    } catch (const CancelledError &) {
    }
    WireLog::shared().event(QStringLiteral("google: disconnected (revoke ") + outcome + QLatin1Char(')'));
    if (status == 200 || !self)
        co_return;
    m_gscError = QStringLiteral("Forgotten here, but Google could not be told. Remove Quillmor at ") + base(FeedHosts::googlePermissions).toString()
                 + QLatin1Char('.');
    note();
}
