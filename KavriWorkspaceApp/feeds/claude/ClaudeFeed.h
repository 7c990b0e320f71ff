#pragma once

#include "feeds/LoopFeed.h"
#include "feeds/claude/ClaudeReads.h"
#include "feeds/claude/ClaudeUsage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>

#include <memory>

// The Claude page: Claude Code's sessions on this computer and today's use, read off the main
// thread while the page (or the home glance) is wanted: every 2 s while the bar looks at the
// page or at music, else every 30 s or at once when the page is fetched.
class ClaudeFeed : public LoopFeed
{
    Q_OBJECT
public:
    // The page lists at most this many sessions.
    static constexpr int maxSessions = 12;

    // `reads` null: a ClaudeReads that reads nothing.
    explicit ClaudeFeed(FeedContext context, std::shared_ptr<ClaudeReads> reads = {});
    ~ClaudeFeed() override;

    QJsonObject snapshot() const override { return m_page; }
    // Wanted, and rebuilt under 600 s ago.
    bool servable() const override;
    std::optional<qint64> servedUntilMs() const override { return rebuiltUntilMs(); }
    std::optional<HomeLine> homeLine() const override;

    // What the page calls a session: its own question first, then the terminal's report (a
    // terminal "waiting" for a session that waits itself is "done").
    static QString sessionWord(const ClaudeUsage::Session &session, const std::optional<QString> &reported);
    // The page: the sessions by their word's rank, then newest first, at most 12; "waiting"
    // counts every session read that waits or asks.
    static QJsonObject claudeDict(QList<ClaudeUsage::Session> sessions, const QMap<QString, QString> &titles,
                                  const QMap<QString, QString> &status, const ClaudeUsage::Snapshot &snapshot,
                                  qint64 budget, const QString &plan, const QDateTime &now);
    // The page's line on the home glance, from the page.
    static std::optional<HomeLine> homeLineOf(const QJsonObject &page);

private:
    friend struct FeedTestAccess;
    QCoro::Task<> run(CancelToken cancel) override;

    std::shared_ptr<ClaudeReads> m_reads;
    QJsonObject m_page;
};
