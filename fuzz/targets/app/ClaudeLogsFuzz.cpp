// A Claude Code session log as the Claude page reads it: the session, its titles, the
// waiting check and the day's token tally; and cmux's answers.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "feeds/claude/ClaudeUsage.h"
#include "feeds/claude/CmuxNames.h"

QUILLMOR_FUZZ_TARGET(claudelogs)
{
    const QString path = fuzz::scratchFile(QStringLiteral("0b9c7a1e-5d7f-4a58-9a8e-3f1f1c2d4e5f.jsonl"), bytes);
    const QDateTime day(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
    (void)ClaudeUsage::readSession(path, day.addSecs(3600));
    (void)ClaudeUsage::scanTitles(path, 4096);
    (void)ClaudeUsage::isWaiting(path);
    (void)ClaudeUsage::tallyTokens(path, 0, day, 4096);
    (void)CmuxNames::windowIds(bytes);
    (void)CmuxNames::workspacesOf(bytes);
    (void)CmuxNames::claudeState(bytes);
}
