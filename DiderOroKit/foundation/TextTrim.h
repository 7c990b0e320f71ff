#pragma once

#include <QString>
#include <QStringView>

namespace TextTrim {

// Removes spaces and tabs from both ends, and nothing else: a line break stays, so an id
// typed with a trailing newline does not silently match.
inline QString spacesAndTabs(QStringView text)
{
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace TextTrim
