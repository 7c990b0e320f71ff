#pragma once

#include <QString>

// The day's Claude Code use on this computer, as the cube's card draws it.
namespace ClaudeUsage {

struct Snapshot {
    qint64 activeSessions = 0;
    qint64 todayTokens = 0;
    bool hasData = false;  // whether any session log was found
    qint64 waitingForInput = 0;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// A token count as short text: the plain number below 1000, then thousands ("%.0fK", so
// 999,999 reads 1000K) and from one million on millions ("%.1fM").
QString shortTokens(qint64 tokens);

} // namespace ClaudeUsage
