#include "foundation/WireLog.h"

#include "foundation/SerialQueue.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const QString kRule = QStringLiteral("\u2500\u2500");

QString stamp(const QDateTime &at) { return at.toString(kStampFormat); }
QString day(const QDateTime &at) { return at.toString(kDayFormat); }

bool isVolumeLine(const QString &direction, const QString &text)
{
    return (direction == QLatin1String(">>") || direction == QLatin1String("<<"))
        && text.contains(QLatin1String("_VOLUME"));
}

// Cuts an over-long text on a character boundary and says how long it was.
QString bounded(QString text)
{
    if (text.size() <= WireLog::maxTextChars)
        return text;
    const qsizetype full = text.size();
    qsizetype cut = WireLog::maxTextChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text += QStringLiteral(" \u2026 [cut, %1 characters in all]").arg(full);
    return text;
}

// Opens the log without following a link (a link there reads as no log at all); -1 unless
// it is a regular file.
int openOwnFile(const QString &path, int flags, mode_t mode = 0)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readOwnFile(const QString &path)
{
    const int fd = openOwnFile(path, O_RDONLY);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? std::optional<QByteArray>(bytes) : std::nullopt;
}

// The log open for appending, owner-only. A link standing in its place is replaced by a
// file of our own: following it would change another file's mode and write into it.
std::unique_ptr<QFile> openForAppending(const QString &path)
{
    constexpr int flags = O_RDWR | O_APPEND | O_CREAT;
    int fd = openOwnFile(path, flags, 0600);
    if (fd < 0 && QFileInfo(path).isSymLink() && QFile::remove(path))
        fd = openOwnFile(path, flags, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600); // an error is ignored: the log is still written
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    file->seek(file->size());
    return file;
}

QString defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/KavriWorkspaceMac");
}
} // namespace

WireLog &WireLog::shared()
{
    static QSettings defaults(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"));
    static WireLog log(defaultFolder(), &defaults);
    return log;
}

WireLog::WireLog(const QString &directory, QSettings *defaults)
    : m_filePath(directory + QStringLiteral("/wire.log"))
    , m_defaults(defaults)
    , m_volumeFlushAt(Timing::now())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("dideroro.wirelog")))
{
    QDir().mkpath(directory);
    m_isOn = m_defaults->value(QLatin1String(enabledKey), false).toBool();
    if (m_isOn) {
        m_queue->sync([this] { openFile(); });
        event(kRule + QStringLiteral(" session started ") + stamp(Timing::now()) + QLatin1Char(' ') + kRule);
    } else if (QFile::exists(m_filePath)) {
        m_queue->sync([this] { pruneFile(Timing::now(), false); });
    }
}

WireLog::~WireLog()
{
    m_queue.reset(); // finishes the queued writes while the handle still exists
}

bool WireLog::enabled() const
{
    QMutexLocker lock(&m_lock);
    return m_isOn;
}

void WireLog::setEnabled(bool on)
{
    bool was;
    {
        QMutexLocker lock(&m_lock);
        was = m_isOn;
        m_isOn = on;
        if (was && !on)
            emptyRing();
    }
    if (was == on)
        return;
    m_defaults->setValue(QLatin1String(enabledKey), on);
    if (!on) {
        m_defaults->remove(QLatin1String(enabledSinceKey));
        m_queue->sync([this] { closeFile(); });
        return;
    }
    m_defaults->setValue(QLatin1String(enabledSinceKey), Timing::now());
    m_queue->sync([this] { openFile(); });
    event(kRule + QStringLiteral(" diagnostic log turned on ") + stamp(Timing::now()) + QLatin1Char(' ') + kRule);
}

std::optional<QDateTime> WireLog::enabledSince() const
{
    if (!enabled())
        return std::nullopt;
    const QVariant value = m_defaults->value(QLatin1String(enabledSinceKey));
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void WireLog::log(const QString &direction, const QString &text)
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_isOn)
            return;
    }
    if (isVolumeLine(direction, text)) {
        QString summary;
        {
            QMutexLocker lock(&m_lock);
            if (text.contains(QLatin1String("SET_VOLUME")))
                ++m_volumeSets;
            else
                ++m_volumeGets;
            const QDateTime now = Timing::now();
            if (m_volumeFlushAt.msecsTo(now) >= 60'000) {
                // Each exchange is a request and its answer: two lines, one exchange.
                summary = QStringLiteral("volume: %1 GET_VOLUME answered, %2 SET_VOLUME in the last minute (not logged one by one)")
                              .arg(m_volumeGets / 2)
                              .arg(m_volumeSets / 2);
                m_volumeGets = 0;
                m_volumeSets = 0;
                m_volumeFlushAt = now;
            }
        }
        if (!summary.isEmpty())
            event(summary);
        return;
    }

    const QDateTime at = Timing::now();
    const QString line = stamp(at) + QLatin1Char(' ') + direction + QLatin1Char(' ') + bounded(escaped(redact(text)));
    {
        QMutexLocker lock(&m_lock);
        m_ring.append(line);
        ++m_lineCount;
        while (m_ring.size() > ringCap) {
            m_ring.removeFirst();
            ++m_ringStart;
        }
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    m_queue->async([this, bytes = std::move(bytes), at] { writeLine(bytes, at); });
}

