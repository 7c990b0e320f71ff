#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// Cuts the output of a long-running tool (a log tail) into lines at line feeds, however it
// arrives in reads. A line keeps everything before its line feed, a carriage return and an
// empty line included. A line longer than maxLineBytes is dropped whole, so a tool that never
// ends its line cannot fill memory. Bytes after the last line feed wait for the next read and
// are never delivered when the stream ends there.
//
// Complete lines are handed out as views into the read itself; only an unfinished line is
// copied, and each byte is scanned once.
class LineSplitter
{
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    // Calls `line(QByteArrayView)` for every line that `chunk` finishes, in order. A view
    // is valid during its call only.
    template<typename LineFn>
    void feed(QByteArrayView chunk, LineFn &&line)
    {
        const char *at = chunk.data();
        const char *const end = at + chunk.size();
        if (at == end)
            return;
        if (!m_pending.isEmpty() || m_dropping) {
            const char *feedAt = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            if (!feedAt) {
                hold(QByteArrayView(at, end - at));
                return;
            }
            hold(QByteArrayView(at, feedAt - at));
            if (!m_dropping)
                line(QByteArrayView(m_pending));
            m_pending.clear();
            m_dropping = false;
            at = feedAt + 1;
        }
        while (at < end) {
            const char *feedAt = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            if (!feedAt) {
                hold(QByteArrayView(at, end - at));
                return;
            }
            if (feedAt - at <= maxLineBytes)
                line(QByteArrayView(at, feedAt - at));
            at = feedAt + 1;
        }
    }

    // Bytes of the unfinished line kept for the next read.
    qsizetype pending() const { return m_pending.size(); }

private:
    void hold(QByteArrayView bytes);

    QByteArray m_pending;
    bool m_dropping = false; // inside a line already found too long
};
