#include "foundation/ProcText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcText {

namespace {
// Reads `fd` from its start to the end, at most `limit` bytes; nothing when the read fails.
std::optional<QByteArray> readFromStart(int fd, qsizetype limit)
{
    // The kernel's files say nothing of their size: read in pieces to the end. The first piece
    // holds /proc/stat of a hundred cores, so its counters come from one pass of the kernel's.
    QByteArray text(std::min<qsizetype>(limit, 16 * 1024), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < limit) {
        if (filled == text.size())
            text.resize(std::min<qsizetype>(limit, text.size() * 2));
        const ssize_t got = ::pread(fd, text.data() + filled, size_t(text.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    text.truncate(filled);
    return text;
}

int openForReading(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}
} // namespace

File::File(QString path)
    : m_path(std::move(path))
{
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray File::read()
{
    const std::lock_guard lock(m_lock);
    // A file removed since it was opened (never one of the kernel's) is looked up again.
    struct stat info {};
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink == 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Not there yet (a folder that comes later) is tried again on the next read.
    if (m_fd < 0)
        m_fd = openForReading(m_path);
    if (m_fd < 0)
        return {};
    return readFromStart(m_fd, 256 * 1024).value_or(QByteArray());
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
