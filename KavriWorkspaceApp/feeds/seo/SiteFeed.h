#pragma once

#include "core/StateTypes.h"
#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/seo/GoogleTokens.h"
#include "feeds/seo/SiteAudit.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class OAuthCallback;

// The website page: one site (the setting "seoURL", read on every pass) and three results
// about it, each on its own schedule while the page is wanted: the page audit every hour,
// PageSpeed Insights (mobile and desktop) every six hours, and Search Console's last 28 days
// against the 28 before every six hours while a Google account is connected. The Google
// sign-in (the user's own OAuth client, PKCE, the loopback redirect) and its tokens live
// here too. Each source keeps its last result beside its own error sentence. Main thread only.
class SiteFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString clientIdName = QStringLiteral("google-client-id");
    static inline const QString clientSecretName = QStringLiteral("google-client-secret");
    static inline const QString pageSpeedKeyName = QStringLiteral("pagespeed-key");
    static inline const QString tokensName = QStringLiteral("google-tokens");

    // What the feed's Google calls throw.
    struct Failure {
        enum class Kind { http, revoked, noProperty };
        Kind kind = Kind::http;
        qint64 status = 0;
        std::optional<QString> message;
    };

    // Where the feed reaches out; empty members take the real things.
    struct Seams {
        // The base address of a Google host (FeedHosts::base).
        std::function<QUrl(const FeedHosts::Host &)> base;
        SiteAudit::RunOptions audit;
    };

    // Schedules, in seconds.
    static constexpr double auditEvery = 3600;
    static constexpr double googleEvery = 21600; // PageSpeed and Search Console
    static constexpr double shortestWait = 30;
    static constexpr double longestWait = 600;
    static constexpr double quotaBackdate = 18000;    // next PageSpeed try an hour on
    static constexpr double noPropertyBackdate = 19800; // next site list half an hour on
    static constexpr double pageSpeedTimeout = 90;
    // A Lighthouse answer with its screenshots runs to a few MiB; past this it is not read.
    static constexpr qsizetype pageSpeedCap = 32 * 1024 * 1024;
    static constexpr double apiTimeout = 30;
    static constexpr double tokenTimeout = 20;
    static constexpr double signInWait = 600;
    static constexpr qint64 tokenMargin = 120; // a token this close to its end is refreshed

    explicit SiteFeed(FeedContext context, Seams seams = {});
    ~SiteFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override { refreshAll(); }
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override;
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // ---- The settings pane's side

    QString clientID() const;
    QString clientSecret() const;
    QString pageSpeedKey() const;
    // Each stored trimmed under its secret; a new PageSpeed key makes PageSpeed due at once.
    void setClientID(const QString &value);
    void setClientSecret(const QString &value);
    void setPageSpeedKey(const QString &value);
    // The client id and secret both hold more than spaces and tabs.
    bool hasClient() const;
    // Makes all three sources due and ends the loop's wait.
    void refreshAll();
    // Opens `url` in the user's browser; false when none could be opened.
    bool openInBrowser(const QUrl &url) const { return m_context.open(url); }

    // Starts a Google sign-in: nothing without a client or while one runs.
    void connectGoogle();
    void cancelConnect();
    // Forgets the tokens and revokes them at Google.
    void disconnectGoogle();

    const std::optional<GoogleTokens> &tokens() const { return m_tokens; }
    bool connecting() const { return m_connecting; }
    // While signing in: the address the browser was sent to; set only when no browser
    // could be opened, so the pane offers it to copy.
    const std::optional<QUrl> &unopenedAddress() const { return m_unopened; }
    const OptionalText &gscError() const { return m_gscError; }
    const OptionalText &psiError() const { return m_psiError; }
    const OptionalText &auditError() const { return m_auditError; }
    const OptionalText &property() const { return m_property; }
    const QJsonObject &psi() const { return m_psi; }
    const std::optional<QJsonObject> &audit() const { return m_audit; }
    const std::optional<QJsonObject> &gsc() const { return m_gsc; }
    double lastWait() const { return m_lastWait; }

    // ---- Google's calls (the loop's and the tests')

    // An access token valid for more than 120 further seconds, refreshed first when needed.
    // Throws Failure (revoked, http) or HttpTransportError.
    QCoro::Task<QString> accessToken(CancelToken cancel = {});
    // One authorised request to a Google API: the body of a 200 answer. A 401 is retried once
    // after forcing a token refresh. Throws Failure or HttpTransportError.
    QCoro::Task<QByteArray> api(QByteArray method, QUrl url, std::optional<QByteArray> body, bool retried, CancelToken cancel = {});
    // Sets the tokens and stores them at once (empty text for none).
    void saveTokens(const std::optional<GoogleTokens> &tokens);

    // The code challenge of a PKCE verifier: Base64url of its SHA-256, unpadded.
    static QString codeChallenge(const QString &verifier);

private:
    // One exchange: the answer, or why none came. Cancelled, it has neither.
    struct Attempt {
        std::optional<FeedHttp::Reply> reply;
        QString failure;
    };
    QCoro::Task<Attempt> attempt(FeedHttp::Request request, CancelToken cancel);
    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refreshAudit(QString address);
    QCoro::Task<> refreshPageSpeed(QString address, CancelToken cancel);
    QCoro::Task<> refreshSearchConsole(QString address, CancelToken cancel);
    QCoro::Task<> signIn(CancelToken cancel);
    QCoro::Task<> revoke(QString refresh);
    QCoro::Task<QJsonObject> searchConsoleResult(QString address, CancelToken cancel);

    QString address() const;
    QUrl base(const FeedHosts::Host &host) const;
    QString secret(const QString &name) const;
    void storeSecret(const QString &name, const QString &value);
    void dropGrant();
    void finishSignIn();
    void note() { Q_EMIT changed(); }

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_http;
    WakeSignal m_wake;
    LoopHandle m_loop;
    LoopHandle m_connectTask;
    std::unique_ptr<OAuthCallback> m_callback;

    std::optional<GoogleTokens> m_tokens;
    bool m_connecting = false;
    std::optional<QUrl> m_unopened;
    OptionalText m_gscError;
    OptionalText m_psiError;
    OptionalText m_auditError;
    OptionalText m_property;
    OptionalTime m_updatedAt;
    std::optional<QJsonObject> m_audit;
    QDateTime m_auditAt; // invalid: the distant past
    QJsonObject m_psi;
    QDateTime m_psiAt;
    std::optional<QJsonObject> m_gsc;
    QDateTime m_gscAt;
    QString m_lastURL;
    // Ends the wait at once (refreshAll, a new key, a finished sign-in); the bar's pokes
    // end it only on an address change.
    bool m_forced = false;
    // Bumped whenever the grant changes hands (sign-in, sign-out, a refused refresh): an
    // answer to an older grant is never saved.
    quint64 m_grant = 0;
    double m_lastWait = 0;
};
