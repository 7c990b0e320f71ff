#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/FeedHttp.h"
#include "feeds/strava/StravaActivity.h"
#include "feeds/strava/StravaData.h"
#include "feeds/strava/StravaStats.h"
#include "feeds/strava/StravaTokenResponse.h"
#include "feeds/strava/StravaTokens.h"
#include "foundation/CancelToken.h"
#include "foundation/FormEncoding.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class OAuthCallback;
class Store;

// The Training page: the user's own Strava activities and totals, read through the user's
// own Strava API application after one browser sign-in. The feed keeps the client id and
// secret and the token set as secrets, refreshes the access token in its last hour, reads
// at most three pages of activities every 720 s while the page is wanted (at once after a
// sign-in) and the totals when they are an hour old or a newer activity came, and stops
// near Strava's request limits until the next window.
//
// Every token change that starts a new chain (a sign-in, a disconnect, a refused refresh)
// bumps a generation; work begun under an older one drops its results, so a refresh that
// resumes after a disconnect never writes the removed tokens or data back. Main thread only.
class StravaFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString clientIDName = QStringLiteral("strava-client-id");
    static inline const QString clientSecretName = QStringLiteral("strava-client-secret");
    static inline const QString tokensName = QStringLiteral("strava-tokens");

    // The last rate-limit figures: requests used and allowed in the 15-minute window and today.
    struct Usage {
        qint64 shortUsed = 0;
        qint64 shortLimit = 0;
        qint64 day = 0;
        qint64 dayLimit = 0;
        friend bool operator==(const Usage &, const Usage &) = default;
    };

    // Why a request to Strava failed.
    struct Failure {
        enum class Kind { http, network, revoked };
        Kind kind = Kind::network;
        int status = 0;              // http
        std::optional<QString> text; // http: Strava's own message; network: the sentence
        bool disconnected = false;   // revoked: this very request's refusal disconnected the feed
        static Failure http(int status, std::optional<QString> text) { return {Kind::http, status, std::move(text)}; }
        static Failure network(QString sentence) { return {Kind::network, 0, std::move(sentence)}; }
        static Failure revoked() { return {Kind::revoked, 0, std::nullopt}; }
    };

    // An answer that could not be read, with the reason.
    struct Unreadable {
        QString description;
    };

    // An answer of Strava: its status, headers and body.
    using Answer = FeedHttp::Reply;

    // What the loop's rules look at.
    struct Pace {
        bool connected = false;
        bool hasClient = false;
        bool wanted = false;
        bool kick = false;
        QDateTime now;
        QDateTime fetchedAt;
        QDateTime pausedUntil;
    };

    // Limits and intervals, in seconds.
    static constexpr double requestTimeout = 20;
    static constexpr qsizetype bodyCap = 8 * 1024 * 1024;
    static constexpr qint64 refreshSpacing = 720;
    static constexpr double idleWait = 600;
    static constexpr double shortestWait = 5;
    static constexpr qint64 statsAge = 3600;
    static constexpr qint64 tokenMargin = 3600;
    static constexpr double callbackWait = 600;
    static constexpr int pageSize = 30;
    static constexpr int lastPage = 3;

    // The real store, client and web host unless given; the browser through the context.
    explicit StravaFeed(FeedContext context, Store *store = nullptr, FeedHttp *http = nullptr, std::optional<QUrl> web = std::nullopt);
    ~StravaFeed() override;

    // ---- Feed

    // Starts the loop with the page rule of the context.
    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // Nothing: a sign-in wakes the loop by itself.
    void refreshNow() override {}
    // With the settings' units and clock.
    QJsonObject snapshot() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // Starts the loop with `wanted` as the page rule; a running loop is cancelled first.
    void start(std::function<bool()> wanted);
    QJsonObject snapshot(bool metric, bool clock24h) const;

    // ---- What the pane reads and changes (changed() announces every change)

    const QString &clientID() const { return m_clientID; }
    const QString &clientSecret() const { return m_clientSecret; }
    // Stored trimmed, debounced; the text shown stays as typed.
    void setClientID(const QString &value);
    void setClientSecret(const QString &value);
    const std::optional<StravaTokens> &tokens() const { return m_tokens; }
    bool connecting() const { return m_connecting; }
    const std::optional<Usage> &usage() const { return m_usage; }
    const std::optional<qint64> &latestID() const { return m_latestID; }
    // Both client values hold more than spaces and tabs.
    bool hasClient() const;
    bool connected() const { return m_tokens.has_value(); }
    // Strava's web host, for the pane's links and texts.
    const QUrl &web() const { return m_web; }
    // "www.strava.com": the host, and its port when it has one.
    QString webDomain() const;
    // Opens `url` in the user's browser; false when none could be opened.
    bool openInBrowser(const QUrl &url) const { return m_context.open(url); }

    // While signing in: the address of Strava's sign-in page, set only when no browser could
    // be opened, so the pane offers it to copy.
    const std::optional<QUrl> &unopenedAddress() const { return m_unopened; }

    // The browser sign-in; returns at once. Nothing without a client or while one runs.
    void connect();
    void cancelConnect();
    // Forgets the tokens here and revokes them at Strava in the background.
    void disconnect();

    // ---- Inner state, for the card and the tests

    const QList<StravaActivity> &activities() const { return m_activities; }
    const std::optional<StravaStats> &stats() const { return m_stats; }
    const QDateTime &statsAt() const { return m_statsAt; }
    const std::optional<qint64> &statsForLatest() const { return m_statsForLatest; }
    const QDateTime &fetchedAt() const { return m_fetchedAt; }
    const QDateTime &pausedUntil() const { return m_pausedUntil; }
    bool kick() const { return m_kick; }
    quint64 generation() const { return m_generation; }
    // The wait the loop chose last, in seconds.
    double lastWait() const { return m_lastWait; }

    // ---- The transport and the tokens

    // Sorted form encoding of token requests.
    static QByteArray form(const FormEncoding::Fields &fields) { return FormEncoding::sorted(fields); }
    FeedHttp::Request tokenRequest(FormEncoding::Fields fields) const;
    // Throws Failure (network) when no answer came; the status is not judged.
    QCoro::Task<Answer> send(FeedHttp::Request request, CancelToken cancel = {});
    // A valid access token, refreshed first in its last hour. Throws Failure or Unreadable.
    QCoro::Task<QString> accessToken(CancelToken cancel = {});
    void saveTokens(const std::optional<StravaTokens> &tokens);
    std::optional<StravaTokens> loadTokens() const;
    // One complete read: the activities, then the totals when due.
    QCoro::Task<> refresh(CancelToken cancel = {});

    // ---- The rules, apart so they can be read and checked on their own

    static QDateTime distantPast();
    // Whether a pass refreshes now.
    static bool due(const Pace &pace);
    // The wait after a pass, in seconds.
    static double waitAfter(const Pace &pace);
    // Whether a signal ends the wait.
    static bool wakeEnds(const Pace &pace);
    // The next quarter hour plus 5 s, and the next UTC midnight plus 5 s.
    static QDateTime nextQuarter(const QDateTime &now);
    static QDateTime nextMidnight(const QDateTime &now);
    // Two comma-separated integers ("95,900"); none for any other count.
    static std::optional<std::pair<qint64, qint64>> pair(const QByteArray &value);
    // The usage and limits of an answer (the read limits first); none without both.
    static std::optional<Usage> rate(const Answer &answer);
    // When a usage pauses the reads: the next midnight near the daily limit, the next
    // quarter near the 15-minute one; none otherwise.
    static std::optional<QDateTime> pauseFor(const Usage &usage, const QDateTime &now);
    // Seconds from `now` to `expiresAt`; none when out of range (which means "refresh").
    static std::optional<qint64> secondsLeft(qint64 expiresAt, qint64 now);
    // The sentence of a failed refresh.
    static QString sentence(const Failure &failure);

