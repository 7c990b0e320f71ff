#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts a byte stream into lines: a line ends at a line feed, every carriage return in it
// is removed and a line left empty is dropped. Each byte is looked at once and copied at
// most twice, so the cost stays linear however the stream is chunked.
class LineFramer
{
public:
    // The complete lines that `chunk` finishes, oldest first; the unfinished rest is kept.
    QList<QByteArray> feed(QByteArrayView chunk);

    // Bytes received after the last line feed.
    qsizetype buffered() const { return m_partial.size(); }
    void clear() { m_partial.clear(); }

private:
    QByteArray m_partial;
};
