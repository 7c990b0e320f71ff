#pragma once

#include "core/shared/ClaudeUsageSnapshot.h"

#include <QDateTime>
#include <QString>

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

} // namespace ClaudeUsage
