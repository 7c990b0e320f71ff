// Finding the modules attached to a bar and writing them into its gateway configuration.
#include "protocol/DiveVezSession.h"

#include "foundation/Json.h"
#include "foundation/TextCut.h"
#include "foundation/TextFiles.h"
#include "protocol/ProtoKeys.h"
#include "protocol/SessionConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <map>

namespace Key = Proto::Key;

namespace {
// One scan pass: the two scan requests, then this many seconds of gathering answers.
constexpr double kPassSeconds = 5;
// kListScanSeconds is the single scan made by listModulesOn. kConfigTimeout bounds each request on
// the authenticated client, and kReplyQuoted caps how much of the gateway write reply goes into
// the diagnostic.
constexpr double kListScanSeconds = 16;
constexpr double kConfigTimeout = 15;
constexpr qsizetype kReplyQuoted = 140;

const QLatin1String kEndpoints("endpoints");
const QLatin1String kCanGateway("canGateway");
const QLatin1String kMeshGateway("meshGateway");
const QLatin1String kOnline("online");

const QString kNoModules = QStringLiteral("no modules found (are they awake? tap the DiveVez screen)");

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// A missing or non-bool "online" counts as online, so only an explicit false marks a module
// offline.
bool onlineOf(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : true;
}

// The first of "serialNumber", "serialNo" and "uid" that is a string, even an empty one.
QString serialOf(const QJsonObject &endpoint)
{
    // The search stops at the first key holding a string, so an empty "serialNumber" hides a
    // non-empty "uid". Callers that skip empty serials therefore drop such an endpoint.
    for (const QLatin1StringView key : {QLatin1StringView("serialNumber"), Key::serialNo, Key::uid}) {
        if (const QJsonValue value = endpoint.value(key); value.isString())
            return value.toString();
    }
    return QString();
}

AttachedModule endpointModule(const QJsonObject &endpoint)
{
    AttachedModule module;
    module.serial = serialOf(endpoint);
    const QJsonValue uid = endpoint.value(Key::uid);
    // Without a string uid the device id falls back to the serial, which may itself be empty.
    module.deviceId = uid.isString() ? uid.toString() : module.serial;
    module.name = textOf(endpoint.value(Key::name));
    module.type = DiveVezSession::productType(endpoint.value(Key::productId));
    module.online = onlineOf(endpoint.value(kOnline));
    return module;
}

// Answers to act 1300 name their fields differently.
AttachedModule deviceModule(const QJsonObject &device)
{
    AttachedModule module;
    const QJsonValue serialNo = device.value(Key::serialNo);
    const QJsonValue id = device.value(Key::id);
    // A module from act 1300 takes its type from "deviceType" as written, not through productType,
    // and falls back to UNKNOWN.
    module.serial = serialNo.isString() ? serialNo.toString() : textOf(id);
    module.deviceId = id.isString() ? id.toString() : module.serial;
    module.name = textOf(device.value(Key::name));
    const QJsonValue deviceType = device.value(QLatin1String("deviceType"));
    module.type = deviceType.isString() ? deviceType.toString() : QStringLiteral("UNKNOWN");
    module.online = onlineOf(device.value(kOnline));
    return module;
}

std::optional<QJsonObject> lineData(const QByteArray &line)
{
    // A line that is not JSON parses to an empty object, so it gives no data object, just as a
    // reply whose "data" is not an object does.
    const QJsonValue data = QJsonDocument::fromJson(line).object().value(Key::data);
    return data.isObject() ? std::optional<QJsonObject>(data.toObject()) : std::nullopt;
}

QList<QJsonObject> objectsIn(const QJsonValue &list)
{
    QList<QJsonObject> objects;
    // A value that is not an array converts to an empty array, and non-object items are skipped.
    for (const QJsonValue &item : list.toArray()) {
        if (item.isObject())
            objects.append(item.toObject());
    }
    return objects;
}

// Asks for answers on both gateways, then gathers them for `seconds`.
QCoro::Task<QList<QByteArray>> scan(DiveVezClient &client, double seconds)
{
    // The discovery start for "can" is awaited before the one for "mesh", and only then does
    // collecting begin, so answers arriving during the two requests are not gathered.
    auto askCan = client.fire(Proto::actModuleStartDiscovery, QStringLiteral("can"));
    co_await std::move(askCan);
    auto askMesh = client.fire(Proto::actModuleStartDiscovery, QStringLiteral("mesh"));
    co_await std::move(askMesh);
    auto gathering = client.collect(Proto::actModuleDiscoveryReplay, seconds);
    co_return co_await std::move(gathering);
}

int passesFor(double scanSeconds)
{
    // Scans shorter than two passes, as well as NaN and infinity, run a single pass. Otherwise the
    // pass count is truncated and capped at 1000: 16 s gives trunc(16 / 5) = 3 passes, and 9 s
    // gives 1.
    if (!std::isfinite(scanSeconds) || scanSeconds < 2 * kPassSeconds)
        return 1;
    return int(std::min(std::trunc(scanSeconds / kPassSeconds), 1000.0));
}

QCoro::Task<DiveVezSession::Provisioned> provisionOn(DiveVezSession session, double scanSeconds,
                                                     std::optional<QByteArray> priorEndpoints)
{
    // One authenticated client serves every scan pass and the final configuration write.
    auto opening = SessionConnection::authedClient(session);
    const SessionConnection::Client client = co_await std::move(opening);

    QList<QByteArray> answers;
    for (int pass = passesFor(scanSeconds); pass > 0; --pass) {
        auto scanning = scan(*client, kPassSeconds);
        answers += co_await std::move(scanning);
    }

    std::map<QString, QJsonObject> bySerial;
    // Remembered endpoints go in first, so an answer from this scan replaces the remembered entry
    // that has the same serial. Prior text that is not a JSON array is ignored.
    if (priorEndpoints) {
        if (const QJsonDocument prior = QJsonDocument::fromJson(*priorEndpoints); prior.isArray()) {
            for (const QJsonObject &endpoint : objectsIn(prior.array())) {
                if (const QString serial = serialOf(endpoint); !serial.isEmpty())
                    bySerial[serial] = endpoint;
            }
        }
    }
    // The remembered count is taken before the scan answers are merged. For example, 2 remembered
    // and 3 answers covering those 2 modules plus 1 new one give 3 modules, with 3 awake and 2
    // remembered.
    const qsizetype remembered = qsizetype(bySerial.size());
    qsizetype awake = 0;
    for (const QByteArray &line : std::as_const(answers)) {
        const std::optional<QJsonObject> endpoint = lineData(line);
        const QString serial = endpoint ? serialOf(*endpoint) : QString();
        if (serial.isEmpty())
            continue;
        bySerial[serial] = *endpoint;
        ++awake; // answers, not modules: one that answered every pass counts every time
    }

    DiveVezSession::Provisioned result;
    // With nothing remembered and nothing heard, no configuration is written and an empty array is
    // returned.
    if (bySerial.empty()) {
        result.endpointsJSON = QByteArrayLiteral("[]");
        result.diagnostic = kNoModules;
        co_return result;
    }

    QJsonArray completed;
    QJsonArray can;
    QJsonArray mesh;
    // std::map iterates in serial order, so the written lists and the returned modules come out
    // sorted by serial.
    for (auto &[serial, endpoint] : bySerial) {
        // A missing or empty uid is filled with the serial and a missing name with the product
        // type, and these filled-in copies are what get written and returned.
        if (textOf(endpoint.value(Key::uid)).isEmpty())
            endpoint.insert(Key::uid, serial);
        if (textOf(endpoint.value(Key::name)).isEmpty())
            endpoint.insert(Key::name, DiveVezSession::productType(endpoint.value(Key::productId)));
        completed.append(endpoint);
        (endpoint.value(QLatin1String("interfaceType")) == QLatin1String("mesh") ? mesh : can).append(endpoint);
        result.modules.append(endpointModule(endpoint));
    }

    const QJsonObject config{
        {kCanGateway, QJsonObject{{kEndpoints, can}}},
        {kMeshGateway, QJsonObject{{kEndpoints, mesh}}},
    };
    // The write's reply code is not checked. The reply is only quoted in the diagnostic, and the
    // endpoints are returned even when no reply came.
    auto writing = client->request(Proto::actSetGatewayConfig, config, kConfigTimeout);
    const std::optional<QByteArray> reply = co_await std::move(writing);
    const QString replyText = reply ? TextFiles::strictUtf8(*reply).value_or(QStringLiteral("<non-utf8>")) : QStringLiteral("<no reply>");

    // The result is a compact array of objects, the same shape that provisionOn reads back as
    // priorEndpoints and that modulesFromEndpoints parses.
    result.endpointsJSON = QJsonDocument(completed).toJson(QJsonDocument::Compact);
    result.diagnostic = QStringLiteral("wrote %1 modules (%2 awake now, %3 remembered) \u00B7 setReply=%4")
                            .arg(result.modules.size())
                            .arg(awake)
                            .arg(remembered)
                            .arg(TextCut::first(replyText, kReplyQuoted));
    co_return result;
}

QCoro::Task<QList<AttachedModule>> listModulesOn(DiveVezSession session)
{
    auto opening = SessionConnection::authedClient(session);
    const SessionConnection::Client client = co_await std::move(opening);

    QList<AttachedModule> modules;
    // The first source is the stored gateway configuration. Its CAN, mesh and top-level endpoint
    // lists are concatenated without removing duplicates.
    auto askingConfig = client->request(Proto::actGetDiveVezConfig, QJsonObject{{Key::type, QStringLiteral("GATEWAY_CONFIG")}},
                                        kConfigTimeout);
    const std::optional<QByteArray> configLine = co_await std::move(askingConfig);
    const std::optional<QJsonObject> configReply = SessionConnection::objectOf(configLine);
    if (configReply) {
        const QJsonObject data = configReply->value(Key::data).toObject();
        for (const QJsonValue &list : {data.value(kCanGateway).toObject().value(kEndpoints),
                                       data.value(kMeshGateway).toObject().value(kEndpoints), data.value(kEndpoints)}) {
            for (const QJsonObject &endpoint : objectsIn(list))
                modules.append(endpointModule(endpoint));
        }
    }
    if (!modules.isEmpty())
        co_return modules;

    // The second source, used only when the configuration lists nothing, is one scan whose answers
    // are deduplicated by serial and sorted. Answers without a serial are dropped.
    auto scanning = scan(*client, kListScanSeconds);
    const QList<QByteArray> answers = co_await std::move(scanning);
    std::map<QString, AttachedModule> bySerial;
    for (const QByteArray &line : answers) {
        if (const std::optional<QJsonObject> endpoint = lineData(line)) {
            AttachedModule module = endpointModule(*endpoint);
            if (!module.serial.isEmpty())
                bySerial[module.serial] = std::move(module);
        }
    }
    for (auto &[serial, module] : bySerial)
        modules.append(module);
    if (!modules.isEmpty())
        co_return modules;

    // The last source is act 1300's device list. It is used only when every item in it is an
    // object; otherwise the result may be empty, which is returned without an error.
    auto askingDevices = client->request(Proto::actGetDevice, QJsonObject(), kConfigTimeout);
    const std::optional<QByteArray> devicesLine = co_await std::move(askingDevices);
    const std::optional<QJsonObject> devicesReply = SessionConnection::objectOf(devicesLine);
    const QJsonValue devices = devicesReply ? devicesReply->value(Key::data) : QJsonValue();
    if (devices.isArray()) {
        const QList<QJsonObject> objects = objectsIn(devices);
        // A list holding anything but objects is not a device list.
        if (objects.size() == devices.toArray().size()) {
            for (const QJsonObject &device : objects)
                modules.append(deviceModule(device));
        }
    }
    co_return modules;
}

} // namespace