private:
    // Thrown where work of an older generation stops without a word.
    struct Stale {
    };

    QCoro::Task<> run(std::function<bool()> wanted, CancelToken cancel);
    QCoro::Task<> signIn(CancelToken cancel, quint64 attempt);
    QCoro::Task<> revoke(QString refresh, QString clientID, QString clientSecret);
    QCoro::Task<QByteArray> get(QString path, bool retried, quint64 generation, CancelToken cancel);
    void noteRate(const Answer &answer, quint64 generation);
    Pace pace(bool wanted) const;
    Store &store() const;
    QUrl endpoint(const QString &path) const;
    QString trimmedClientID() const;
    QString trimmedClientSecret() const;
    void endSignIn();
    void note() { Q_EMIT changed(); }

    FeedContext m_context;
    Store *m_store;
    FeedHttp *m_http;
    QUrl m_web;

    // Published
    QString m_clientID;
    QString m_clientSecret;
    std::optional<StravaTokens> m_tokens;
    bool m_connecting = false;
    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    std::optional<Usage> m_usage;
    std::optional<qint64> m_latestID;

    // Private
    QList<StravaActivity> m_activities;
    std::optional<StravaStats> m_stats;
    QDateTime m_statsAt;
    std::optional<qint64> m_statsForLatest;
    QDateTime m_fetchedAt;
    QDateTime m_pausedUntil;
    LoopHandle m_loop;
    LoopHandle m_connectTask;
    std::unique_ptr<OAuthCallback> m_callback;
    std::optional<QUrl> m_unopened;
    bool m_kick = false;
    WakeSignal m_wake;
    quint64 m_generation = 0;
    quint64 m_attempt = 0;
    double m_lastWait = 0;
};
