// Reading and writing module properties, and the operations built on them. None of these
// fails: every problem shows as an absent result.
#include "protocol/DiveVezSession.h"
#include "foundation/KitLogging.h"

#include "foundation/Json.h"
#include "protocol/ProtoKeys.h"
#include "protocol/SessionConnection.h"

#include <QLoggingCategory>

namespace Key = Proto::Key;

namespace {
// Reply time-out of the module operations, and of a restart, whose reply nobody awaits.
constexpr double kModuleTimeout = 8;
// kRebootTimeout is short because the restart cuts the connection. The sensor device ids, the
// property id and the recovery layer and widget are sent exactly as written here.
constexpr double kRebootTimeout = 0.3;
// The sense cube's sensors: sub-devices of the module, each with its value as property 1.
constexpr qint64 kIlluminance = 10;
constexpr qint64 kTemperature = 11;
constexpr qint64 kHumidity = 12;
constexpr qint64 kSensorValue = 1;
// What a dark display is brought back to: layer 1, widget 101.
constexpr qint64 kRecoveryLayer = 1;
constexpr qint64 kRecoveryWidget = 101;

// The reply object of one exchange; every failure on the way is folded into none.
QCoro::Task<std::optional<QJsonObject>> quietExchange(DiveVezSession session, qint64 act, QJsonObject data, double timeout)
{
    // Only exceptions derived from std::exception are caught and logged at debug level; the caller
    // then sees the same empty result as for a missing or non-object reply.
    std::optional<QByteArray> line;
    try {
        auto asking = SessionConnection::exchange(std::move(session), act, std::move(data), timeout);
        line = co_await std::move(asking);
    } catch (const std::exception &error) {
        qCDebug(lcDiveVezSession) << "act" << act << "failed:" << error.what();
        co_return std::nullopt;
    }
    co_return SessionConnection::objectOf(line);
}

QCoro::Task<std::optional<QJsonValue>> readResult(DiveVezSession session, QString serial, qint64 deviceId, qint64 propertyId,
                                                  double timeout)
{
    // Reads always send "extra" as JSON null together with the serial, device id and property id.
    const QJsonObject data{
        {Key::serialNo, serial},
        {Key::deviceId, deviceId},
        {Key::propertyId, propertyId},
        {QStringLiteral("extra"), QJsonValue::Null},
    };
    auto asking = quietExchange(std::move(session), Proto::actReadProp, data, timeout);
    const std::optional<QJsonObject> reply = co_await std::move(asking);
    if (!reply || DiveVezSession::code(*reply) != 200)
        co_return std::nullopt;
    const QJsonValue result = reply->value(Key::data).toObject().value(Key::result);
    // A result that is present but JSON null is returned as a Null value; only a missing result
    // member counts as no result.
    if (result.isUndefined())
        co_return std::nullopt;
    co_return result;
}

std::optional<qint64> integerOf(const QJsonValue &result)
{
    // An exact integer is kept as is, and a fractional number goes through Json::truncatedInt64. A
    // numeric string is parsed, while bools, null, arrays and objects give no value.
    if (result.isDouble()) {
        if (const auto exact = Json::toInt64(result))
            return exact;
        return Json::truncatedInt64(result.toDouble());
    }
    if (result.isString())
        return Json::parseInt64(result.toString());
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> readInteger(DiveVezSession session, QString serial, qint64 deviceId, qint64 propertyId,
                                               double timeout)
{
    auto reading = readResult(std::move(session), std::move(serial), deviceId, propertyId, timeout);
    const std::optional<QJsonValue> result = co_await std::move(reading);
    co_return result ? integerOf(*result) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> writePropertyOn(DiveVezSession session, QString serial, qint64 propertyId, QJsonValue value,
                                                   double timeout)
{
    // Writes always address the main device, so sub-devices such as the sensors can be read but
    // not written through this path.
    const QJsonObject data{
        {Key::serialNo, serial},
        {Key::deviceId, Proto::deviceMain},
        {Key::propertyId, propertyId},
        {Key::value, value},
    };
    auto asking = quietExchange(std::move(session), Proto::actWriteProp, data, timeout);
    const std::optional<QJsonObject> reply = co_await std::move(asking);
    // The result is the reply's code, not whether it was 200. It is empty when the exchange failed
    // or the reply was not a JSON object.
    co_return reply ? DiveVezSession::code(*reply) : std::nullopt;
}

QCoro::Task<std::optional<DiveVezSession::ModuleWiFi>> readModuleWiFiOn(DiveVezSession session, QString serial)
{
    auto reading = readResult(std::move(session), std::move(serial), Proto::deviceMain, Proto::Property::wifiConfig, kModuleTimeout);
    const std::optional<QJsonValue> result = co_await std::move(reading);
    // Only a string result is decoded; any other kind gives no Wi-Fi settings.
    if (!result || !result->isString())
        co_return std::nullopt;
    co_return DiveVezSession::decodeWiFi(result->toString());
}

QCoro::Task<DiveVezSession::SenseReading> readRuvuzIvodOn(DiveVezSession session, QString serial)
{
    DiveVezSession::SenseReading reading;
    // The sensors report tenths of a degree and of a percent.
    auto temperature = readInteger(session, serial, kTemperature, kSensorValue, kModuleTimeout);
    if (const std::optional<qint64> tenths = co_await std::move(temperature))
        reading.temperatureC = double(*tenths) / 10;
    auto humidity = readInteger(session, serial, kHumidity, kSensorValue, kModuleTimeout);
    if (const std::optional<qint64> tenths = co_await std::move(humidity))
        reading.humidity = double(*tenths) / 10;
    auto light = readInteger(session, serial, kIlluminance, kSensorValue, kModuleTimeout);
    // Illuminance is kept as the raw integer, without scaling.
    reading.lux = co_await std::move(light);
    co_return reading;
}

QCoro::Task<std::optional<std::pair<qint64, qint64>>> readLayerWidgetOn(DiveVezSession session, QString serial)
{
    auto reading = readInteger(std::move(session), std::move(serial), Proto::deviceMain, Proto::Property::layerWidget, kModuleTimeout);
    const std::optional<qint64> value = co_await std::move(reading);
    if (!value)
        co_return std::nullopt;
    // The high bits hold the layer and the low 16 bits the widget, the inverse of
    // layerWidgetValue: 65637 splits into layer 1 and widget 101.
    co_return std::pair<qint64, qint64>(*value >> 16, *value & 0xFFFF);
}

QCoro::Task<bool> recoverDisplayOn(DiveVezSession session, QString serial)
{
    // Both writes, each on a connection of its own, even when the first fails.
    auto screen = session.setScreen(serial, true);
    const std::optional<qint64> screenCode = co_await std::move(screen);
    auto layer = session.setLayer(serial, kRecoveryLayer, kRecoveryWidget);
    const std::optional<qint64> layerCode = co_await std::move(layer);
    // Success means both writes answered with code 200; a missing code counts as failure.
    co_return screenCode == 200 && layerCode == 200;
}

QCoro::Task<> rebootOn(DiveVezSession session, QString serial)
{
    // The module restarts on true, and the write's result is discarded.
    auto writing = session.writeProperty(std::move(serial), Proto::Property::reboot, true, kRebootTimeout);
    co_await std::move(writing); // the module restarts; its reply does not matter
}

} // namespace

QCoro::Task<std::optional<qint64>> DiveVezSession::readProperty(QString serial, qint64 deviceId, qint64 propertyId, double timeout) const
{
    return readInteger(*this, std::move(serial), deviceId, propertyId, timeout);
}

QCoro::Task<std::optional<QJsonValue>> DiveVezSession::readPropertyRaw(QString serial, qint64 deviceId, qint64 propertyId,
                                                                       double timeout) const
{
    return readResult(*this, std::move(serial), deviceId, propertyId, timeout);
}

QCoro::Task<std::optional<qint64>> DiveVezSession::writeProperty(QString serial, qint64 propertyId, QJsonValue value, double timeout) const
{
    return writePropertyOn(*this, std::move(serial), propertyId, std::move(value), timeout);
}

QCoro::Task<std::optional<DiveVezSession::ModuleWiFi>> DiveVezSession::readModuleWiFi(QString serial) const
{
    return readModuleWiFiOn(*this, std::move(serial));
}

QCoro::Task<std::optional<qint64>> DiveVezSession::writeModuleWiFi(QString serial, ModuleWiFi wifi) const
{
    return writeProperty(std::move(serial), Proto::Property::wifiConfig, encodeWiFi(wifi), kModuleTimeout);
}

QCoro::Task<DiveVezSession::SenseReading> DiveVezSession::readRuvuzIvod(QString serial) const
{
    return readRuvuzIvodOn(*this, std::move(serial));
}

QCoro::Task<std::optional<qint64>> DiveVezSession::setScreen(QString serial, bool on) const
{
    // The switch is sent as the integer 1 or 0, not as a JSON bool.
    return writeProperty(std::move(serial), Proto::Property::screen, on ? 1 : 0, kModuleTimeout);
}

// The widget is masked to 16 bits, so widget 70000 is sent as 4464. Layer 1 with widget 101 gives
// 65536 + 101 = 65637.
qint64 DiveVezSession::layerWidgetValue(qint64 layer, qint64 widget)
{
    // Unsigned arithmetic wraps where a signed product would be undefined.
    return qint64((quint64(layer) << 16) + (quint64(widget) & 0xFFFF));
}

QCoro::Task<std::optional<qint64>> DiveVezSession::setLayer(QString serial, qint64 layer, qint64 widget) const
{
    return writeProperty(std::move(serial), Proto::Property::layerWidget, layerWidgetValue(layer, widget), kModuleTimeout);
}

QCoro::Task<std::optional<std::pair<qint64, qint64>>> DiveVezSession::readLayerWidget(QString serial) const
{
    return readLayerWidgetOn(*this, std::move(serial));
}

QCoro::Task<bool> DiveVezSession::recoverDisplay(QString serial) const
{
    return recoverDisplayOn(*this, std::move(serial));
}

QCoro::Task<> DiveVezSession::reboot(QString serial) const
{
    return rebootOn(*this, std::move(serial));
}
