#pragma once

#include <QString>

// Texts from the bar quoted in errors, logs and summaries are cut to a number of characters
// as people count them, never inside one.
namespace TextCut {
// The first `count` user-perceived characters of `text` (all of it when shorter).
QString first(const QString &text, qsizetype count);
} // namespace TextCut
