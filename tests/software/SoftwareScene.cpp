/*
 * Builds a test scene in which an AppModel is wired to a fake bar, a loopback catalogue server,
 * the fake adb tool and temporary folders, and keeps the bar's app store as plain JSON maps. The
 * constructor points the fixture's overrides at these pieces and registers handlers on the bar for
 * three request acts. The handlers read and write m_statuses, m_installs, appList, screensaver and
 * refuseRemoval, so tests set those fields before driving the model and read them, or the recorded
 * frames, afterwards. The model is built only on the first call to model(), so code that adjusts
 * fixture.overrides, as VendorScene does, runs before the model exists.
 */
#include "software/SoftwareScene.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Key of the payload object inside each bar frame; replies put their answer under the same key.
const QLatin1String sceneData("data");
// Key inside the payload that selects what an act is asked to do: an integer for app requests, a
// string for the config act.
const QLatin1String sceneType("type");
// App requests: the handler below treats data.type 0 as a status query, 1 as an install and any
// other value as a removal.
constexpr qint64 sceneActApps = 30600;
// Answered with the app list when data.type is the string APP_LIST, and with the screensaver
// object for any other type.
constexpr qint64 sceneActConfig = 30740;
// Its data.value replaces the screensaver object; screensaverWrites() reads these frames back.
constexpr qint64 sceneActWriteConfig = 30741;
} // namespace

SoftwareScene::SoftwareScene()
{
    fixture.setBarPorts(bar.port());
    // Registers the fake bar as paired under the scene's serial and loopback address with its own
    // fingerprint and token.
    fixture.addPairedBar(QString::fromLatin1(serial), QStringLiteral("Desk bar"), QString::fromLatin1(ip),
                         bar.identity().fingerprint, bar.token());
    // The same adb path is given to both areas, so maintenance and software calls reach one fake
    // tool.
    fixture.overrides.maintenance.adbCandidates = {adb.path()};
    fixture.overrides.software.adbCandidates = {adb.path()};
    VendorHosts hosts;
    // The catalogue base is the stub's root on loopback; VendorHostsTest shows plain http is
    // accepted in code only for loopback.
    hosts.set(VendorHosts::Host::catalogueBase, catalogueStub.url(QString()).toString());
    fixture.overrides.software.hosts = hosts;
    fixture.overrides.software.barAppFolders = {folders.filePath(QStringLiteral("installed")),
                                                folders.filePath(QStringLiteral("development"))};
    fixture.overrides.software.vendorCacheDir = folders.filePath(QStringLiteral("vendor"));
    // Both catalogues start empty, so a fetch gets a 200 answer with an empty records list until a
    // test routes entries.
    catalogue(appsPath, {});
    catalogue(screensaversPath, {});

    bar.on(sceneActApps, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(sceneData).toObject();
        const QString package = data.value(QStringLiteral("packageName")).toString();
        switch (data.value(sceneType).toInt()) {
        case 0:
            // A package with no recorded status answers NOT_INSTALLED, so a status query never
            // fails for an unknown package.
            connection.reply(frame, {{sceneData, m_statuses.value(package, QJsonObject{{QStringLiteral("status"), QStringLiteral("NOT_INSTALLED")}})}});
            break;
        case 1:
            // An install changes the status only if onInstall() registered an outcome for the
            // package; otherwise the reply succeeds and the status stays as it was.
            if (m_installs.contains(package))
                m_statuses.insert(package, m_installs.value(package));
            connection.reply(frame);
            break;
        default:
            // With refuseRemoval set, the status is kept and the reply carries code 500; otherwise
            // the package is forgotten and code 200 is returned, even for a package never
            // installed.
            if (!refuseRemoval)
                m_statuses.remove(package);
            connection.reply(frame, {{QStringLiteral("code"), refuseRemoval ? 500 : 200}});
        }
    });
    bar.on(sceneActConfig, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        const QJsonObject data = frame.value(sceneData).toObject();
        if (data.value(sceneType).toString() == QLatin1String("APP_LIST")) {
            QJsonArray list;
            // std::as_const keeps the range-for from detaching the shared QList.
            for (const QJsonObject &app : std::as_const(appList))
                list.append(app);
            connection.reply(frame, {{sceneData, list}});
        } else {
            connection.reply(frame, {{sceneData, screensaver}});
        }
    });
    bar.on(sceneActWriteConfig, [this](FakeBarConnection &connection, const QJsonObject &frame) {
        // Stored so a later config read of any non-APP_LIST type returns what was written, as a
        // real bar would.
        screensaver = frame.value(sceneData).toObject().value(QStringLiteral("value")).toObject();
        connection.reply(frame);
    });
}

AppModel &SoftwareScene::model()
{
    // Built lazily on first use; later calls return the same model.
    if (!fixture.hasModel())
        fixture.makeModel();
    return fixture.model();
}

void SoftwareScene::catalogue(const QString &path, const QList<QJsonObject> &entries, int status)
{
    QJsonArray records;
    for (const QJsonObject &e : entries)
        records.append(e);
    // Wraps entries as {"data":{"records":[...]}}; status lets a test serve the same body with,
    // for example, 500.
    catalogueStub.route(path, LoopbackHttpStub::json(QJsonDocument(QJsonObject{{sceneData, QJsonObject{{QStringLiteral("records"), records}}}}).toJson(), status));
}

QJsonObject SoftwareScene::entry(const QString &package, qint64 code, const QString &name)
{
    // The app name defaults to the package and the version name is "v" plus the code, so
    // entry("a.b", 7) gives appName "a.b" and versionName "v7".
    return {{QStringLiteral("application"), package}, {QStringLiteral("appName"), name.isEmpty() ? package : name},
            {QStringLiteral("versionCode"), code}, {QStringLiteral("versionName"), QStringLiteral("v%1").arg(code)}};
}

void SoftwareScene::setStatus(const QString &package, bool installed, qint64 code, const QString &name)
{
    // Replaces any earlier status of the package; an empty name becomes "v" plus the code, as in
    // entry().
    m_statuses.insert(package, {{QStringLiteral("status"), installed ? QStringLiteral("INSTALLED") : QStringLiteral("NOT_INSTALLED")},
                                {QStringLiteral("versionCode"), code},
                                {QStringLiteral("versionName"), name.isEmpty() ? QStringLiteral("v%1").arg(code) : name}});
}

void SoftwareScene::onInstall(const QString &package, qint64 code, const QString &name)
{
    // Unlike setStatus(), the name is stored as given, even when empty.
    m_installs.insert(package, {{QStringLiteral("status"), QStringLiteral("INSTALLED")},
                                {QStringLiteral("versionCode"), code},
                                {QStringLiteral("versionName"), name}});
}

int SoftwareScene::appRequests(int type) const
{
    int count = 0;
    // A frame without a type reads as 0 through toInt(), so it counts as a status request.
    for (const QJsonObject &frame : bar.received(sceneActApps))
        count += frame.value(sceneData).toObject().value(sceneType).toInt() == type ? 1 : 0;
    return count;
}

QList<QJsonObject> SoftwareScene::screensaverWrites() const
{
    QList<QJsonObject> writes;
    // One object per write frame the bar received, with a missing value read as an empty object.
    for (const QJsonObject &frame : bar.received(sceneActWriteConfig))
        writes.append(frame.value(sceneData).toObject().value(QStringLiteral("value")).toObject());
    return writes;
}
