// App status, installs and the screensaver setting: one raw request each.
#include "protocol/DiveVezSession.h"

#include "foundation/Json.h"
#include "foundation/TextCut.h"
#include "protocol/ProtoKeys.h"
#include "protocol/SessionConnection.h"

#include <QJsonDocument>

namespace Key = Proto::Key;

namespace {
// Act of the three app operations, told apart by "type"; and the configuration write.
constexpr qint64 kActAppManage = 30600;
constexpr qint64 kActSetDiveVezConfig = 30741;
constexpr double kAppTimeout = 15;
constexpr double kScreensaverTimeout = 10;
// Characters of a bad reply quoted in the error.
constexpr qsizetype kQuoted = 200;

const QString kBaseSet = QStringLiteral("BASE_SET");

std::optional<QJsonObject> replyObject(const QString &text)
{
    return SessionConnection::objectOf(text.toUtf8());
}

bool answeredWith200(const QString &text)
{
    const std::optional<QJsonObject> reply = replyObject(text);
    return reply && DiveVezSession::code(*reply) == 200;
}

std::optional<QString> stringOf(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QCoro::Task<DiveVezSession::AppStatus> appStatusOn(DiveVezSession session, QString package)
{
    auto asking = session.rawRequest(kActAppManage, {{Key::type, 0}, {Key::packageName, package}}, kAppTimeout);
    const QString text = co_await std::move(asking);
    const std::optional<QJsonObject> reply = replyObject(text);
    const QJsonValue data = reply ? reply->value(Key::data) : QJsonValue();
    const QJsonValue status = data.toObject().value(QLatin1String("status"));
    if (!data.isObject() || !status.isString())
        throw DiderOroError::protocolError(QStringLiteral("30600 status: ") + TextCut::first(text, kQuoted));
    const QJsonObject fields = data.toObject();
    DiveVezSession::AppStatus result;
    result.installed = status.toString() == QLatin1String("INSTALLED");
    result.versionCode = Json::toInt64(fields.value(QLatin1String("versionCode"))).value_or(0);
    result.versionName = stringOf(fields.value(Key::versionName)).value_or(QString());
    co_return result;
}

QCoro::Task<bool> answeredWith200On(DiveVezSession session, qint64 act, QJsonObject data, double timeout)
{
    auto asking = session.rawRequest(act, std::move(data), timeout);
    const QString text = co_await std::move(asking);
    co_return answeredWith200(text);
}

QCoro::Task<DiveVezSession::ScreensaverConfig> readScreensaverOn(DiveVezSession session)
{
    auto asking = session.rawRequest(Proto::actGetDiveVezConfig, {{Key::type, kBaseSet}}, kScreensaverTimeout);
    const QString text = co_await std::move(asking);
    const std::optional<QJsonObject> reply = replyObject(text);
    if (!reply || !reply->value(Key::data).isObject())
        throw DiderOroError::protocolError(QStringLiteral("30740 BASE_SET: ") + TextCut::first(text, kQuoted));
    const QJsonObject data = reply->value(Key::data).toObject();
    DiveVezSession::ScreensaverConfig config;
    const QJsonValue enabled = data.value(Key::featureEnabled);
    config.featureEnabled = enabled.isBool() && enabled.toBool();
    config.lockTime = stringOf(data.value(Key::lockTime)).value_or(QStringLiteral("NEVER"));
    config.packageName = stringOf(data.value(Key::packageName));
    config.uri = stringOf(data.value(Key::uri));
    config.ver = Json::toInt64(data.value(Key::ver)).value_or(0);
    co_return config;
}

} // namespace

const QStringList DiveVezSession::ScreensaverConfig::lockTimes{
    QStringLiteral("TIME_30S"), QStringLiteral("TIME_1MIN"), QStringLiteral("TIME_2MIN"), QStringLiteral("TIME_3MIN"),
    QStringLiteral("TIME_4MIN"), QStringLiteral("TIME_5MIN"), QStringLiteral("NEVER"),
};

std::optional<QString> DiveVezSession::ScreensaverConfig::activeHost() const
{
    if (ver < 2 && uri)
        return uri;
    return packageName;
}

QCoro::Task<DiveVezSession::AppStatus> DiveVezSession::appStatus(QString package) const
{
    return appStatusOn(*this, std::move(package));
}

QCoro::Task<QString> DiveVezSession::installApp(QString package, qint64 appType) const
{
    return rawRequest(kActAppManage, {{Key::type, 1}, {QStringLiteral("appType"), appType}, {Key::packageName, package}}, kAppTimeout);
}

QCoro::Task<bool> DiveVezSession::uninstallApp(QString package) const
{
    return answeredWith200On(*this, kActAppManage, {{Key::type, 2}, {Key::packageName, package}}, kAppTimeout);
}

QCoro::Task<DiveVezSession::ScreensaverConfig> DiveVezSession::readScreensaver() const
{
    return readScreensaverOn(*this);
}

QCoro::Task<bool> DiveVezSession::writeScreensaver(ScreensaverConfig config) const
{
    QJsonObject setting{
        {Key::featureEnabled, config.featureEnabled},
        {Key::lockTime, config.lockTime},
        {Key::ver, config.ver},
    };
    // An absent field is left out, never sent as null.
    if (config.packageName)
        setting.insert(Key::packageName, *config.packageName);
    if (config.uri)
        setting.insert(Key::uri, *config.uri);
    return answeredWith200On(*this, kActSetDiveVezConfig, {{Key::type, kBaseSet}, {Key::value, setting}},
                             kScreensaverTimeout);
}
