#include "protocol/TextCut.h"

#include <QTextBoundaryFinder>

namespace TextCut {

QString first(const QString &text, qsizetype count)
{
    // No text of count UTF-16 units or fewer holds more than count characters.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

} // namespace TextCut
