#include "vendor/VendorRelease.h"

#include "foundation/InternetDate.h"
#include "foundation/Json.h"
#include "foundation/OneShot.h"
#include "protocol/DiderOroError.h"
#include "vendor/JsonReadError.h"
#include "vendor/Sha256Stream.h"
#include "vendor/VendorHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>

#include <memory>

namespace VendorReleaseDetail {

enum class Slot { none, launcher, bridge, firmware };

struct Named {
    Slot slot = Slot::none;
    QString version;
};

Named classify(const QString &name)
{
    static const QRegularExpression launcher(QStringLiteral("^DiviRO\\.V(\\d+(?:\\.\\d+){1,3})\\.apk$"));
    static const QRegularExpression bridge(QStringLiteral("^bridge\\.(\\d+(?:\\.\\d+){1,3})\\.apk$"));
    if (const QRegularExpressionMatch m = launcher.match(name); m.hasMatch())
        return {Slot::launcher, m.captured(1)};
    if (const QRegularExpressionMatch m = bridge.match(name); m.hasMatch())
        return {Slot::bridge, m.captured(1)};
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String("_ota.bin")) && lower.contains(QLatin1String("cube")))
        return {Slot::firmware, {}};
    return {};
}

std::optional<QString> digestOf(const QJsonValue &value)
{
    static const QRegularExpression digest(QStringLiteral("^sha256:([0-9a-f]{64})$"));
    if (!value.isString())
        return std::nullopt;
    const QRegularExpressionMatch m = digest.match(value.toString().toLower());
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

// An internet date-time without fractions of a second.
std::optional<QDateTime> publishedOf(const QJsonValue &value)
{
    return value.isString() ? InternetDate::read(value.toString()) : std::nullopt;
}

// The asset of one array element, or none when it breaks a rule.
std::optional<std::pair<Slot, VendorRelease::Asset>> assetOf(const QJsonObject &object, const QString &webHost)
{
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue address = object.value(QLatin1String("browser_download_url"));
    if (!name.isString() || !address.isString())
        return std::nullopt;
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != webHost)
        return std::nullopt;
    const Named named = classify(name.toString());
    if (named.slot == Slot::none)
        return std::nullopt;
    VendorRelease::Asset asset;
    asset.name = name.toString();
    asset.url = url;
    asset.size = Json::toInt64(object.value(QLatin1String("size"))).value_or(0);
    asset.version = named.version;
    if (named.slot != Slot::firmware)
        asset.sha256 = digestOf(object.value(QLatin1String("digest")));
    return std::make_pair(named.slot, asset);
}

} // namespace VendorReleaseDetail

namespace VendorRelease {

Split split(const QString &version)
{
    const QStringList pieces = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() >= 4) {
        if (const std::optional<qint64> code = Json::parseInt64(pieces.last()))
            return {pieces.first(pieces.size() - 1).join(QLatin1Char('.')), *code};
    }
    return {version, 0};
}

Release parse(const QByteArray &document, const QString &webHost)
{
    using namespace VendorReleaseDetail;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError(error);
    const QJsonObject top = json.object();
    if (!json.isObject() || !top.value(QLatin1String("tag_name")).isString())
        throw DiderOroError::protocolError(QStringLiteral("not a GitHub release"));
    Release release;
    release.tag = top.value(QLatin1String("tag_name")).toString();
    release.published = publishedOf(top.value(QLatin1String("published_at")));
    const QJsonValue assets = top.value(QLatin1String("assets"));
    if (!assets.isArray())
        return release;
    const QJsonArray list = assets.toArray();
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return release;
    }
    for (const QJsonValue &element : list) {
        const auto found = assetOf(element.toObject(), webHost);
        if (!found)
            continue;
        switch (found->first) {
        case Slot::launcher: release.launcher = found->second; break;
        case Slot::bridge: release.bridge = found->second; break;
        case Slot::firmware: release.ruvuzIvodFirmware = found->second; break;
        case Slot::none: break;
        }
    }
    return release;
}

QCoro::Task<Release> fetchLatest(Source source)
{
    QNetworkRequest request = VendorHttp::request(source.latest, fetchSeconds, source.tls, source.userAgent);
    request.setRawHeader("Accept", "application/vnd.github+json");
    auto sending = VendorHttp::send(request, "GET", {}, maxDocumentBytes, fetchSeconds);
    const VendorHttp::Reply reply = co_await std::move(sending);
    if (reply.status != 200)
        throw DiderOroError::protocolError(QStringLiteral("GitHub answered ") + QString::number(reply.status));
    co_return parse(reply.body, source.webHost);
}

std::optional<QString> sha256(const QString &path)
{
    if (QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256Stream hash;
    const std::unique_ptr<char[]> block(new char[hashBlockBytes]);
    for (;;) {
        const qint64 got = file.read(block.get(), hashBlockBytes);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.add(QByteArrayView(block.get(), got));
    }
    const QString digest = hash.hexDigest();
    return digest.isEmpty() ? std::nullopt : std::optional<QString>(digest);
}

QCoro::Task<std::optional<QString>> sha256Async(QString path)
{
    const OneShot<std::optional<QString>> done;
    QObject *home = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([done, path, home] {
        std::optional<QString> digest = sha256(path);
        QMetaObject::invokeMethod(home, [done, digest] { done.finish(digest); }, Qt::QueuedConnection);
    });
    co_return co_await done;
}

QCoro::Task<bool> matches(QString path, Asset asset)
{
    if (!asset.sha256)
        co_return false;
    auto hashing = sha256Async(path);
    const std::optional<QString> digest = co_await std::move(hashing);
    co_return digest && *digest == *asset.sha256;
}

} // namespace VendorRelease
