// The launcher's apps and pages, and the weather app's key.
#include "protocol/DiveVezSession.h"

#include "foundation/TextCut.h"
#include "foundation/TextFiles.h"
#include "protocol/ProtoKeys.h"
#include "protocol/SessionConnection.h"

#include <QJsonArray>

namespace Key = Proto::Key;

namespace {
// Reply time-outs handed to SessionConnection::exchange: one for the two list requests, a longer
// one for saving every page at once, and one for a page switch or the weather key.
constexpr double kListTimeout = 10;
constexpr double kSaveTimeout = 12;
constexpr double kChangeTimeout = 10;
// The most characters of a rejecting reply that are quoted in the error: 200 for page saves and
// switches, 160 for the weather key.
constexpr qsizetype kRejectionQuoted = 200;
constexpr qsizetype kWeatherRejectionQuoted = 160;

// A member that is missing, null, numeric or of any other non-string kind gives no value, so
// callers can try another key next.
std::optional<QString> textMember(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<qint64> integerMember(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // A JSON integer: a whole number as the bar wrote it, within 64 bits.
    if (!value.isDouble())
        return std::nullopt;
    // In Qt 6, toVariant gives LongLong for a number the parser stored as an integer and Double
    // otherwise, so 8080 is kept while 80.5 or 1e30 gives no value.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    return std::nullopt;
}

// A bool is taken as it is and a number counts as true when it is non-zero, so 1 and 2.5 are true.
// A string such as "true", a missing member and null are all false.
bool flag(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() != 0;
}

// A list the bar keeps, one record per object it lists; objects that make no record are
// left out.
template<typename Record>
QCoro::Task<QList<Record>> listRecords(DiveVezSession session, qint64 act, QJsonObject data, QString noReplyText, QString failurePrefix)
{
    // The exchange is awaited through a named task rather than a temporary, and the same pattern
    // is used for every await in these files.
    auto asking = SessionConnection::exchange(std::move(session), act, data, kListTimeout);
    const std::optional<QByteArray> line = co_await std::move(asking);
    const std::optional<QJsonObject> reply = SessionConnection::objectOf(line);
    // No line, or a line that is not a JSON object, ends with noReplyText. A reply with a code
    // other than 200 quotes the whole raw line after failurePrefix.
    if (!reply)
        throw DiderOroError::protocolError(noReplyText);
    if (DiveVezSession::code(*reply) != 200)
        throw DiderOroError::protocolError(failurePrefix + TextFiles::strictUtf8(*line).value_or(QString()));
    // A missing or non-array "data" member converts to an empty array, so it yields an empty list
    // rather than an error.
    QList<Record> records;
    for (const QJsonValue &item : reply->value(Key::data).toArray()) {
        if (!item.isObject())
            co_return QList<Record>(); // a list of anything but objects is no list
        // Objects that Record::fromJson rejects are skipped one at a time, so a single bad entry
        // does not drop the others.
        if (std::optional<Record> record = Record::fromJson(item.toObject()))
            records.append(std::move(*record));
    }
    co_return records;
}

QCoro::Task<QString> change(DiveVezSession session, qint64 act, QJsonValue data, double timeout, QString noReplyText,
                            QString rejectionPrefix, qsizetype quoted)
{
    // Only a missing line is an error here; the text of any other reply is returned to the caller,
    // even when it is not JSON.
    auto asking = SessionConnection::exchange(std::move(session), act, std::move(data), timeout);
    const std::optional<QByteArray> line = co_await std::move(asking);
    if (!line)
        throw DiderOroError::protocolError(noReplyText);
    // Text that is not valid UTF-8 is replaced by a marker, so the error message and the returned
    // value are always printable.
    const QString text = TextFiles::strictUtf8(*line).value_or(QStringLiteral("<non-utf8>"));
    // A reply that is not a JSON object counts as taken.
    if (const std::optional<QJsonObject> reply = SessionConnection::objectOf(line); reply && DiveVezSession::code(*reply) != 200)
        throw DiderOroError::protocolError(rejectionPrefix + TextCut::first(text, quoted));
    co_return text;
}

// Saving replaces every page on the bar, so a list that would wipe or break its home
// screen never leaves this computer.
std::optional<QString> pagesRefusal(const QList<QJsonObject> &pages)
{
    // The checks run in order and the first failure is returned: an empty list, then for each page
    // its id, then its widget member.
    if (pages.isEmpty())
        return QStringLiteral("refusing to save an empty page list (it would wipe the DiveVez home screen)");
    for (const QJsonObject &page : pages) {
        const std::optional<QString> id = textMember(page, Key::id);
        // A missing or non-string id, an empty id and the literal text "null" are all refused
        // alike.
        if (!id || id->isEmpty() || *id == QLatin1String("null"))
            return QStringLiteral("every page needs a non-empty id");
        // Only the kind of "widget" is checked, so an empty array passes and its entries are not
        // looked at.
        if (!page.value(QLatin1String("widget")).isArray())
            return QStringLiteral("page %1 needs a widget array (may be empty)").arg(*id);
    }
    return std::nullopt;
}

// The unreachable co_return makes this a coroutine, so the throw is stored in the task and
// surfaces where the caller awaits it, like the protocol errors thrown by change.
QCoro::Task<QString> refused(QString text)
{
    throw DiderOroError::protocolError(text);
    co_return QString();
}

} // namespace

std::optional<DiveVezSession::AppInfo> DiveVezSession::AppInfo::fromJson(const QJsonObject &object)
{
    // "packageName" wins when it is a string and "application" is the fallback; an object with
    // neither string yields no record and is skipped by listRecords.
    const std::optional<QString> package = textMember(object, Key::packageName).has_value()
        ? textMember(object, Key::packageName)
        : textMember(object, QLatin1String("application"));
    if (!package)
        return std::nullopt;
    const QJsonValue configValue = object.value(Key::config);
    const QJsonObject config = configValue.isObject() ? configValue.toObject() : QJsonObject();

    AppInfo app;
    app.packageName = *package;
    // A port inside "config" is preferred over a top-level one. A port below 1, such as 0 or -5,
    // is dropped rather than kept.
    app.port = integerMember(config, Key::port);
    if (!app.port)
        app.port = integerMember(object, Key::port);
    if (app.port && *app.port < 1)
        app.port.reset();
    app.iconUrl = textMember(object, QLatin1String("iconUrl"));
    if (!app.iconUrl)
        app.iconUrl = textMember(object, QLatin1String("icon"));
    if (app.iconUrl) {
        const QString lower = app.iconUrl->toLower();
        if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
            app.iconUrl.reset();
    }
    // A missing app name falls back to the package name, so the name shown is never empty when the
    // package name is not.
    app.appName = textMember(object, QLatin1String("appName")).value_or(*package);
    app.versionName = textMember(object, Key::versionName).value_or(QString());
    app.systemApp = flag(object, QLatin1String("systemApp"));
    app.allowProfile = flag(object, QLatin1String("allowProfile"));
    app.isScreensaver = flag(object, QLatin1String("isScreensaver")) || flag(object, QLatin1String("screensaver"));
    // As with the port, a token inside "config" takes precedence over one at the top level.
    app.sessionToken = textMember(config, Key::sessionToken);
    if (!app.sessionToken)
        app.sessionToken = textMember(object, Key::sessionToken);
    return app;
}

std::optional<DiveVezSession::PageInfo> DiveVezSession::PageInfo::fromJson(const QJsonObject &object)
{
    // The id comes from "value" first and then "id". The display name comes from "label", then
    // "name", and finally the id itself.
    std::optional<QString> id = textMember(object, Key::value);
    if (!id)
        id = textMember(object, Key::id);
    if (!id)
        return std::nullopt;
    std::optional<QString> name = textMember(object, QLatin1String("label"));
    if (!name)
        name = textMember(object, Key::name);
    return PageInfo{*id, name.value_or(*id)};
}

// The request asks for every app in one list; each record is built by AppInfo::fromJson.
QCoro::Task<QList<DiveVezSession::AppInfo>> DiveVezSession::listApps() const
{
    return listRecords<AppInfo>(*this, Proto::actGetDiveVezConfig,
                                {{Key::type, QStringLiteral("APP_LIST")}, {Key::value, QStringLiteral("ALL")}},
                                QStringLiteral("no reply to GET_DIVEVEZ_CONFIG APP_LIST (30740)"), QStringLiteral("30740 APP_LIST failed: "));
}

QCoro::Task<QList<DiveVezSession::PageInfo>> DiveVezSession::listPages() const
{
    // The request sends an empty data object and parses each page with PageInfo::fromJson.
    return listRecords<PageInfo>(*this, Proto::actSceneDependsProfile, QJsonObject(),
                                 QStringLiteral("no reply to SCENE_DEPENDS_PROFILE (30710)"), QStringLiteral("30710 failed: "));
}

QCoro::Task<QString> DiveVezSession::savePages(QList<QJsonObject> pages) const
{
    // The refusal check runs before anything is sent, so an unacceptable list never reaches the
    // bar.
    if (const std::optional<QString> refusal = pagesRefusal(pages))
        return refused(*refusal);
    QJsonArray list;
    for (const QJsonObject &page : pages)
        list.append(page);
    // The pages go out as one JSON array in the order they were given.
    return change(*this, Proto::actBatchSaveProfile, list, kSaveTimeout, QStringLiteral("no reply to BATCH_SAVE_PROFILE (1108)"),
                  QStringLiteral("1108 rejected: "), kRejectionQuoted);
}

QCoro::Task<QString> DiveVezSession::switchPage(QString id) const
{
    return change(*this, Proto::actTriggerProfileChange, id, kChangeTimeout, QStringLiteral("no reply to TRIGGER_PROFILE_CHANGE (1103)"),
                  QStringLiteral("1103 rejected: "), kRejectionQuoted);
}

QCoro::Task<QString> DiveVezSession::setWeatherAPIKey(QString key, bool metric) const
{
    // The key is sent trimmed, so a key made only of whitespace is refused in the same way as an
    // empty one.
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return refused(QStringLiteral("empty AccuWeather API key"));
    const QJsonObject data{
        {Key::packageName, QStringLiteral("com.dideroro.weather")},
        {Key::config, QJsonObject{{QStringLiteral("apiKey"), trimmed}, {QStringLiteral("metric"), metric}}},
    };
    return change(*this, Proto::actIntegratedConfigSet, data, kChangeTimeout, QStringLiteral("no reply to INTEGRATED_CONFIG_SET (1010)"),
                  QStringLiteral("weather config rejected: "), kWeatherRejectionQuoted);
}
