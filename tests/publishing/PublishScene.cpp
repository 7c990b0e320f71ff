#include "publishing/PublishScene.h"

#include "feeds/weather/MacLocation.h"
#include "protocol/Proto.h"

#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {
QCoro::Task<std::optional<MacLocation::Fix>> publishSceneNoFix()
{
    co_return std::nullopt;
}

QJsonObject forecastAnswerBody()
{
    return QJsonObject{{QStringLiteral("current"), QJsonObject{{QStringLiteral("temperature_2m"), 12.5}, {QStringLiteral("weather_code"), 2},
                                                              {QStringLiteral("is_day"), 1}}}};
}

// The ZIP inside one multipart upload body.
QByteArray zipOfUpload(const QByteArray &body)
{
    const qsizetype start = body.indexOf(QByteArrayLiteral("PK\x03\x04"));
    const qsizetype end = body.lastIndexOf(QByteArrayLiteral("\r\n--"));
    return start < 0 || end <= start ? QByteArray() : body.mid(start, end - start);
}

QByteArray publishSceneUnzip(const QStringList &arguments, const QString &folder, int *exitCode)
{
    QProcess unzip;
    unzip.setWorkingDirectory(folder);
    unzip.start(QStringLiteral("unzip"), arguments);
    unzip.waitForFinished(10000);
    *exitCode = unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
    return unzip.readAllStandardOutput();
}
} // namespace

PublishScene::PublishScene()
{
    settings = std::make_unique<AppSettings>(
        SettingsSecrets{[this] { return storedKey; },
                        [this](const std::optional<QString> &key) {
                            storedKey = key;
                            return SettingsSecrets::Kept::inStore;
                        }},
        settingsFolder.path());
    settings->setLocationMode(AppSettings::LocationMode::manual);
    settings->setManualCity(QStringLiteral("Utrecht"));
    settings->setManualLat(QStringLiteral("52.09"));
    settings->setManualLon(QStringLiteral("5.12"));
    fixture.addPairedBar(QString::fromLatin1(serial), QStringLiteral("Desk bar"), FakeBar::host(), bar.identity().fingerprint, bar.token());
    fixture.setBarPorts(bar.port(), uploads.port());
    fixture.overrides.weather.locationFix = [](double) { return publishSceneNoFix(); };
    const QUrl base = weather.url(QString());
    fixture.overrides.weather.forecast = base;
    fixture.overrides.weather.geocoding = base;
    fixture.overrides.weather.ipLocation = base;
    fixture.overrides.weather.reverseGeocoding = base;
    serveWeather(true);
}

void PublishScene::serveBar(const QJsonArray &pages, const QJsonArray &apps)
{
    bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("data"), pages}});
    bar.answer(Proto::actGetDiveVezConfig, {{QStringLiteral("data"), apps}});
    bar.answer(Proto::actBatchSaveProfile);
    bar.answer(Proto::actTriggerProfileChange);
    bar.answer(Proto::actIntegratedConfigSet);
}

void PublishScene::serveWeather(bool up)
{
    weather.route(QStringLiteral("/v1/forecast"), up ? LoopbackHttpStub::json(QJsonDocument(forecastAnswerBody()).toJson())
                                                      : LoopbackHttpStub::json("{}", 503));
}

bool PublishScene::settles()
{
    return QTest::qWaitFor([this] { return !model().isWorking(); }, 15000);
}

QStringList PublishScene::uploadedAssets(QString *problem) const
{
    QStringList names;
    for (const FakeBarUploads::Request &request : uploads.requests()) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("asset.zip")));
        if (!file.open(QIODevice::WriteOnly) || file.write(zipOfUpload(request.body)) < 0)
            return {};
        file.close();
        int code = 0;
        const QString listing = QString::fromUtf8(publishSceneUnzip({QStringLiteral("-Z1"), QStringLiteral("asset.zip")}, dir.path(), &code)).trimmed();
        int tested = 0;
        publishSceneUnzip({QStringLiteral("-tq"), QStringLiteral("asset.zip")}, dir.path(), &tested);
        const QImage picture = QImage::fromData(publishSceneUnzip({QStringLiteral("-p"), QStringLiteral("asset.zip"), listing}, dir.path(), &code), "PNG");
        const int side = listing == QLatin1String("cover.png") ? 480 : 256;
        if (problem && (tested != 0 || picture.size() != QSize(side, side) || !request.target.contains("subDir=quillmor")))
            *problem += listing + QStringLiteral(" did not pass; ");
        names << listing;
    }
    return names;
}

QJsonArray PublishScene::savedPages() const
{
    const QList<QJsonObject> saves = bar.received(Proto::actBatchSaveProfile);
    return saves.isEmpty() ? QJsonArray() : saves.last().value(QLatin1String("data")).toArray();
}

QJsonObject PublishScene::page(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}
