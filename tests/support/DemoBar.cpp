#include "support/DemoBar.h"

#include "protocol/DiveVezSession.h"
#include "protocol/Proto.h"
#include "support/FakeAdb.h"

#include <QJsonDocument>
#include <QtEndian>

namespace {

const QLatin1String kDemoData("data");
const QLatin1String kDemoType("type");
const QLatin1String kDemoCode("code");

// The app operations (status, install, uninstall) and the configuration writes.
constexpr qint64 kActAppManage = 30600;
constexpr qint64 kActSetDiveVezConfig = 30741;
// Every act it answers.
const qint64 kServedActs[] = {Proto::actGetDiveVezConfig, kActSetDiveVezConfig, kActAppManage, Proto::actIntegratedConfigSet,
                              Proto::actSceneDependsProfile, Proto::actBatchSaveProfile, Proto::actTriggerProfileChange,
                              Proto::actModuleStartDiscovery, Proto::actSetGatewayConfig, Proto::actGetDevice,
                              Proto::actReadProp, Proto::actWriteProp};
// The modules' product codes, as the gateway lists them.
constexpr qint64 kKnobProduct = 0x10000002;
constexpr qint64 kCubeProduct = 0x10000003;
constexpr qint64 kSenseProduct = 0x10000004;
// The sense cube's sensors (device ids) and the one property each reports.
constexpr qint64 kIlluminance = 10;
constexpr qint64 kTemperature = 11;
constexpr qint64 kHumidity = 12;
constexpr qint64 kSensorValue = 1;

QString latin(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QJsonObject demoEndpoint(const char *serial, const QString &name, qint64 product)
{
    return {{QStringLiteral("serialNumber"), latin(serial)}, {QStringLiteral("uid"), latin(serial)},
            {QStringLiteral("name"), name},                 {QStringLiteral("productId"), product},
            {QStringLiteral("online"), true},               {QStringLiteral("interfaceType"), QStringLiteral("can")}};
}

QJsonObject demoApp(const QString &package, const QString &name, const QString &version, const QJsonObject &extra = {})
{
    QJsonObject entry{{QStringLiteral("packageName"), package}, {QStringLiteral("appName"), name}, {QStringLiteral("versionName"), version}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// The page list as the bar answers the page query: "value" and "label" of each saved page.
QJsonArray pageListing(const QJsonArray &pages)
{
    QJsonArray listing;
    for (const QJsonValue &page : pages) {
        const QJsonObject saved = page.toObject();
        listing.append(QJsonObject{{QStringLiteral("value"), saved.value(QLatin1String("id"))},
                                   {QStringLiteral("label"), saved.value(QLatin1String("name"))}});
    }
    return listing;
}

// The file name of a multipart upload and the bytes it carries.
std::pair<QString, QByteArray> uploadedFile(const QByteArray &body)
{
    const QByteArray marker = QByteArrayLiteral("filename=\"");
    const qsizetype at = body.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype nameEnd = body.indexOf('"', at + marker.size());
    const qsizetype start = body.indexOf("\r\n\r\n", nameEnd);
    const qsizetype end = body.lastIndexOf(QByteArrayLiteral("\r\n--"));
    if (nameEnd < 0 || start < 0 || end < start)
        return {};
    return {QString::fromUtf8(body.mid(at + marker.size(), nameEnd - at - marker.size())), body.mid(start + 4, end - start - 4)};
}

// The stored (uncompressed) entries of a ZIP archive, by name.
QList<std::pair<QString, QByteArray>> zipEntries(const QByteArray &zip)
{
    QList<std::pair<QString, QByteArray>> entries;
    constexpr qsizetype kHeader = 30;
    qsizetype at = 0;
    while (at + kHeader <= zip.size() && zip.mid(at, 4) == QByteArrayLiteral("PK\x03\x04")) {
        const auto *header = reinterpret_cast<const uchar *>(zip.constData() + at);
        const quint32 size = qFromLittleEndian<quint32>(header + 18);
        const quint16 nameLength = qFromLittleEndian<quint16>(header + 26);
        const quint16 extraLength = qFromLittleEndian<quint16>(header + 28);
        const qsizetype data = at + kHeader + nameLength + extraLength;
        if (data + qsizetype(size) > zip.size())
            break;
        entries.append({QString::fromUtf8(zip.mid(at + kHeader, nameLength)), zip.mid(data, size)});
        at = data + size;
    }
    return entries;
}

} // namespace

DemoBar::DemoBar(FakeBar &bar, FakeBarUploads *uploads)
    : QObject(&bar)
    , m_bar(bar)
    , m_uploadsEndpoint(uploads)
{
    m_pages = {QJsonObject{{QStringLiteral("id"), QStringLiteral("default")}, {QStringLiteral("name"), QStringLiteral("Standard Mode")}},
               QJsonObject{{QStringLiteral("id"), latin(officialPageId)}, {QStringLiteral("name"), latin(officialPageName)}}};
    m_shownPage = QStringLiteral("default");
    const QJsonObject system{{QStringLiteral("systemApp"), true}};
    const QJsonObject onPages{{QStringLiteral("allowProfile"), true}};
    m_apps = {demoApp(QStringLiteral("diz.iruzirer.izuder"), QStringLiteral("Launcher"), latin(version), system),
              demoApp(QStringLiteral("com.dideroro.hub"), QStringLiteral("Bridge"), QStringLiteral("1.4.0"), system),
              demoApp(QStringLiteral("com.dideroro.weather"), QStringLiteral("Weather"), QStringLiteral("2.3.1"), onPages),
              demoApp(QStringLiteral("nl.tavelmoor.quillmor.weather"), QStringLiteral("Quillmor Weather"), QStringLiteral("1.0"), onPages),
              demoApp(QStringLiteral("com.vendor.notes"), QStringLiteral("Notes"), QStringLiteral("3.1"), onPages),
              demoApp(QStringLiteral("com.vendor.waves"), QStringLiteral("Waves"), QStringLiteral("1.2"), {{QStringLiteral("isScreensaver"), true}})};
    m_endpoints = {demoEndpoint(cubeSerial, QStringLiteral("DezeRude"), kCubeProduct),
                   demoEndpoint(senseSerial, QStringLiteral("Sense cube"), kSenseProduct),
                   demoEndpoint(knobSerial, QStringLiteral("Knob"), kKnobProduct)};
    m_screensaver = {{QStringLiteral("featureEnabled"), true}, {QStringLiteral("lockTime"), QStringLiteral("TIME_5MIN")},
                     {QStringLiteral("packageName"), QStringLiteral("com.vendor.waves")}, {QStringLiteral("ver"), 2}};

    bar.on(Proto::actGetDiveVezConfig, [this](FakeBarConnection &connection, const QJsonObject &frame) { serveConfig(connection, frame); });
    bar.on(kActSetDiveVezConfig, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(kDemoData).toObject();
        if (data.value(kDemoType).toString() == QLatin1String("BASE_SET"))
            m_screensaver = data.value(QLatin1String("value")).toObject();
        connection.reply(frame);
        Q_EMIT changed(QStringLiteral("screensaver"));
    });
    bar.on(kActAppManage, [this](FakeBarConnection &connection, const QJsonObject &frame) { serveApp(connection, frame); });
    bar.answer(Proto::actIntegratedConfigSet);
    servePages();
    serveModules();
    fillProperties();
    if (uploads)
        uploads->setResponder([this](const FakeBarUploads::Request &request) { return store(request); });
}

DemoBar::~DemoBar()
{
    for (const qint64 act : kServedActs)
        m_bar.silence(act);
    if (m_uploadsEndpoint)
        m_uploadsEndpoint->setResponder({});
}

void DemoBar::setPagesAnswered(bool answered)
{
    m_pagesAnswered = answered;
}

void DemoBar::servePages()
{
    m_bar.on(Proto::actSceneDependsProfile, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        if (m_pagesAnswered)
            connection.reply(frame, {{kDemoData, pageListing(m_pages)}});
    });
    m_bar.on(Proto::actBatchSaveProfile, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        m_pages = frame.value(kDemoData).toArray();
        connection.reply(frame);
        Q_EMIT changed(QStringLiteral("pages"));
    });
    m_bar.on(Proto::actTriggerProfileChange, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QString id = frame.value(kDemoData).toString();
        const bool known = std::any_of(m_pages.cbegin(), m_pages.cend(),
                                       [&id](const QJsonValue &page) { return page.toObject().value(QLatin1String("id")).toString() == id; });
        if (!known) {
            connection.reply(frame, {{kDemoCode, 404}, {QStringLiteral("msg"), QStringLiteral("no such page")}});
            return;
        }
        m_shownPage = id;
        connection.reply(frame);
        Q_EMIT changed(QStringLiteral("shown page"));
    });
}

