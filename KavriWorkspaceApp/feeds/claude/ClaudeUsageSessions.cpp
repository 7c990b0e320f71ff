#include "feeds/claude/ClaudeUsage.h"
#include "feeds/claude/ClaudeJson.h"

#include "foundation/InternetDate.h"
#include "foundation/TextCut.h"
#include "foundation/Timing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>

namespace ClaudeUsage {

namespace {

// What marks a title entry ("custom-title", "ai-title"), and an assistant entry.
constexpr QByteArrayView kTitleMarker = "-title\"";
constexpr QByteArrayView kAssistantMarker = "\"assistant\"";

// The process-wide title cache, by session id (the log's file name: logs of the same name in
// two project folders share one entry). Held only while one entry is read or written.
struct TitleCache {
    QMutex lock;
    QHash<QString, Titles> titles;
};

TitleCache &titleCache()
{
    static TitleCache cache;
    return cache;
}

std::optional<QJsonObject> objectOf(QByteArrayView line)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

// Split at line feeds, empty lines dropped.
QList<QByteArray> linesOf(const QByteArray &block)
{
    QList<QByteArray> lines = block.split('\n');
    lines.removeIf([](const QByteArray &line) { return line.isEmpty(); });
    return lines;
}

// Invalid UTF-8 repaired, as the logs' texts are read.
QList<QByteArray> repairedLines(const QByteArray &block)
{
    return linesOf(QString::fromUtf8(block).toUtf8());
}

// The entry's message text: a text content as it is, or the joined "text" items of a list.
std::optional<QString> messageText(const QJsonObject &entry)
{
    const QJsonValue content = entry.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (content.isString())
        return content.toString();
    if (!content.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &item : content.toArray()) {
        const QJsonObject object = item.toObject();
        if (textOf(object, QLatin1String("type")) == QLatin1String("text") && object.value(QLatin1String("text")).isString())
            texts << object.value(QLatin1String("text")).toString();
    }
    const QString joined = texts.join(QLatin1Char(' '));
    return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
}

// The newest assistant text of a block: only list contents count.
std::optional<QString> newestText(const QList<QByteArray> &lines)
{
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->contains(kAssistantMarker))
            continue;
        const std::optional<QJsonObject> entry = objectOf(*line);
        if (!entry || textOf(*entry, QLatin1String("type")) != QLatin1String("assistant"))
            continue;
        if (!entry->value(QLatin1String("message")).toObject().value(QLatin1String("content")).isArray())
            continue;
        const std::optional<QString> text = messageText(*entry);
        if (text && !text->trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

// The last `bytes` of an open file (all of it when smaller).
QByteArray lastBytes(QFile &file, qint64 bytes)
{
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - bytes)); // a failed move reads from where it stands
    return file.readAll();
}

QDateTime nowTime()
{
    return Timing::now();
}

} // namespace

QString Logs::projectsFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/projects");
}

QString stateText(Session::State state)
{
    switch (state) {
    case Session::State::working:
        return QStringLiteral("working");
    case Session::State::waiting:
        return QStringLiteral("waiting");
    case Session::State::question:
        return QStringLiteral("question");
    }
    return {};
}

std::optional<Session::State> stateFrom(const QString &text)
{
    for (const Session::State state : {Session::State::working, Session::State::waiting, Session::State::question}) {
        if (text == stateText(state))
            return state;
    }
    return std::nullopt;
}

QList<LogFile> findLogs(const QString &root)
{
    QList<LogFile> found;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return found;
    // No FollowSymlinks: a link back up the tree is listed, never entered.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.suffix() != QLatin1String("jsonl"))
            continue;
        LogFile log;
        log.path = info.filePath();
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            log.modified = modified;
        log.size = info.size();
        log.subagent = log.path.contains(QLatin1String("/subagents/"));
        found.append(log);
    }
    return found;
}

QString oneLine(const QString &text, qsizetype length)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return TextCut::elided(line.trimmed(), length);
}

QString projectFolderName(const QString &cwd)
{
    QString name;
    for (const char32_t point : cwd.toUcs4())
        name += QChar::isLetterOrNumber(point) ? QString::fromUcs4(&point, 1) : QStringLiteral("-");
    return name;
}

