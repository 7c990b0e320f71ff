#include "feeds/claude/ClaudeUsage.h"
#include "feeds/claude/ClaudeJson.h"

#include "foundation/InternetDate.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStringDecoder>

#include <malloc.h>

namespace ClaudeUsage {

namespace {

constexpr QByteArrayView kUsageMarker = "\"usage\"";

qint64 countOf(const QJsonObject &usage, QLatin1StringView key)
{
    return Json::toInt64(usage.value(key)).value_or(0);
}

// The entry's own usage object, else its message's.
std::optional<QJsonObject> usageOf(const QJsonObject &entry)
{
    const QJsonValue own = entry.value(QLatin1String("usage"));
    if (own.isObject())
        return own.toObject();
    const QJsonValue message = entry.value(QLatin1String("message")).toObject().value(QLatin1String("usage"));
    return message.isObject() ? std::optional<QJsonObject>(message.toObject()) : std::nullopt;
}

} // namespace

TallyBox &box()
{
    static TallyBox tallies;
    return tallies;
}

bool isWaiting(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // One byte before the tail is read too: when the tail starts inside a line (or inside a
    // character), everything up to the first line feed is dropped, so a cut through "é"
    // cannot decide by chance whether the session waits.
    const qint64 start = std::max<qint64>(0, size - tailBytes);
    const bool midFile = start > 0;
    file.seek(midFile ? start - 1 : 0);
    QByteArray tail = file.readAll();
    if (midFile) {
        const qsizetype feed = tail.indexOf('\n');
        tail = feed < 0 ? QByteArray() : tail.mid(feed + 1);
    }
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(tail);
    if (strict.hasError())
        return false;
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8());
        if (!document.isObject() || !document.object().value(QLatin1String("type")).isString())
            continue;
        const QJsonObject entry = document.object();
        const QString type = textOf(entry, QLatin1String("type"));
        if (type == QLatin1String("user"))
            return false;
        if (type != QLatin1String("assistant"))
            continue;
        for (const QJsonValue &item : entry.value(QLatin1String("message")).toObject().value(QLatin1String("content")).toArray()) {
            if (textOf(item.toObject(), QLatin1String("type")) == QLatin1String("tool_use"))
                return false;
        }
        return true;
    }
    return false;
}

int waitingSessions(double windowSeconds, const Logs &logs)
{
    const QDateTime now = Timing::now();
    int waiting = 0;
    for (const LogFile &log : findLogs(logs.root)) {
        if (log.subagent || !log.modified || double(log.modified->msecsTo(now)) / 1000.0 > windowSeconds)
            continue;
        if (isWaiting(log.path))
            ++waiting;
    }
    return waiting;
}

Counted tallyTokens(const QString &path, quint64 offset, const QDateTime &startOfDay, qsizetype chunkBytes)
{
    Counted counted;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(offset)))
        return counted;
    chunkBytes = std::max<qsizetype>(1, chunkBytes);
    // One buffer for the whole run: the bytes left from the last chunk, then the next chunk.
    QByteArray buffer;
    buffer.reserve(chunkBytes);
    for (;;) {
        const qsizetype pending = buffer.size();
        buffer.resize(pending + chunkBytes);
        const qint64 got = file.read(buffer.data() + pending, chunkBytes);
        buffer.resize(pending + std::max<qint64>(0, got));
        if (got <= 0)
            break;
        qsizetype lineStart = 0;
        for (qsizetype feed; (feed = buffer.indexOf('\n', lineStart)) >= 0; lineStart = feed + 1) {
            const QByteArrayView line(buffer.constData() + lineStart, feed - lineStart);
            counted.consumed += line.size() + 1;
            if (!line.contains(kUsageMarker))
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
            if (!document.isObject())
                continue;
            const QJsonObject entry = document.object();
            const std::optional<QJsonObject> usage = usageOf(entry);
            if (!usage)
                continue;
            const std::optional<QDateTime> at = InternetDate::read(textOf(entry, QLatin1String("timestamp")), InternetDate::Fraction::optional);
            if (at && *at < startOfDay)
                continue;
            counted.tokens += countOf(*usage, QLatin1String("input_tokens")) + countOf(*usage, QLatin1String("output_tokens"))
                              + countOf(*usage, QLatin1String("cache_creation_input_tokens"));
        }
        buffer.remove(0, lineStart);
    }
    return counted;
}

Pass snapshotPass(double activeWindowSeconds, const Logs &logs, TallyBox &tallies)
{
    Pass pass;
    if (!QFileInfo::exists(logs.root))
        return pass;
    const QList<LogFile> found = findLogs(logs.root);
    const QDateTime now = Timing::now();
    const QDateTime today = now.toTimeZone(logs.zone).date().startOfDay(logs.zone);

    const QMutexLocker locker(&tallies.lock);
    if (!tallies.day || *tallies.day != today) {
        tallies.tallies.clear();
        tallies.day = today;
    }
    Snapshot &snapshot = pass.snapshot;
    for (const LogFile &log : found) {
        snapshot.hasData = true;
        const QDateTime modified = log.modified.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        const double age = double(modified.msecsTo(now)) / 1000.0;
        if (!log.subagent) {
            if (age <= activeWindowSeconds)
                ++snapshot.activeSessions;
            if (age <= waitingWindowSeconds && isWaiting(log.path))
                ++snapshot.waitingForInput;
        }
        if (modified < today)
            continue;
        const quint64 size = quint64(std::max<qint64>(0, log.size));
        auto known = tallies.tallies.constFind(log.path);
        Tally tally = known != tallies.tallies.constEnd() && known->offset <= size ? *known : Tally();
        if (tally.offset < size) {
            const Counted counted = tallyTokens(log.path, tally.offset, today, logs.chunkBytes);
            tally.offset += quint64(counted.consumed);
            tally.tokens += counted.tokens;
            pass.consumed += counted.consumed;
        }
        tallies.tallies.insert(log.path, tally);
        snapshot.todayTokens += tally.tokens;
    }
    if (pass.consumed > trimAfterBytes)
        ::malloc_trim(0); // the allocator keeps freed chunk buffers otherwise
    return pass;
}

} // namespace ClaudeUsage