void DemoBar::serveModules()
{
    m_bar.on(Proto::actModuleStartDiscovery, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        if (frame.value(kDemoData).toString() != QLatin1String("can"))
            return;
        for (const QJsonValue &module : std::as_const(m_endpoints))
            connection.sendJson({{QStringLiteral("act"), Proto::actModuleDiscoveryReplay}, {kDemoData, module}});
    });
    m_bar.on(Proto::actSetGatewayConfig, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(kDemoData).toObject();
        m_endpoints = data.value(QLatin1String("canGateway")).toObject().value(QLatin1String("endpoints")).toArray();
        for (const QJsonValue &module : data.value(QLatin1String("meshGateway")).toObject().value(QLatin1String("endpoints")).toArray())
            m_endpoints.append(module);
        connection.reply(frame);
        Q_EMIT changed(QStringLiteral("modules"));
    });
    m_bar.on(Proto::actGetDevice, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        QJsonArray devices;
        for (const QJsonValue &module : std::as_const(m_endpoints)) {
            const QJsonObject endpoint = module.toObject();
            devices.append(QJsonObject{{QStringLiteral("serialNo"), endpoint.value(QLatin1String("serialNumber"))},
                                       {QStringLiteral("name"), endpoint.value(QLatin1String("name"))},
                                       {QStringLiteral("online"), true}});
        }
        connection.reply(frame, {{kDemoData, devices}});
    });
}

