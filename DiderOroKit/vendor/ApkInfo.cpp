#include "vendor/ApkInfo.h"

#include "platform/ToolRunner.h"
#include "protocol/DiderOroError.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace ApkManifestDetail {

constexpr quint32 xmlChunk = 0x0003;
constexpr quint32 stringPoolChunk = 0x0001;
constexpr quint32 resourceMapChunk = 0x0180;
constexpr quint32 elementStartChunk = 0x0102;
constexpr quint32 versionCodeId = 0x0101021B;
constexpr quint32 versionNameId = 0x0101021C;
constexpr quint32 noString = 0xFFFFFFFF;
constexpr quint32 utf8Flag = 0x100;
constexpr qint64 attributeBytes = 20;

#ifdef QUILLMOR_FUZZ_BROKEN_READER
// Test-only (the fuzz build's flag): the reads below lose their upper bound, to show that the
// fuzz target finds a missing bounds check.
constexpr bool upperBound = false;
#else
constexpr bool upperBound = true;
#endif

// Bounded little-endian reads: whatever lies outside the data reads as 0.
class Bytes
{
public:
    explicit Bytes(QByteArrayView data) : m_data(data) {}
    qint64 size() const { return m_data.size(); }
    quint32 byte(qint64 p) const { return p >= 0 && (!upperBound || p < size()) ? quint8(m_data[p]) : 0; }
    quint32 u16(qint64 p) const { return p >= 0 && (!upperBound || p + 1 < size()) ? byte(p) | (byte(p + 1) << 8) : 0; }
    quint32 u32(qint64 p) const { return p >= 0 && (!upperBound || p + 3 < size()) ? u16(p) | (u16(p + 2) << 16) : 0; }
    QByteArrayView slice(qint64 from, qint64 to) const { return m_data.sliced(from, to - from); }

private:
    QByteArrayView m_data;
};

// Where one string's text lies: never decoded while walking, only compared.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool utf16 = false;
};

// One string pool as met: its strings are located on demand, so a pool that claims a
// million strings costs no more than one that claims two.
struct Pool {
    qint64 chunk = 0;
    qint64 strings = 0; // its first string's index in the list of strings
    qint64 count = 0;
    bool utf16 = false;
};

class Walk
{
public:
    explicit Walk(QByteArrayView data) : m_bytes(data) {}

    ApkInfo run();

private:
    void addPool(qint64 c, qint64 s);
    void setResourceIds(qint64 c, qint64 s) { m_ids = {c + 8, s <= 8 ? 0 : (s - 8 + 3) / 4}; }
    void readElement(qint64 c);
    bool validString(quint32 index) const { return index < quint64(m_stringCount); }
    quint32 resourceId(quint32 index) const;
    Span span(quint32 index) const;
    bool spanIs(const Span &span, QLatin1StringView text) const;
    QString decode(const Span &span) const;

    Bytes m_bytes;
    std::vector<Pool> m_pools;
    qint64 m_stringCount = 0;
    struct { qint64 from = 0; qint64 count = 0; } m_ids;
    std::optional<Span> m_package;
    std::optional<qint64> m_versionCode;
    // The version name: a string, or a number compiled into the manifest.
    std::optional<Span> m_versionNameText;
    std::optional<quint32> m_versionNameNumber;
};

void Walk::addPool(qint64 c, qint64 s)
{
    const qint64 count = std::min<qint64>(m_bytes.u32(c + 8), s / 4);
    if (count <= 0)
        return;
    m_pools.push_back({c, m_stringCount, count, (m_bytes.u32(c + 16) & utf8Flag) == 0});
    m_stringCount += count;
}

quint32 Walk::resourceId(quint32 index) const
{
    return index < quint64(m_ids.count) ? m_bytes.u32(m_ids.from + 4 * qint64(index)) : 0;
}

Span Walk::span(quint32 index) const
{
    if (!validString(index))
        return {};
    const auto pool = std::prev(std::upper_bound(m_pools.begin(), m_pools.end(), qint64(index),
                                                 [](qint64 i, const Pool &p) { return i < p.strings; }));
    const qint64 c = pool->chunk;
    const qint64 i = qint64(index) - pool->strings;
    const qint64 p = c + qint64(m_bytes.u32(c + 20)) + qint64(m_bytes.u32(c + 28 + 4 * i));
    const qint64 size = m_bytes.size();
    if (p >= size)
        return {};
    qint64 start = 0;
    qint64 end = 0;
    if (pool->utf16) {
        const quint32 u = m_bytes.u16(p);
        qint64 units = u;
        start = p + 2;
        if (u & 0x8000) {
            units = (qint64(u & 0x7FFF) << 16) | m_bytes.u16(p + 2);
            start = p + 4;
        }
        end = std::min(start + 2 * units, size);
        if (end < start)
            return {};
        end = start + (end - start) / 2 * 2;
    } else {
        const qint64 q = p + ((m_bytes.byte(p) & 0x80) ? 2 : 1);
        if (q >= size)
            return {};
        const quint32 b0 = m_bytes.byte(q);
        qint64 length = b0;
        start = q + 1;
        if (b0 & 0x80) {
            length = (qint64(b0 & 0x7F) << 8) | m_bytes.byte(q + 1);
            start = q + 2;
        }
        end = std::min(start + length, size);
        if (end < start)
            return {};
    }
    return {start, end, pool->utf16};
}

