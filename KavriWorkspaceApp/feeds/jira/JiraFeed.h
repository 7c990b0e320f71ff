#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class FeedHttp;

// The Jira page: one board of the user's Jira Cloud site, read with the account e-mail and
// an API token (the secrets "jira-email" and "jira-token") as HTTP Basic authentication.
// While the page is wanted it reads the board's issues every 120 s, its configuration every
// 30 minutes and the site's board list every 6 hours (and when the settings pane opens).
// Without credentials or a site, refused or asked to slow down, it waits 600 s at a time and
// asks nothing. Main thread only.
class JiraFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString emailName = QStringLiteral("jira-email");
    static inline const QString tokenName = QStringLiteral("jira-token");

    struct Board {
        qint64 id = 0;
        QString name;
        QString project;
        QString type;
        friend bool operator==(const Board &, const Board &) = default;
    };

    struct Seams {
        // The base address of a checked site host; "https://" and the host when empty.
        std::function<QUrl(const QString &host)> siteBase;
    };

    explicit JiraFeed(FeedContext context, Seams seams = {});
    ~JiraFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // The pane is shown: the board list is read again when it is a minute old or of
    // another site.
    void settingsOpened();
    // The e-mail or the token was set: the sign-in and the board data start over.
    void credentialsChanged();

    QString email() const;
    QString token() const;
    // Both hold more than white space and line breaks (what would be sent).
    bool hasToken() const;
    // The checked host of the site setting; none when it names no Jira Cloud site.
    std::optional<QString> siteHost() const;
    qint64 board() const;
    bool onlyMine() const;
    const OptionalText &displayName() const { return m_displayName; }
    const QList<Board> &boards() const { return m_boards; }
    int columnCount() const { return m_columnCount; }
    double lastWait() const { return m_lastWait; }

    static constexpr double idleWait = 600;
    static constexpr double activeWait = 120;
    static constexpr double rateFloor = 30;
    static constexpr double longestWait = 86400;
    static constexpr double forcedPause = 1.5;
    static constexpr double boardsAge = 21600;
    static constexpr double configAge = 1800;
    static constexpr double requestTimeout = 20;
    static constexpr int maxBoards = 200;
    static constexpr int maxIssues = 300;

private:
    struct Failure {
        QString message;
        bool stale = false; // the credentials changed while the answer was on its way
    };

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> loadBoards(CancelToken cancel);
    QCoro::Task<> refresh(qint64 board, CancelToken cancel);
    QCoro::Task<> boardStep(CancelToken cancel);
    // Throws Failure.
    QCoro::Task<> loadMe(CancelToken cancel);
    QCoro::Task<QJsonObject> getJSON(QString pathAndQuery, bool aboutBoard, CancelToken cancel);
    void report(const Failure &failure);
    void resetSignIn();
    void resetBoard();
    bool working() const;

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_http;
    WakeSignal m_wake;
    LoopHandle m_loop;

    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    OptionalText m_displayName;
    QList<Board> m_boards;
    int m_columnCount = 0;

    quint64 m_generation = 0; // bumped by a credential change and refreshNow
    OptionalText m_accountId;
    QDateTime m_boardsAt;
    QString m_boardsHost;
    QDateTime m_configAt;
    QString m_boardName;
    QString m_boardType;
    QJsonArray m_columnsConfig;
    QJsonArray m_issues;
    QString m_lastQuery;
    QString m_lastHost;
    bool m_rejected = false;
    qint64 m_missingBoard = 0;
    std::optional<QDateTime> m_retryAt;
    bool m_forced = false;
    bool m_wantBoards = false;
    double m_lastWait = 0;
};