void DemoBar::fillProperties()
{
    m_bar.servePropertyTable();
    const QString cube = latin(cubeSerial);
    m_bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::runTime, 86400 + 3 * 3600);
    m_bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::screen, 1);
    m_bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::wifi, DiveVezSession::CubeWiFiState::connected);
    m_bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::wifiConfig,
                           DiveVezSession::encodeWiFi({QStringLiteral("Demo Wi-Fi"), QStringLiteral("demo-password")}));
    m_bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::layerWidget, (1 << 16) | 101);
    const QString sense = latin(senseSerial);
    m_bar.setPropertyValue(sense, kTemperature, kSensorValue, 214); // tenths of a degree
    m_bar.setPropertyValue(sense, kHumidity, kSensorValue, 465);    // tenths of a percent
    m_bar.setPropertyValue(sense, kIlluminance, kSensorValue, 320);
}

void DemoBar::serveConfig(FakeBarConnection &connection, const QJsonObject &frame)
{
    const QString section = frame.value(kDemoData).toObject().value(kDemoType).toString();
    if (section == QLatin1String("APP_LIST")) {
        connection.reply(frame, {{kDemoData, m_apps}});
    } else if (section == QLatin1String("BASE_SET")) {
        connection.reply(frame, {{kDemoData, m_screensaver}});
    } else if (section == QLatin1String("GATEWAY_CONFIG")) {
        connection.reply(frame, {{kDemoData, QJsonObject{{QStringLiteral("canGateway"), QJsonObject{{QStringLiteral("endpoints"), m_endpoints}}},
                                                     {QStringLiteral("meshGateway"), QJsonObject{{QStringLiteral("endpoints"), QJsonArray()}}}}}});
    } else {
        connection.reply(frame, {{kDemoCode, 400}, {QStringLiteral("msg"), QStringLiteral("unknown section")}});
    }
}

