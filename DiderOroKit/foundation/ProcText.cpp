#include "foundation/ProcText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace ProcText {

QByteArray read(const QString &path, qsizetype limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The kernel's files say nothing of their size: read in pieces to the end.
    QByteArray text(std::min<qsizetype>(limit, 4096), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < limit) {
        if (filled == text.size())
            text.resize(std::min<qsizetype>(limit, text.size() * 2));
        const ssize_t got = ::read(fd, text.data() + filled, size_t(text.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(fd);
    text.truncate(filled);
    return text;
}

QByteArrayView lineStartingWith(QByteArrayView text, QByteArrayView key)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        if (line.startsWith(key))
            return line;
        start = end + 1;
    }
    return {};
}

std::optional<quint64> number(QByteArrayView field)
{
    quint64 value = 0;
    const char *end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (field.isEmpty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

QByteArrayView Fields::next()
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    qsizetype start = 0;
    while (start < m_text.size() && blank(m_text[start]))
        ++start;
    qsizetype end = start;
    while (end < m_text.size() && !blank(m_text[end]))
        ++end;
    const QByteArrayView field = m_text.sliced(start, end - start);
    m_text = m_text.sliced(end);
    return field;
}

} // namespace ProcText
