/*
 * Splits chunks at line feeds, joining a line that spans chunks with bytes held from earlier
 * feeds.
 */
#include "protocol/LineFramer.h"

#include <cstring>

namespace {
// Rewrites only lines holding a carriage return; a bare "\r\n" ends up empty and is dropped.
void finishLine(QByteArray &line, QList<QByteArray> &lines)
{
    if (std::memchr(line.constData(), '\r', size_t(line.size())))
        line.removeIf([](char c) { return c == '\r'; });
    if (!line.isEmpty())
        lines.append(std::move(line));
}
} // namespace

QList<QByteArray> LineFramer::feed(QByteArrayView chunk)
{
    QList<QByteArray> lines;
    const char *const data = chunk.data();
    const qsizetype size = chunk.size();
    qsizetype start = 0;
    while (start < size) {
        const void *found = std::memchr(data + start, '\n', size_t(size - start));
        if (!found)
            break;
        const qsizetype end = static_cast<const char *>(found) - data;
        QByteArray line;
        if (m_partial.isEmpty()) {
            line = QByteArray(data + start, end - start);
        } else {
            m_partial.append(data + start, end - start);
            // std::exchange leaves m_partial empty, so the next line starts fresh.
            line = std::exchange(m_partial, QByteArray());
        }
        finishLine(line, lines);
        start = end + 1;
    }
    // Example: "ab\ncd" yields ["ab"] and holds "cd"; a later "e\n" yields "cde".
    if (start < size)
        m_partial.append(data + start, size - start);
    return lines;
}