QString DiveVezSession::productType(const QJsonValue &productId)
{
    // A string id is upper-cased, and an empty string gives UNKNOWN.
    if (productId.isString())
        return productId.toString().isEmpty() ? QStringLiteral("UNKNOWN") : productId.toString().toUpper();
    // A number is looked up in the table below. A value not in the table, and anything for which
    // Json::toInt64 gives no value (a missing id included), maps to UNKNOWN through the 0
    // fallback.
    switch (Json::toInt64(productId).value_or(0)) {
    case 0x10000000: return QStringLiteral("EXT_SCREEN");
    case 0x10000001: return QStringLiteral("DOT_KEY");
    case 0x10000002: return QStringLiteral("KNOB_KEY");
    case 0x10000003: return QStringLiteral("VIVO_CUBE");
    case 0x10000004: return QStringLiteral("SENSE_CUBE");
    case 0x10000005: return QStringLiteral("PC_BOOT");
    case -1: return QStringLiteral("GATEWAY");
    default: return QStringLiteral("UNKNOWN");
    }
}

// The parse is all or nothing: text that is not a JSON array, or an array with any non-object
// item, gives an empty list.
QList<AttachedModule> DiveVezSession::modulesFromEndpoints(const QByteArray &endpointsJSON)
{
    const QJsonDocument doc = QJsonDocument::fromJson(endpointsJSON);
    if (!doc.isArray())
        return {};
    const QList<QJsonObject> endpoints = objectsIn(doc.array());
    if (endpoints.size() != doc.array().size())
        return {}; // not an array of objects
    QList<AttachedModule> modules;
    for (const QJsonObject &endpoint : endpoints)
        modules.append(endpointModule(endpoint));
    return modules;
}

QCoro::Task<DiveVezSession::Provisioned> DiveVezSession::provision(double scanSeconds, std::optional<QByteArray> priorEndpoints) const
{
    // The ...On coroutines take the session by value, so each running task holds its own copy in
    // its frame rather than a reference to *this.
    return provisionOn(*this, scanSeconds, std::move(priorEndpoints));
}

QCoro::Task<QList<AttachedModule>> DiveVezSession::listModules() const
{
    return listModulesOn(*this);
}
