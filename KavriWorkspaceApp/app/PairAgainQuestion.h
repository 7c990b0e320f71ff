#pragma once

#include <QString>

#include <functional>

class QMessageBox;

// The question before a bar whose certificate changed is forgotten and paired again: a
// changed certificate is also what an interception looks like, and forgetting the bar
// throws its pin away. Shows the recorded and the presented fingerprint, window-modal
// (opened, never run in a loop of its own); `answer` is called once, true for "Forget".
namespace PairAgainQuestion {
// The first 16 digits of a fingerprint and an ellipsis, as the pin error shows them.
QString shortFingerprint(const QString &sha256);
QString informativeText(const QString &pinned, const QString &presented);
QMessageBox *ask(const QString &pinned, const QString &presented, std::function<void(bool forget)> answer);
} // namespace PairAgainQuestion
