#pragma once

#include "core/shared/ClaudeUsageSnapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTimeZone>

#include <optional>

// Claude Code's session logs on this computer (one JSON-lines file per session, one folder per
// project, under ~/.claude/projects), read only: the recent sessions with their state, title
// and last words, how many wait for the user, and the tokens used today. Every function
// blocks on file reads, never fails (what cannot be read counts as nothing) and may run on
// any thread, several at a time: the two caches each have their own lock.
// Sessions: ClaudeUsageSessions.cpp; counts and tokens: ClaudeUsageTally.cpp.
namespace ClaudeUsage {

// One Claude Code session of this computer, from its log.
struct Session {
    enum class State { working, waiting, question };
    QString id;
    QString cwd;      // the folder it works in
    QString project;
    QString title;
    State state = State::working;
    QDateTime lastAt; // the time of its last log entry
    QString lastText;
    friend bool operator==(const Session &, const Session &) = default;
};

// "working", "waiting", "question"; and back (exactly those texts).
QString stateText(Session::State state);
std::optional<Session::State> stateFrom(const QString &text);

// Bytes read from a log's head and tail, and the wider tails tried for the last answer.
inline constexpr qint64 headBytes = 8000;
inline constexpr qint64 tailBytes = 64000;
inline constexpr qint64 widerTailBytes = 512000;
inline constexpr qint64 widestTailBytes = 4000000;
// A title and a last answer are cut to one line of at most this many characters.
inline constexpr qsizetype titleLength = 70;
inline constexpr qsizetype lastTextLength = 220;
// The token tally reads at most this many bytes at a time.
inline constexpr qsizetype tallyChunkBytes = 4000000;
// After a pass that counted more than this, free memory goes back to the system.
inline constexpr qint64 trimAfterBytes = 50000000;
// The waiting count of a snapshot looks at logs changed this recently.
inline constexpr double waitingWindowSeconds = 900;

// Where the logs are and how they are read; the defaults are this computer's.
struct Logs {
    QString root = projectsFolder();
    QTimeZone zone = QTimeZone::systemTimeZone(); // where "today" begins
    qsizetype chunkBytes = tallyChunkBytes;       // the tally's and the title scan's read size

    // QDir::homePath() + "/.claude/projects".
    static QString projectsFolder();
};

// One log file found under the root.
struct LogFile {
    QString path;
    std::optional<QDateTime> modified;
    qint64 size = 0;
    bool subagent = false; // its path holds "/subagents/"
};
// Every "jsonl" file below the root, hidden ones included; links to folders are not followed,
// so a link loop cannot hold a pass. None when the root cannot be read.
QList<LogFile> findLogs(const QString &root);

// The sessions of the non-subagent logs changed within `windowSeconds` whose last entry is
// within it too, newest first.
QList<Session> sessions(double windowSeconds, const Logs &logs = {});
// The session of the newest log in the project folder of `cwd`; none without one.
std::optional<Session> latestSession(const QString &cwd, const Logs &logs = {});
// One log read into a session; none when it cannot be opened.
std::optional<Session> readSession(const QString &path, const QDateTime &modified, const Logs &logs = {});
// The project folder name of a working directory: every character but letters and digits
// becomes "-" ("/Users/me/my_app.beta" → "-Users-me-my-app-beta").
QString projectFolderName(const QString &cwd);
// `text` on one line, cut to `length` characters (as people count them) with "…".
QString oneLine(const QString &text, qsizetype length);

// A session's titles as its log names them: the newest custom and generated title.
struct Titles {
    QString custom;
    QString generated;
    friend bool operator==(const Titles &, const Titles &) = default;
};
// `titles` updated from the title entries among `lines` (later lines win).
void applyTitleLines(const QList<QByteArray> &lines, Titles &titles);
// The titles of a whole log, read `chunkBytes` at a time; none when it cannot be read.
std::optional<Titles> scanTitles(const QString &path, qsizetype chunkBytes = tallyChunkBytes);

// Whether the log's newest user-or-assistant entry in its last 64,000 bytes is an answer
// without a tool call (the turn has ended). A question asked through a tool is not waiting.
bool isWaiting(const QString &path);
// How many non-subagent logs changed within `windowSeconds` wait for the user.
int waitingSessions(double windowSeconds, const Logs &logs = {});

// How far one log has been counted today, and what it gave.
struct Tally {
    quint64 offset = 0;
    qint64 tokens = 0;
    friend bool operator==(const Tally &, const Tally &) = default;
};
// The day's tallies by a log's full path, for the day they belong to.
struct TallyBox {
    QMutex lock;
    std::optional<QDateTime> day; // the start of that day
    QHash<QString, Tally> tallies;
};
// The process-wide box.
TallyBox &box();

// One counting run over a log: the bytes of complete lines read, and their tokens.
struct Counted {
    qint64 consumed = 0;
    qint64 tokens = 0;
    friend bool operator==(const Counted &, const Counted &) = default;
};
// Counts the log from `offset`: input, output and cache-creation tokens of every line with
// a usage object, except lines timed before `startOfDay`. An unterminated last line is left
// for a later pass.
Counted tallyTokens(const QString &path, quint64 offset, const QDateTime &startOfDay, qsizetype chunkBytes = tallyChunkBytes);

// A snapshot and the log bytes its pass consumed.
struct Pass {
    Snapshot snapshot;
    qint64 consumed = 0;
};
// Today's use: sessions active within `activeWindowSeconds`, those waiting, and today's tokens,
// each log counted only from where the box's tally of it stopped.
Pass snapshotPass(double activeWindowSeconds, const Logs &logs = {}, TallyBox &tallies = box());
inline Snapshot snapshot(double activeWindowSeconds, const Logs &logs = {})
{
    return snapshotPass(activeWindowSeconds, logs).snapshot;
}

} // namespace ClaudeUsage