void DemoBar::serveApp(FakeBarConnection &connection, const QJsonObject &frame)
{
    const QJsonObject data = frame.value(kDemoData).toObject();
    const QString package = data.value(QLatin1String("packageName")).toString();
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_apps.size(); ++i) {
        if (m_apps.at(i).toObject().value(QLatin1String("packageName")).toString() == package)
            index = i;
    }
    switch (data.value(kDemoType).toInt(-1)) {
    case 0: { // status
        QJsonObject status{{QStringLiteral("status"), index < 0 ? QStringLiteral("NOT_INSTALLED") : QStringLiteral("INSTALLED")}};
        if (index >= 0) {
            status.insert(QStringLiteral("versionCode"), 10);
            status.insert(QStringLiteral("versionName"), m_apps.at(index).toObject().value(QLatin1String("versionName")));
        }
        connection.reply(frame, {{kDemoData, status}});
        return;
    }
    case 1: // install
        if (index < 0)
            m_apps.append(demoApp(package, package.section(u'.', -1), QStringLiteral("1.0"), {{QStringLiteral("allowProfile"), true}}));
        connection.reply(frame);
        break;
    case 2: // uninstall
        if (index >= 0)
            m_apps.removeAt(index);
        connection.reply(frame, index < 0 ? QJsonObject{{kDemoCode, 404}} : QJsonObject());
        break;
    default:
        connection.reply(frame, {{kDemoCode, 400}});
        return;
    }
    Q_EMIT changed(QStringLiteral("apps"));
}

FakeBarUploads::Reply DemoBar::store(const FakeBarUploads::Request &request)
{
    const auto [file, bytes] = uploadedFile(request.body);
    if (file.isEmpty())
        return {400, QByteArrayLiteral("{\"code\":400,\"msg\":\"no file\"}")};
    QList<std::pair<QString, QByteArray>> files{{file, bytes}};
    const bool zip = request.target.startsWith("/upload/zip");
    if (zip)
        files = zipEntries(bytes);
    for (const auto &[name, content] : std::as_const(files)) {
        if (!m_uploads.contains(name))
            m_uploadOrder.append(name);
        m_uploads.insert(name, content);
    }
    Q_EMIT changed(QStringLiteral("uploads"));
    // A page asset is taken with the plain answer; a cube package with the launcher's own.
    return {200, zip ? QByteArrayLiteral("{\"code\":200}") : QByteArrayLiteral("{\"state\":200,\"msg\":\"ok\"}")};
}

QByteArray DemoBar::endpoints() const
{
    return QJsonDocument(m_endpoints).toJson(QJsonDocument::Compact);
}

QByteArray DemoBar::discoveryReply(quint16 controlPort)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("serialNo"), latin(serial)},
                                     {QStringLiteral("tcpPort"), int(controlPort)},
                                     {QStringLiteral("ip"), FakeBar::host()},
                                     {QStringLiteral("ver"), latin(version)},
                                     {QStringLiteral("name"), latin(name)}})
        .toJson(QJsonDocument::Compact);
}

void DemoBar::serveBridge(FakeAdb &adb, const QString &ip)
{
    adb.healthyBar(ip);
    adb.print(QStringLiteral("devices"), "List of devices attached\n\n"); // none on USB
    adb.print(QStringLiteral("* shell getprop persist.adb.tcp.port*"), "5555\n1\n");
    adb.print(QStringLiteral("* shell dumpsys package diz.iruzirer.izuder*"), "    versionCode=100 minSdk=28 targetSdk=30\n    versionName=" + QByteArray(version) + "\n");
    adb.print(QStringLiteral("* shell dumpsys package com.dideroro.hub*"), "    versionCode=140 minSdk=28 targetSdk=30\n    versionName=1.4.0\n");
    adb.print(QStringLiteral("* shell dumpsys package *"), "");
    adb.resolvesHome(QStringLiteral("diz.iruzirer.izuder/.MainActivity"));
    adb.setsHome(true);
    adb.powerDump(true, 4000);
    adb.frontApp(QStringLiteral("diz.iruzirer.izuder"));
    adb.hang(QStringLiteral("* logcat -T *")); // presence: a tail that waits for the sense cube
    adb.print(QStringLiteral("* shell am broadcast *"), "Broadcast completed: result=0\n");
}