// Raw bytes against an ASCII text in the pool's encoding: equal exactly when the decoded
// string would be, since an invalid sequence never decodes to ASCII.
bool Walk::spanIs(const Span &span, QLatin1StringView text) const
{
    const qint64 width = span.utf16 ? 2 : 1;
    if (span.to - span.from != width * text.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qint64 at = span.from + width * i;
        if (m_bytes.byte(at) != quint8(text[i].toLatin1()) || (span.utf16 && m_bytes.byte(at + 1) != 0))
            return false;
    }
    return true;
}

QString Walk::decode(const Span &span) const
{
    if (span.to <= span.from)
        return {};
    QStringDecoder decoder(span.utf16 ? QStringDecoder::Utf16LE : QStringDecoder::Utf8);
    return decoder.decode(m_bytes.slice(span.from, span.to));
}

void Walk::readElement(qint64 c)
{
    const quint32 name = m_bytes.u32(c + 20);
    if (!validString(name) || !spanIs(span(name), QLatin1StringView("manifest")))
        return;
    const qint64 a = c + 16 + m_bytes.u16(c + 24);
    const qint64 room = a < m_bytes.size() ? (m_bytes.size() - a) / attributeBytes : 0;
    const qint64 records = std::min<qint64>(m_bytes.u16(c + 28), room);
    for (qint64 r = 0; r < records; ++r) {
        const qint64 at = a + r * attributeBytes;
        const quint32 nameIndex = m_bytes.u32(at + 4);
        const quint32 raw = m_bytes.u32(at + 8);
        const quint32 data = m_bytes.u32(at + 16);
        const quint32 id = resourceId(nameIndex);
        if (id == versionNameId) {
            if (raw != noString && validString(raw)) {
                m_versionNameText = span(raw);
                m_versionNameNumber.reset();
            } else {
                m_versionNameNumber = data;
                m_versionNameText.reset();
            }
        } else if (id == versionCodeId) {
            m_versionCode = qint64(data);
        } else if (validString(nameIndex) && spanIs(span(nameIndex), QLatin1StringView("package")) && validString(raw)) {
            m_package = span(raw);
        }
    }
}

ApkInfo Walk::run()
{
    const qint64 size = m_bytes.size();
    if (size <= 8 || m_bytes.u16(0) != xmlChunk)
        throw DiderOroError::protocolError(QStringLiteral("not a binary XML manifest"));
    qint64 position = 8;
    while (position + 8 <= size) {
        const quint32 type = m_bytes.u16(position);
        const qint64 chunkSize = m_bytes.u32(position + 4);
        if (chunkSize < 8 || position + chunkSize > size)
            break;
        if (type == stringPoolChunk)
            addPool(position, chunkSize);
        else if (type == resourceMapChunk)
            setResourceIds(position, chunkSize);
        else if (type == elementStartChunk)
            readElement(position);
        position += chunkSize;
    }
    if (!m_package || !m_versionCode)
        throw DiderOroError::protocolError(QStringLiteral("manifest without package or versionCode"));
    ApkInfo info;
    info.package = decode(*m_package);
    info.versionCode = *m_versionCode;
    if (m_versionNameText)
        info.versionName = decode(*m_versionNameText);
    else if (m_versionNameNumber)
        info.versionName = QString::number(*m_versionNameNumber);
    return info;
}

} // namespace ApkManifestDetail

ApkInfo ApkInfo::parseManifest(QByteArrayView data)
{
    return ApkManifestDetail::Walk(data).run();
}

QCoro::Task<ApkInfo> ApkInfo::read(QString apkPath, QString unzip)
{
    const QString fileName = QFileInfo(apkPath).fileName();
    ToolRun run;
    run.program = unzip;
    run.arguments = {QStringLiteral("-p"), QFileInfo(apkPath).absoluteFilePath(), QStringLiteral("AndroidManifest.xml")};
    run.timeoutSeconds = unzipSeconds;
    run.maxOutputBytes = maxManifestBytes;
    auto running = ToolRunner::run(run);
    const ToolResult result = co_await std::move(running);
    switch (result.end) {
    case ToolResult::End::notStarted:
        throw DiderOroError::protocolError(QStringLiteral("could not start ") + unzip);
    case ToolResult::End::capped:
        throw DiderOroError::protocolError(QStringLiteral("AndroidManifest.xml in ") + fileName + QStringLiteral(" is too large"));
    default:
        break;
    }
    if (!result.succeeded() || result.output.isEmpty())
        throw DiderOroError::protocolError(QStringLiteral("no AndroidManifest.xml in ") + fileName);
    co_return parseManifest(result.output);
}
