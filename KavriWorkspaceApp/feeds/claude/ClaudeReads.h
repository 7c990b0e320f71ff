#pragma once

#include "feeds/claude/ClaudeUsage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// What the Claude page reads of this computer: Claude Code's session logs and the terminal
// multiplexer's workspaces. Every read may block (files, a child process), so the Claude feed calls
// them off the main thread, one at a time; none fails (nothing found is empty).
// This base reads nothing: no logs, no terminal tool.
class ClaudeReads
{
public:
    // One workspace of the terminal multiplexer.
    struct Workspace {
        QString directory;
        std::optional<QString> title;
        friend bool operator==(const Workspace &, const Workspace &) = default;
    };

    virtual ~ClaudeReads() = default;

    // The open workspaces, in the tool's order.
    virtual QList<Workspace> workspaces() { return {}; }
    // The newest session whose log belongs to `cwd`.
    virtual std::optional<ClaudeUsage::Session> latestSession(const QString &cwd)
    {
        Q_UNUSED(cwd)
        return std::nullopt;
    }
    // The sessions active within `windowSeconds`, newest first.
    virtual QList<ClaudeUsage::Session> sessions(double windowSeconds)
    {
        Q_UNUSED(windowSeconds)
        return {};
    }
    // Workspace titles by folder.
    virtual QMap<QString, QString> byDirectory() { return {}; }
    // The terminal's Claude Code state word by folder, at most `maxAgeSeconds` old.
    virtual QMap<QString, QString> claudeStatus(double maxAgeSeconds)
    {
        Q_UNUSED(maxAgeSeconds)
        return {};
    }
    // Today's use, with sessions counted active within `activeWindowSeconds`.
    virtual ClaudeUsage::Snapshot snapshot(double activeWindowSeconds)
    {
        Q_UNUSED(activeWindowSeconds)
        return {};
    }
};
