#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/actions/ActionsRuns.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

class FeedHttp;

// The GitHub Actions page: the workflow runs of the repositories the user pushed to
// recently, read from GitHub's REST API with the token kept as the secret
// "github-actions-token". While the page is wanted it reads every 60 s while a run is going
// and every 180 s otherwise; the repository list at most every 30 minutes; each runs request
// carries the last ETag, so an unchanged repository costs a 304. Unwanted, without a token
// or after GitHub refused it, it waits 600 s at a time and asks nothing. Main thread only.
class ActionsFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString tokenName = QStringLiteral("github-actions-token");

    // Where GitHub is; the real API by the user defaults when empty.
    struct Seams {
        QUrl apiBase;
    };

    explicit ActionsFeed(FeedContext context, Seams seams = {});
    ~ActionsFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // Forgets the list's age, the validators, a refusal and a rate wait; a pass follows.
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // The token as the hub keeps it now, and whether it holds more than white space.
    QString token() const;
    bool hasToken() const;
    int repoCount() const { return int(m_repos.size()); }
    // The token was set (the pane stored it): everything learned with the old one goes.
    void tokenChanged();
    // Whether the bar wants the page now: only then do passes ask GitHub.
    bool wanted() const;

    // The waits of the loop, in seconds.
    static constexpr double idleWait = 600;
    static constexpr double runningWait = 60;
    static constexpr double quietWait = 180;
    static constexpr double rateFloor = 30;
    static constexpr double longestWait = 86400; // no header makes a pass wait longer
    static constexpr double forcedPause = 1.5;
    static constexpr double listAge = 1800;
    static constexpr int maxRepos = 30;
    static constexpr int maxListPages = 3;
    static constexpr double requestTimeout = 20;

    // How long the loop waits after its last pass, for tests and the pane.
    double lastWait() const { return m_lastWait; }

private:
    struct Failure {
        QString message;
    };
    // One answer, or the sentence of why there is none; `stale` when the credential changed
    // while it was on its way (it is then dropped whole).
    struct Got;

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refresh(CancelToken cancel);
    // None when the list was loaded; else why not (an empty sentence: dropped as stale).
    QCoro::Task<std::optional<Failure>> loadRepos(CancelToken cancel);
    QCoro::Task<Got> request(QUrl url, std::optional<QString> etag, CancelToken cancel);

    QString queryKey() const;
    qint64 days() const;
    bool forks() const;
    bool anyRunning() const;
    QList<ActionsRuns::Run> storedRuns() const;
    void setError(const OptionalText &error);
    void forget();

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_http;
    WakeSignal m_wake;
    LoopHandle m_loop;

    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    QString m_seenToken;
    quint64 m_generation = 0; // bumped by a token change and refreshNow
    QString m_lastQuery;
    QStringList m_repos;
    QDateTime m_reposAt;
    QHash<QString, QList<ActionsRuns::Run>> m_runs;
    QHash<QString, QString> m_etags;
    std::optional<QDateTime> m_rateUntil;
    bool m_rejected = false;
    bool m_forced = false;
    double m_lastWait = 0;
};
