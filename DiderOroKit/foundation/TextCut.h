#pragma once

#include <QString>

// Texts for people (the bar's pages, cards, labels, quoted replies) are cut and counted in
// characters as people count them: a letter with its accents, an emoji with its modifiers
// or joiners, a flag. A cut never splits one, so no half of a surrogate pair or a lone
// accent reaches JSON or the screen. Protocol bytes, hashes and ids keep their own cuts.
namespace TextCut {

// How many user-perceived characters `text` holds.
qsizetype count(const QString &text);
// The first `count` characters of `text` (all of it when shorter).
QString first(const QString &text, qsizetype count);
// The last `count` characters of `text` (all of it when shorter).
QString last(const QString &text, qsizetype count);
// `text` when it has at most `length` characters; otherwise its first `length` − 1
// characters and "…", so the result is `length` characters long.
QString elided(const QString &text, qsizetype length);

} // namespace TextCut
