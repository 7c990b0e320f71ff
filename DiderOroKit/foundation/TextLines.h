#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace TextLines {

// Whether `c` ends a line: line feed, vertical tab, form feed, carriage return, next line,
// line separator or paragraph separator.
inline bool isBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The lines of a tool's text output, cut at every line break (a carriage return and line
// feed together are one), empty lines dropped.
inline QStringList nonEmpty(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text.at(i)))
            continue;
        if (i > start)
            lines.append(text.mid(start, i - start).toString());
        start = i + 1;
    }
    return lines;
}

} // namespace TextLines
