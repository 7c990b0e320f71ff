#pragma once

#include "feeds/LoopFeed.h"
#include "feeds/tasks/LinearTasks.h"

#include <QJsonObject>

#include <functional>

// The tasks page: the user's open Linear issues, read with the key kept as the secret
// "linear" every 20 s while the page was fetched in the last minute, else every 2 minutes,
// and only while the page is wanted. Its action marks an issue done.
class TasksFeed : public LoopFeed
{
    Q_OBJECT
public:
    // The secret that holds the Linear key.
    static inline const QString keyName = QStringLiteral("linear");

    // Linear itself; while `fetch` is empty a pass behaves as with an empty key, while
    // `complete` is empty the done action does nothing.
    struct Seams {
        std::function<QCoro::Task<LinearTasks::Result>(QString apiKey)> fetch;
        // Moves an issue to its team's completed state: none on success, else the failure.
        std::function<QCoro::Task<std::optional<QString>>(QString apiKey, QString issueId)> complete;
    };

    explicit TasksFeed(FeedContext context, Seams seams = {});
    ~TasksFeed() override;

    QJsonObject snapshot() const override { return m_page; }
    std::optional<HomeLine> homeLine() const override;
    // "done/<uid>" for an issue the page shows.
    std::optional<MonitorServer::Response> act(const Action &action) override;
    OptionalText lastError() const override { return m_error; }

    // Sets the failure the settings show (announced as a change).
    void setError(const OptionalText &error);
    // Replaces the page (announced as a change).
    void setPage(const QJsonObject &page);

    // Between two reads: 20 s while the bar fetched the page in the last minute, else 120 s.
    static constexpr double fastSeconds = 20;
    static constexpr double slowSeconds = 120;

    // The page after a failed read: the issues shown before stay, with the failure.
    static QJsonObject failedPage(const QJsonObject &before, const QString &failure);
    // The page of one Linear read.
    static QJsonObject linearDict(const LinearTasks::Result &result);
    // The page's line on the home glance: the open issues, with a badge for the urgent or due.
    static std::optional<HomeLine> homeLineOf(const QJsonObject &page);

private:
    QCoro::Task<> run(CancelToken cancel) override;
    void complete(const QString &uid);
    QString key() const;

    Seams m_seams;
    QJsonObject m_page;
    OptionalText m_error;
};
