/*
 * Turns the vendor catalogue's JSON reply into StoreApp entries, and fetches one catalogue by
 * POSTing the fixed request body. entries accepts the records either under data.records or as data
 * itself, drops records without a package, and leaves missing text fields empty. fetch resolves
 * the catalogue's address from VendorHosts and sends through VendorHttp with the header's size and
 * time limits. It then hands the reply body to entries.
 */
#include "software/BarAppStore.h"

#include "core/shared/VendorHosts.h"
#include "foundation/Json.h"
#include "protocol/HttpTransportError.h"
#include "vendor/JsonReadError.h"
#include "vendor/VendorHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace BarAppStoreDetail {

// The array when every element is an object.
std::optional<QJsonArray> objectArray(const QJsonValue &value)
{
    // All or nothing: one non-object element, as in [{...}, 3], rejects the whole array rather
    // than being skipped.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QUrl> iconOf(const QJsonObject &object)
{
    QString text = textOf(object, QLatin1StringView("icon"));
    text.replace(QLatin1String("http://"), QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    // Empty text, or text that is not a valid URL in strict mode, gives no icon rather than an
    // empty one.
    return text.isEmpty() || !url.isValid() ? std::nullopt : std::optional<QUrl>(url);
}

std::optional<BarAppStore::StoreApp> appOf(const QJsonObject &object)
{
    BarAppStore::StoreApp app;
    app.package = textOf(object, QLatin1StringView("application"));
    if (app.package.isEmpty())
        return std::nullopt;
    const QJsonValue name = object.value(QLatin1String("appName"));
    // A missing or non-text name shows the package instead.
    app.name = name.isString() ? name.toString() : app.package;
    app.versionName = textOf(object, QLatin1StringView("versionName"));
    const QJsonValue code = object.value(QLatin1String("versionCode"));
    // Anything but a number, or a number Json::toInt64 gives no value for, becomes 0.
    app.versionCode = code.isDouble() ? Json::toInt64(code.toDouble()).value_or(0) : 0;
    app.summary = textOf(object, QLatin1StringView("desc"));
    app.changeLog = textOf(object, QLatin1StringView("changeLog"));
    app.iconURL = iconOf(object);
    return app;
}

} // namespace BarAppStoreDetail

namespace BarAppStore {

QList<StoreApp> entries(const QByteArray &body)
{
    using namespace BarAppStoreDetail;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError(error);
    if (!document.isObject())
        return {};
    const QJsonValue data = document.object().value(QLatin1String("data"));
    std::optional<QJsonArray> records;
    // An object data holding an array of objects under records is read first. An empty object, or
    // records that are missing or mixed, falls back to data itself read as the array. When neither
    // works the list is empty.
    if (data.isObject() && !data.toObject().isEmpty())
        records = objectArray(data.toObject().value(QLatin1String("records")));
    if (!records)
        records = objectArray(data);
    QList<StoreApp> apps;
    if (!records)
        return apps;
    for (const QJsonValue &element : std::as_const(*records)) {
        if (const std::optional<StoreApp> app = appOf(element.toObject()))
            apps.append(*app);
    }
    return apps;
}

QCoro::Task<QList<StoreApp>> fetch(int appType, const VendorHosts &hosts, QSslConfiguration tls)
{
    const VendorHosts::Address address = hosts.catalogue(appType);
    // Throws before any request is made when the catalogue has no address, carrying the address's
    // notSet text.
    if (!address.url)
        throw HttpTransportError(QNetworkReply::ProtocolUnknownError, address.notSet);
    QNetworkRequest request = VendorHttp::request(*address.url, fetchSeconds, tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    auto sending = VendorHttp::send(request, "POST", QByteArray(requestBody), maxReplyBytes, fetchSeconds);
    const VendorHttp::Reply reply = co_await std::move(sending);
    // Only the body is read, so an error page that is valid JSON gives fewer entries or none
    // rather than an error.
    co_return entries(reply.body);
}

} // namespace BarAppStore
