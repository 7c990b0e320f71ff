#include "foundation/TextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace TextCut {

namespace {

// A regional indicator (U+1F1E6 to U+1F1FF, half of a flag) starts at `at`.
bool regionalIndicatorAt(const QString &text, qsizetype at)
{
    return at + 1 < text.size() && text.at(at).unicode() == 0xD83C && text.at(at + 1).unicode() >= 0xDDE6
           && text.at(at + 1).unicode() <= 0xDDFF;
}

// Walks a text character by character, as people count them. Qt 6.4 pairs the regional
// indicators of flags wrongly when they follow an emoji ("😀🇳🇱" gives the flag as two
// characters), so a run of them is paired here, two by two from where the run starts, and
// Qt's boundaries are used for everything else.
class Characters
{
public:
    explicit Characters(const QString &text)
        : m_text(text)
        , m_finder(QTextBoundaryFinder::Grapheme, text)
    {
    }

    // Where the next character ends, in UTF-16 units; -1 when the text has no more.
    qsizetype next()
    {
        if (m_at >= m_text.size())
            return -1;
        if (regionalIndicatorAt(m_text, m_at)) {
            qsizetype runEnd = m_at;
            while (regionalIndicatorAt(m_text, runEnd))
                runEnd += 2;
            const qsizetype pairEnd = std::min(m_at + 4, runEnd);
            m_at = pairEnd < runEnd ? pairEnd : boundaryFrom(runEnd); // marks may follow the last flag
        } else {
            qsizetype end = boundaryFrom(m_at + 1);
            for (qsizetype i = m_at + 1; i < end; ++i) {
                if (regionalIndicatorAt(m_text, i)) {
                    end = i; // a flag starts a character of its own
                    break;
                }
            }
            m_at = end;
        }
        return m_at;
    }

private:
    // The first boundary at or after `at`.
    qsizetype boundaryFrom(qsizetype at)
    {
        if (at >= m_text.size())
            return m_text.size();
        m_finder.setPosition(at);
        if (m_finder.isAtBoundary())
            return at;
        const qsizetype found = m_finder.toNextBoundary();
        return found < 0 ? m_text.size() : found;
    }

    const QString &m_text;
    QTextBoundaryFinder m_finder;
    qsizetype m_at = 0;
};

// Where a cut after the first `count` characters falls, in UTF-16 units; none when the text
// has no more than `count` characters, so nothing is cut.
std::optional<qsizetype> cutAfter(const QString &text, qsizetype count)
{
    Characters characters(text);
    qsizetype end = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        end = characters.next();
        if (end < 0)
            return std::nullopt;
    }
    if (end >= text.size())
        return std::nullopt;
    return end;
}

} // namespace

qsizetype count(const QString &text)
{
    Characters characters(text);
    qsizetype seen = 0;
    while (characters.next() >= 0)
        ++seen;
    return seen;
}

QString first(const QString &text, qsizetype count)
{
    // No text of count UTF-16 units or fewer holds more than count characters.
    if (text.size() <= count)
        return text;
    const std::optional<qsizetype> end = cutAfter(text, count);
    return end ? text.left(*end) : text;
}

QString last(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    if (count <= 0)
        return QString();
    const qsizetype dropped = TextCut::count(text) - count;
    if (dropped <= 0)
        return text;
    return text.mid(cutAfter(text, dropped).value_or(0));
}

QString elided(const QString &text, qsizetype length)
{
    if (text.size() <= length || !cutAfter(text, length))
        return text;
    return first(text, length - 1) + QStringLiteral("…");
}

} // namespace TextCut
