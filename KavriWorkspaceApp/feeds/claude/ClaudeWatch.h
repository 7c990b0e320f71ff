#pragma once

#include "foundation/CancelToken.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AppSettings;

// Once a minute, while the user wants notices of waiting sessions and the cube shows the
// Claude card, counts the Claude Code sessions whose turn has ended (off the main thread) and
// posts a desktop notice when more wait than at the last count. The count follows falls too,
// so every rise notices again. Runs for the life of the process; main thread.
namespace ClaudeWatch {

inline constexpr double intervalSeconds = 60;
// Sessions changed this recently are counted.
inline constexpr double windowSeconds = 900;

struct Seams {
    // How many sessions wait; runs on the thread pool. Empty: this computer's logs.
    std::function<int()> countWaiting;
    // Posts one notice. Empty: a DesktopNotifier on the session bus.
    std::function<void(const QString &title, const QString &body)> notify;
};

QString title();
// "A session ended its turn…" for 1, "<n> sessions ended their turn…" above.
QString body(int count);

// The watch's loop, until `cancel`; `settings` are read at every pass.
QCoro::Task<> run(QPointer<AppSettings> settings, Seams seams, CancelToken cancel);

} // namespace ClaudeWatch