void applyTitleLines(const QList<QByteArray> &lines, Titles &titles)
{
    for (const QByteArray &line : lines) {
        if (!line.contains(kTitleMarker))
            continue;
        const std::optional<QJsonObject> entry = objectOf(line);
        if (!entry)
            continue;
        const QString type = textOf(*entry, QLatin1String("type"));
        if (type == QLatin1String("custom-title")) {
            const QString custom = textOf(*entry, QLatin1String("customTitle"));
            if (!custom.isEmpty())
                titles.custom = custom;
        } else if (type == QLatin1String("ai-title")) {
            const QString generated = textOf(*entry, QLatin1String("aiTitle"));
            if (!generated.isEmpty())
                titles.generated = generated;
        }
    }
}

std::optional<Titles> scanTitles(const QString &path, qsizetype chunkBytes)
{
    // Read, never mapped: Claude Code truncating a mapped log would kill this process. The
    // chunks overlap by the marker's length less one, so a marker across two is found.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qsizetype overlap = kTitleMarker.size() - 1;
    chunkBytes = std::max(chunkBytes, kTitleMarker.size() + 1);
    Titles titles;
    qint64 position = 0;
    qint64 lineStart = 0; // where the line that `position` stands in begins
    qint64 doneUntil = 0; // lines before this have been read
    QByteArray chunk;
    const auto wholeLine = [&file](qint64 start, qint64 &end) {
        // A line longer than the chunk: read on until its line feed.
        QByteArray line;
        file.seek(start);
        for (;;) {
            const QByteArray piece = file.read(64 * 1024);
            const qsizetype feed = piece.indexOf('\n');
            if (feed >= 0) {
                line += piece.left(feed);
                break;
            }
            line += piece;
            if (piece.isEmpty())
                break;
        }
        end = start + line.size();
        return line;
    };
    for (;;) {
        if (!file.seek(position))
            break;
        chunk = file.read(chunkBytes);
        if (chunk.isEmpty())
            break;
        qsizetype from = std::max<qint64>(0, doneUntil - position);
        bool jumped = false;
        for (qsizetype hit; (hit = chunk.indexOf(kTitleMarker, from)) >= 0;) {
            const qsizetype feedBefore = hit > 0 ? chunk.lastIndexOf('\n', hit - 1) : -1;
            const qint64 start = feedBefore >= 0 ? position + feedBefore + 1 : lineStart;
            const qsizetype feedAfter = chunk.indexOf('\n', hit);
            QByteArray line;
            qint64 end = 0;
            if (start >= position && feedAfter >= 0) {
                line = chunk.mid(start - position, feedAfter - (start - position));
                end = position + feedAfter;
            } else {
                line = wholeLine(start, end);
            }
            applyTitleLines({QString::fromUtf8(line).toUtf8()}, titles);
            doneUntil = end + 1;
            if (end >= position + chunk.size()) {
                position = doneUntil;
                lineStart = doneUntil;
                jumped = true;
                break;
            }
            from = end - position + 1;
        }
        if (jumped)
            continue;
        const qsizetype lastFeed = chunk.lastIndexOf('\n');
        if (lastFeed >= 0)
            lineStart = std::max(lineStart, position + lastFeed + 1);
        if (chunk.size() < chunkBytes)
            break;
        position += chunk.size() - overlap;
    }
    return titles;
}

