#include "feeds/teletekst/TeletekstPages.h"

#include "feeds/ConfigFilesNotifier.h"
#include "foundation/Json.h"
#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <optional>

namespace {
struct TeletekstFile
{
    QList<TeletekstEntry> pages;
    std::optional<qint64> interval;
};

// The file as written, or nothing when any part of it lacks a key or has the wrong type.
std::optional<TeletekstFile> decodeTeletekstFile(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue pages = root.value(QLatin1String("pages"));
    if (!pages.isArray())
        return std::nullopt;
    TeletekstFile file;
    const QJsonValue interval = root.value(QLatin1String("interval"));
    if (!interval.isUndefined() && !interval.isNull()) {
        file.interval = Json::toInt64(interval);
        if (!file.interval)
            return std::nullopt;
    }
    for (const QJsonValue &element : pages.toArray()) {
        const QJsonValue page = element.toObject().value(QLatin1String("page"));
        const QJsonValue stories = element.toObject().value(QLatin1String("stories"));
        if (!element.isObject() || !page.isString() || !stories.isBool())
            return std::nullopt;
        file.pages.append({page.toString(), stories.toBool()});
    }
    return file;
}

// The file's list, or nothing when it is missing, cannot be read, is too large or does not decode.
std::optional<TeletekstFile> readTeletekstFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > TeletekstPages::maxFileBytes)
        return std::nullopt;
    const QByteArray bytes = TextFiles::readUpTo(in, TeletekstPages::maxFileBytes + 1);
    if (bytes.size() > TeletekstPages::maxFileBytes)
        return std::nullopt;
    return decodeTeletekstFile(bytes);
}
} // namespace

Q_LOGGING_CATEGORY(lcTeletekst, "quillmor.teletekst")

namespace TeletekstPages {

QString fileURL()
{
    return Store::defaultFolder() + QStringLiteral("/teletekst.json");
}

const QList<TeletekstEntry> &defaults()
{
    static const QList<TeletekstEntry> list{
        {QStringLiteral("101"), true}, {QStringLiteral("601"), false}, {QStringLiteral("702"), false}};
    return list;
}

Loaded load(const QString &file)
{
    const std::optional<TeletekstFile> decoded = readTeletekstFile(file);
    if (!decoded)
        return {defaults(), defaultInterval};
    static const QRegularExpression pagePattern(QRegularExpression::anchoredPattern(QStringLiteral("[1-8][0-9]{2}")));
    Loaded loaded;
    for (const TeletekstEntry &entry : decoded->pages) {
        if (loaded.entries.size() == maxPages)
            break;
        const bool seen = std::any_of(loaded.entries.cbegin(), loaded.entries.cend(),
                                      [&](const TeletekstEntry &kept) { return kept.page == entry.page; });
        if (!seen && pagePattern.match(entry.page).hasMatch())
            loaded.entries.append(entry);
    }
    if (loaded.entries.isEmpty())
        loaded.entries = defaults();
    loaded.interval = decoded->interval ? std::clamp(*decoded->interval, minInterval, maxInterval) : defaultInterval;
    return loaded;
}

std::optional<QString> save(const QList<TeletekstEntry> &entries, qint64 interval, const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be made.").arg(folder);
    // A file that does not read as a page list may hold the user's own edits: it is kept
    // once before it is replaced.
    if (QFileInfo::exists(file) && !readTeletekstFile(file) && !Store::setAside(file, lcTeletekst()))
        return QStringLiteral("teletekst.json could not be read, and no copy of it could be kept before replacing it.");
    QJsonArray pages;
    for (const TeletekstEntry &entry : entries.mid(0, maxPages))
        pages.append(QJsonObject{{QStringLiteral("page"), entry.page}, {QStringLiteral("stories"), entry.stories}});
    // QJsonObject keeps its keys sorted: "interval" before "pages", "page" before "stories".
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("interval"), interval}, {QStringLiteral("pages"), pages}}).toJson(QJsonDocument::Indented);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return out.errorString();
    Q_EMIT ConfigFilesNotifier::shared().changed();
    return std::nullopt;
}

QJsonObject configSection(const QString &file)
{
    const Loaded loaded = load(file);
    QJsonArray pages;
    for (const TeletekstEntry &entry : loaded.entries)
        pages.append(QJsonObject{{QStringLiteral("page"), entry.page}, {QStringLiteral("stories"), entry.stories}});
    return {{QStringLiteral("pages"), pages}, {QStringLiteral("interval"), loaded.interval}};
}

} // namespace TeletekstPages
