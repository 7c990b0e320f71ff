#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/climate/Climate.h"
#include "foundation/CancelToken.h"
#include "foundation/FormEncoding.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FeedHttp;
class OAuthCallback;
class Store;

// The Climate page: a tado account that heats the house (signed in with tado's device
// code) and a Netatmo weather station (signed in through the user's own Netatmo app), read
// by one loop while the page is wanted. tado allows about a hundred calls a day, so the
// zone is read every 30 minutes as a rule, closer only around a change tado makes itself,
// and later when the budget runs low. Token sets are kept as secrets and written at once;
// the Netatmo client id and secret are written debounced. Main thread only.
class ClimateFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString tadoTokensName = QStringLiteral("tado-tokens");
    static inline const QString netatmoTokensName = QStringLiteral("netatmo-tokens");
    static inline const QString netatmoClientIDName = QStringLiteral("netatmo-client-id");
    static inline const QString netatmoClientSecretName = QStringLiteral("netatmo-client-secret");

    // tado's token set, stored as "tado-tokens".
    struct TadoTokens {
        QString access;
        QString refresh;
        qint64 expiresAt = 0; // seconds since 1970; 0 forces a renewal
        std::optional<qint64> home;
        std::optional<qint64> zone;
        std::optional<QString> homeName;
        // Needs "access", "refresh" and "expiresAt"; the rest when present.
        static std::optional<TadoTokens> fromJson(const QJsonObject &object);
        QJsonObject toJson() const;
        friend bool operator==(const TadoTokens &, const TadoTokens &) = default;
    };

    // Netatmo's token set, stored as "netatmo-tokens".
    struct NetatmoTokens {
        QString access; // empty after a pasted refresh token until the first refresh
        QString refresh;
        qint64 expiresAt = 0;
        static std::optional<NetatmoTokens> fromJson(const QJsonObject &object);
        QJsonObject toJson() const;
        friend bool operator==(const NetatmoTokens &, const NetatmoTokens &) = default;
    };

    // A failure with its finished sentence for the user, of either source.
    struct TadoError {
        QString message;
    };

    // Where the feed reaches outside; empty members take the real ones.
    struct Seams {
        Store *store = nullptr;
        std::function<void(const QUrl &)> openUrl;
        std::optional<QUrl> tadoAuth;
        std::optional<QUrl> tadoAPI;
        std::optional<QString> tadoDomain;
        std::optional<QUrl> netatmoAPI;
    };

    // tado's public client id for this app, sent with every sign-in request.
    static inline const QString tadoClientID = QStringLiteral("7c3e9a52-0d4f-4b81-9e26-5f0a3c8d1b74");

    // Limits and intervals, in seconds.
    static constexpr qsizetype bodyCap = 1024 * 1024;
    static constexpr double requestTimeout = 20;
    static constexpr qint64 tadoMargin = 30;
    static constexpr qint64 netatmoMargin = 120;
    static constexpr qint64 tadoLifetime = 600;
    static constexpr qint64 netatmoLifetime = 10800;
    static constexpr qint64 longestLifetime = 10LL * 366 * 86400;
    static constexpr double idleWait = 600;
    static constexpr double shortestWait = 15;
    static constexpr double longestWait = 600;
    static constexpr double callbackWait = 600;

    explicit ClimateFeed(FeedContext context);
    ClimateFeed(FeedContext context, Seams seams);
    ~ClimateFeed() override;

    // Feed
    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    std::optional<MonitorServer::Response> act(const Action &action) override;
    OptionalText lastError() const override { return m_tadoError ? m_tadoError : m_netatmoError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // What the pane shows; changed() announces every change.
    bool tadoConnected() const { return m_tado.has_value(); }
    bool tadoConnecting() const { return m_tadoConnecting; }
    const OptionalText &tadoUserCode() const { return m_tadoUserCode; }
    const std::optional<QUrl> &tadoLink() const { return m_tadoLink; }
    const OptionalText &tadoError() const { return m_tadoError; }
    OptionalText homeName() const { return m_tado ? m_tado->homeName : std::nullopt; }
    const std::optional<qint64> &callsLeft() const { return m_callsLeft; }
    const QString &netatmoClientID() const { return m_netatmoClientID; }
    const QString &netatmoClientSecret() const { return m_netatmoClientSecret; }
    bool netatmoConnected() const { return m_netatmo.has_value(); }
    bool netatmoConnecting() const { return m_netatmoConnecting; }
    const OptionalText &netatmoError() const { return m_netatmoError; }
    const OptionalText &stationName() const { return m_stationName; }
    // The client id and secret both hold more than spaces and tabs.
    bool netatmoHasClient() const;

    // Stores the value trimmed (debounced); the text shown stays as typed.
    void setNetatmoClientID(const QString &value);
    void setNetatmoClientSecret(const QString &value);

    // tado's sign-in: asks for a device code, opens tado's page and polls until approved.
    void connectTado();
    void cancelTadoConnect();
    // Forgets the sign-in (tado is not told); a sign-in under way goes on.
    void disconnectTado();
    // Netatmo's browser sign-in through the loopback callback.
    void connectNetatmo();
    void cancelNetatmoConnect();
    // Connects with a refresh token from Netatmo's token generator.
    void useNetatmoRefreshToken(const QString &token);
    void disconnectNetatmo();

    // The bar's heat and back-to-schedule actions; they never fail to the caller.
    QCoro::Task<> heat(double celsius, std::optional<qint64> minutes);
    QCoro::Task<> backToSchedule();

    // "21°" for 21, "20.5°" for 20.5.
    static QString degrees(double celsius);
    // When the zone is read next after a read or a heat action at `now`.
    static QDateTime nextTadoRead(const std::optional<Climate::Heating> &heating, const std::optional<qint64> &callsLeft,
                                  const std::optional<QDateTime> &callsReset, const QDateTime &now);
    // When the stations are read next after a read at `now` whose newest module time is
    // `latest` (none: no module had one).
    static QDateTime nextStationsRead(const std::optional<QDateTime> &latest, const QDateTime &now);

    // The feed's inner state, for the card and the tests. An invalid time is the distant past.
    const std::optional<Climate::Heating> &heating() const { return m_heating; }
    const OptionalTime &heatingAt() const { return m_heatingAt; }
    const QDateTime &tadoDue() const { return m_tadoDue; }
    const QDateTime &tadoRetryAt() const { return m_tadoRetryAt; }
    const OptionalTime &callsReset() const { return m_callsReset; }
    const OptionalText &pending() const { return m_pending; }
    const OptionalText &actionError() const { return m_actionError; }
    const QList<Climate::Module> &modules() const { return m_modules; }
    const QHash<QString, QList<double>> &chart() const { return m_chart; }
    const OptionalTime &chartFrom() const { return m_chartFrom; }
    const QDateTime &stationsDue() const { return m_stationsDue; }
    const QDateTime &chartDue() const { return m_chartDue; }
    const std::optional<TadoTokens> &tadoTokens() const { return m_tado; }
    const std::optional<NetatmoTokens> &netatmoTokens() const { return m_netatmo; }
    // The wait after the last pass, in seconds.
    double lastWait() const { return m_lastWait; }
    // The wait before the tado sign-in's next poll, in seconds.
    double tadoPollInterval() const { return m_tadoPollInterval; }

private:
    friend struct ClimateFeedTestAccess;

    // A transport failure, with the platform's description.
    struct Transport {
        QString text;
    };
    // An exchange's answer.
    struct Answer {
        int status = 0;
        QByteArray body;
        bool cut = false;
        std::optional<QByteArray> rateLimit;
    };
    // The outcome of a renewal that other callers waited for.
    struct Renewal {
        bool running = false;
        std::optional<TadoError> refused;
        std::optional<Transport> transport;
    };

    // Frame
    QCoro::Task<Answer> post(QUrl url, FormEncoding::Fields form, CancelToken cancel);
    QCoro::Task<Answer> send(QUrl url, QByteArray method, QByteArray bearer, std::optional<QByteArray> body, CancelToken cancel);
    // Replaces the token set and stores it at once; a new chain (a sign-in, a disconnect, a
    // refusal) also bumps the generation, so renewals under way no longer apply.
    void setTado(std::optional<TadoTokens> tokens, bool newChain);
    void setNetatmo(std::optional<NetatmoTokens> tokens, bool newChain);
    void saveTokens(const std::optional<QJsonObject> &json, const QString &name);
    std::optional<QJsonObject> loadTokens(const QString &name) const;
    Store &store() const;
    void openUrl(const QUrl &url) const;
    static qint64 nowSeconds();
    static qint64 expiryFrom(const QJsonValue &expiresIn, qint64 fallback);
    // The answer's body as a JSON object or list; none when it is neither or was cut.
    static std::optional<QJsonValue> jsonOf(const Answer &answer);
    static QJsonObject objectOf(const Answer &answer);

    // Loop
    QCoro::Task<> run(CancelToken cancel);
    bool wanted() const;

    // tado
    QCoro::Task<QString> tadoAccess(CancelToken cancel);
    QCoro::Task<std::optional<QJsonValue>> tadoJSON(QByteArray method, QString path, std::optional<QJsonObject> body, CancelToken cancel);
    QCoro::Task<std::pair<qint64, qint64>> tadoHomeZone(CancelToken cancel);
    QCoro::Task<> refreshTado(CancelToken cancel);
    void scheduleTadoRead();
    QCoro::Task<> signInTado(CancelToken cancel);
    // Sets (PUT) or removes (DELETE) the zone's overlay for a bar action: `pending` while it
    // runs, the action's sentence when it fails. tado's answer; none after a failure.
    QCoro::Task<std::optional<std::optional<QJsonValue>>> overlayCall(QString pending, QByteArray method, std::optional<QJsonObject> body);

    // Netatmo
    QCoro::Task<QString> netatmoAccess(CancelToken cancel);
    QCoro::Task<QJsonObject> netatmoJSON(QString path, CancelToken cancel);
    QCoro::Task<> signInNetatmo(CancelToken cancel);
    QCoro::Task<> refreshStations(CancelToken cancel);
    QCoro::Task<> refreshChart(CancelToken cancel);
    QString trimmedClientID() const;
    QString trimmedClientSecret() const;

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_http;
    QUrl m_tadoAuth;
    QUrl m_tadoAPI;
    QString m_tadoDomain;
    QUrl m_netatmoAPI;

    // Published
    bool m_tadoConnecting = false;
    OptionalText m_tadoUserCode;
    std::optional<QUrl> m_tadoLink;
    OptionalText m_tadoError;
    std::optional<qint64> m_callsLeft;
    QString m_netatmoClientID;
    QString m_netatmoClientSecret;
    bool m_netatmoConnecting = false;
    OptionalText m_netatmoError;
    OptionalText m_stationName;
    OptionalTime m_updatedAt;

    // Private
    std::optional<TadoTokens> m_tado;
    std::optional<NetatmoTokens> m_netatmo;
    quint64 m_tadoGeneration = 0;    // bumped whenever the tado token set is replaced
    quint64 m_netatmoGeneration = 0; // likewise for Netatmo
    std::optional<Climate::Heating> m_heating;
    OptionalTime m_heatingAt;
    QDateTime m_tadoDue;
    QDateTime m_tadoRetryAt;
    OptionalTime m_callsReset;
    OptionalText m_pending;
    OptionalText m_actionError;
    QList<Climate::Module> m_modules;
    QHash<QString, QList<double>> m_chart;
    OptionalTime m_chartFrom;
    QDateTime m_stationsDue;
    QDateTime m_chartDue;
    bool m_forced = false;
    double m_lastWait = 0;
    // Each sign-in's number: only the latest one's end clears the sign-in state.
    quint64 m_tadoAttempt = 0;
    quint64 m_netatmoAttempt = 0;
    double m_tadoPollInterval = 0;
    LoopHandle m_loop;
    LoopHandle m_tadoConnectTask;
    LoopHandle m_netatmoConnectTask;
    QPointer<OAuthCallback> m_callback;
    WakeSignal m_wake;

    // One renewal in flight per provider; the others wait for it on these.
    Renewal m_tadoRenewal;
    Renewal m_netatmoRenewal;
    WakeSignal m_tadoRenewed;
    WakeSignal m_netatmoRenewed;
};