std::optional<Session> readSession(const QString &path, const QDateTime &modified, const Logs &logs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray headBlock = file.read(headBytes);
    const qint64 size = file.size();
    const QByteArray tailBlock = lastBytes(file, tailBytes);
    file.close();
    const QList<QByteArray> head = repairedLines(headBlock);
    const QList<QByteArray> tail = repairedLines(tailBlock);

    Session session;
    QString firstPrompt;
    for (const QByteArray &line : head) {
        const std::optional<QJsonObject> entry = objectOf(line);
        if (!entry)
            continue;
        if (session.cwd.isEmpty())
            session.cwd = textOf(*entry, QLatin1String("cwd"));
        if (firstPrompt.isEmpty() && textOf(*entry, QLatin1String("type")) == QLatin1String("user")
            && entry->value(QLatin1String("isMeta")) != QJsonValue(true)) {
            const std::optional<QString> text = messageText(*entry);
            if (text && !text->startsWith(QLatin1Char('<')))
                firstPrompt = *text;
        }
        if (!session.cwd.isEmpty() && !firstPrompt.isEmpty())
            break;
    }

    const QFileInfo info(path);
    session.id = info.completeBaseName();

    // Titles: a known log is brought up to date from its tail, a new one scanned whole once.
    std::optional<Titles> titles;
    {
        const QMutexLocker locker(&titleCache().lock);
        const auto known = titleCache().titles.constFind(session.id);
        if (known != titleCache().titles.constEnd())
            titles = *known;
    }
    if (titles)
        applyTitleLines(tail, *titles);
    else
        titles = scanTitles(path, logs.chunkBytes);
    {
        const QMutexLocker locker(&titleCache().lock);
        if (titles)
            titleCache().titles.insert(session.id, *titles);
        else
            titleCache().titles.remove(session.id);
    }

    std::optional<QDateTime> lastAt;
    for (auto line = tail.crbegin(); line != tail.crend(); ++line) {
        const std::optional<QJsonObject> entry = objectOf(*line);
        if (!entry || !entry->value(QLatin1String("type")).isString())
            continue;
        if (session.cwd.isEmpty())
            session.cwd = textOf(*entry, QLatin1String("cwd"));
        const QString type = textOf(*entry, QLatin1String("type"));
        if (type != QLatin1String("user") && type != QLatin1String("assistant"))
            continue;
        lastAt = InternetDate::read(textOf(*entry, QLatin1String("timestamp")), InternetDate::Fraction::optional);
        if (type == QLatin1String("user")) {
            session.state = Session::State::working;
            break;
        }
        QStringList tools;
        for (const QJsonValue &item : entry->value(QLatin1String("message")).toObject().value(QLatin1String("content")).toArray()) {
            const QJsonObject object = item.toObject();
            if (textOf(object, QLatin1String("type")) == QLatin1String("tool_use"))
                tools << textOf(object, QLatin1String("name"));
        }
        session.state = tools.contains(QLatin1String("AskUserQuestion")) ? Session::State::question
                         : tools.isEmpty()                               ? Session::State::waiting
                                                                         : Session::State::working;
        break;
    }

    std::optional<QString> last = newestText(tail);
    for (const qint64 wider : {widerTailBytes, widestTailBytes}) {
        const qint64 smaller = wider == widerTailBytes ? tailBytes : widerTailBytes;
        if (last || size <= smaller)
            break;
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly))
            break;
        last = newestText(repairedLines(lastBytes(again, wider)));
    }
    session.lastText = oneLine(last.value_or(QString()), lastTextLength);
    session.lastAt = lastAt.value_or(modified);

    QString projectName;
    if (!session.cwd.isEmpty()) {
        QString cwd = session.cwd;
        while (cwd.size() > 1 && cwd.endsWith(QLatin1Char('/')))
            cwd.chop(1);
        projectName = cwd.section(QLatin1Char('/'), -1);
        if (projectName.isEmpty())
            projectName = cwd;
    } else {
        const QStringList pieces = info.dir().dirName().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        projectName = pieces.isEmpty() ? QStringLiteral("?") : pieces.last();
    }
    session.project = titles && !titles->custom.isEmpty() ? titles->custom : projectName;
    session.title = oneLine(titles && !titles->generated.isEmpty() ? titles->generated : firstPrompt, titleLength);
    return session;
}

QList<Session> sessions(double windowSeconds, const Logs &logs)
{
    const QDateTime now = nowTime();
    const auto within = [&now, windowSeconds](const QDateTime &at) { return double(at.msecsTo(now)) / 1000.0 <= windowSeconds; };
    QList<Session> found;
    for (const LogFile &log : findLogs(logs.root)) {
        if (log.subagent || !log.modified || !within(*log.modified))
            continue;
        std::optional<Session> session = readSession(log.path, *log.modified, logs);
        if (session && within(session->lastAt))
            found.append(std::move(*session));
    }
    std::stable_sort(found.begin(), found.end(), [](const Session &a, const Session &b) { return a.lastAt > b.lastAt; });
    return found;
}

std::optional<Session> latestSession(const QString &cwd, const Logs &logs)
{
    const QDir folder(logs.root + QLatin1Char('/') + projectFolderName(cwd));
    if (!folder.exists())
        return std::nullopt;
    std::optional<std::pair<QString, QDateTime>> newest;
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (info.suffix() != QLatin1String("jsonl"))
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid())
            continue;
        if (!newest || modified > newest->second)
            newest = std::pair(info.filePath(), modified);
    }
    if (!newest)
        return std::nullopt;
    return readSession(newest->first, newest->second, logs);
}

} // namespace ClaudeUsage
