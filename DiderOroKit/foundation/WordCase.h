#pragma once

#include <QString>

namespace WordCase {

// Upper-case first letter and lower-case rest of every word; only white space separates
// words, so an underscore or a hyphen stays inside its word.
QString capitalised(const QString &text);

} // namespace WordCase
