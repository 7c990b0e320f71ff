#pragma once

#include "feeds/claude/ClaudeReads.h"
#include "feeds/claude/ClaudeUsage.h"
#include "feeds/claude/CmuxNames.h"

#include <QPointer>

class QObject;

// What the Claude page reads on this computer: the session logs through ClaudeUsage, and the
// terminal's workspaces through CmuxNames. The terminal tool runs on the main thread (every
// child does); a read from the pool waits for it there, at most `hopSeconds`. With no tool
// path (this computer's case: the terminal has no Linux build) nothing is started.
class ClaudeLogReads : public ClaudeReads
{
public:
    // Longer than any run the tool may take: a list and one state per workspace.
    static constexpr double hopSeconds = 60;

    // `home` is the main thread's object the tool's runs are started from.
    explicit ClaudeLogReads(ClaudeUsage::Logs logs = {}, CmuxNames::Tool tool = {}, QObject *home = nullptr);

    QList<Workspace> workspaces() override;
    std::optional<ClaudeUsage::Session> latestSession(const QString &cwd) override;
    QList<ClaudeUsage::Session> sessions(double windowSeconds) override;
    QMap<QString, QString> byDirectory() override;
    QMap<QString, QString> claudeStatus(double maxAgeSeconds) override;
    ClaudeUsage::Snapshot snapshot(double activeWindowSeconds) override;

private:
    ClaudeUsage::Logs m_logs;
    CmuxNames::Tool m_tool;
    QPointer<QObject> m_home;
};