QString WireLog::escaped(QStringView text)
{
    // The format controls that reorder or hide text: marks, embeddings, overrides, isolates.
    const auto bidi = [](char16_t u) {
        return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    };
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029 || bidi(u))
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QStringList WireLog::recent() const
{
    QMutexLocker lock(&m_lock);
    return m_ring;
}

qint64 WireLog::lineCount() const
{
    QMutexLocker lock(&m_lock);
    return m_lineCount;
}

WireLog::RecentLines WireLog::recentSince(qint64 count) const
{
    QMutexLocker lock(&m_lock);
    if (count >= m_ringStart && count <= m_lineCount)
        return {m_ring.mid(qsizetype(count - m_ringStart)), m_lineCount, false};
    return {m_ring, m_lineCount, true};
}

void WireLog::emptyRing()
{
    // Counts as a change of its own; the ring starts after it.
    m_ring.clear();
    ++m_lineCount;
    m_ringStart = m_lineCount;
}

qint64 WireLog::fileSize() const
{
    const QFileInfo info(m_filePath);
    return info.exists() ? info.size() : 0;
}

void WireLog::clear()
{
    {
        QMutexLocker lock(&m_lock);
        emptyRing();
    }
    m_queue->sync([this] {
        if (m_handle) {
            m_handle->resize(0);
            m_handle->seek(0);
        } else if (const int fd = openOwnFile(m_filePath, O_WRONLY | O_TRUNC); fd >= 0) {
            ::close(fd);
        }
    });
}

void WireLog::flush()
{
    m_queue->sync([this] {
        if (m_handle) {
            m_handle->flush();
            ::fdatasync(m_handle->handle());
        }
    });
}

void WireLog::openFile()
{
    pruneFile(Timing::now(), true);
}

void WireLog::closeFile()
{
    if (m_handle)
        m_handle->close();
    m_handle.reset();
}

void WireLog::pruneFile(const QDateTime &now, bool reopen)
{
    closeFile();
    m_prunedDay = day(now);
    if (const std::optional<QByteArray> bytes = readOwnFile(m_filePath)) {
        const QByteArray kept = pruned(*bytes, now);
        if (kept.size() != bytes->size())
            Store::writePrivate(kept, m_filePath);
    }
    if (reopen)
        m_handle = openForAppending(m_filePath);
}

void WireLog::writeLine(const QByteArray &bytes, const QDateTime &at)
{
    if (!m_handle)
        return;
    if (day(at) != m_prunedDay)
        pruneFile(at, true);
    if (!m_handle)
        return;
    m_handle->write(bytes);
    m_handle->flush();
    rotateIfNeeded();
}

void WireLog::rotateIfNeeded()
{
    if (!m_handle)
        return;
    const qint64 size = m_handle->size();
    if (size <= maxBytes)
        return;
    QByteArray all;
    if (m_handle->seek(0))
        all = m_handle->readAll();
    if (all.size() != size) {
        // Could not read it back: keep the file as it is and only note the rotation.
        m_handle->seek(size);
        m_handle->write(stamp(Timing::now()).toUtf8() + " -- log rotated (could not read the log back)\n");
        m_handle->flush();
        return;
    }
    QByteArray kept = capped(all);
    const qint64 keptSize = kept.size();
    kept += (stamp(Timing::now()) + QStringLiteral(" -- log rotated (%1 B \u2192 %2 B)\n").arg(size).arg(keptSize)).toUtf8();
    m_handle->resize(0);
    m_handle->seek(0);
    m_handle->write(kept);
    m_handle->flush();
}

QByteArray WireLog::pruned(const QByteArray &bytes, const QDateTime &now, qint64 maxBytes, qint64 keepBytes)
{
    static const QRegularExpression dateLike(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QByteArray cutoff = day(now.addSecs(-retentionSeconds)).toLatin1();
    QByteArray result;
    result.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView piece(bytes.constData() + start, end - start);
        start = end + 1;
        if (piece.size() < 10)
            continue;
        const QByteArrayView head = piece.first(10);
        bool ascii = true;
        for (char c : head)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii || !dateLike.match(QString::fromLatin1(head)).hasMatch() || head < QByteArrayView(cutoff))
            continue;
        result.append(piece).append('\n');
    }
    return capped(result, maxBytes, keepBytes);
}

QByteArray WireLog::capped(const QByteArray &bytes, qint64 maxBytes, qint64 keepBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    QByteArray tail = bytes.right(keepBytes);
    const qsizetype newline = tail.indexOf('\n');
    if (newline >= 0)
        tail.remove(0, newline + 1);
    return tail;
}
