#include "CubeScene.h"

#include "feeds/weather/MacLocation.h"
#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"

#include <QAbstractButton>
#include <QImage>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

namespace {

QCoro::Task<std::optional<MacLocation::Fix>> cubeSceneNoFix()
{
    co_return std::nullopt;
}

QCoro::Task<bool> cubeSceneRepair(bool answer)
{
    co_return answer;
}

QByteArray cubeSceneTar(const QStringList &arguments, const QByteArray &input)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), arguments);
    tar.write(input);
    tar.closeWriteChannel();
    tar.waitForFinished(10000);
    return tar.readAllStandardOutput();
}

} // namespace

CubeScene::CubeScene(double waitScale)
{
    settings = std::make_unique<AppSettings>(SettingsSecrets{[] { return std::optional<QString>(); },
                                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                                             folder.path());
    settings->setLocationMode(AppSettings::LocationMode::manual);
    settings->setManualCity(QStringLiteral("Utrecht"));
    settings->setManualLat(QStringLiteral("52.09"));
    settings->setManualLon(QStringLiteral("5.12"));
    auto events = std::make_unique<CubeScenePowerEvents>();
    powerEvents = events.get();
    power = std::make_unique<PowerState>(std::move(events), [](const QString &) {});

    fixture.addPairedBar(QString::fromLatin1(barSerial), QStringLiteral("Desk bar"), FakeBar::host(), bar.identity().fingerprint, bar.token());
    fixture.setBarPorts(bar.port(), uploads.port());
    fixture.overrides.weather.locationFix = [](double) { return cubeSceneNoFix(); };
    const QUrl base = weather.url(QString());
    fixture.overrides.weather.forecast = base;
    fixture.overrides.weather.geocoding = base;
    fixture.overrides.weather.ipLocation = base;
    fixture.overrides.weather.reverseGeocoding = base;
    fixture.overrides.cube.power = power.get();
    fixture.overrides.cube.waitScale = waitScale;
    fixture.overrides.cube.restartBarLauncher = [this](QString) {
        ++launcherRestarts;
        return cubeSceneRepair(repairsSucceed);
    };
    fixture.overrides.cube.recoverStaleCubeModule = [this] {
        ++moduleRecoveries;
        return cubeSceneRepair(repairsSucceed);
    };
    const QJsonObject forecast{{QStringLiteral("current"), QJsonObject{{QStringLiteral("temperature_2m"), 12.5},
                                                                       {QStringLiteral("weather_code"), 2},
                                                                       {QStringLiteral("is_day"), 1}}}};
    weather.route(QStringLiteral("/v1/forecast"), LoopbackHttpStub::json(QJsonDocument(forecast).toJson()));

    bar.servePropertyTable();
    setWiFiState(1);
    uploads.setReply(200, acceptedReply);
}

AppModel &CubeScene::model()
{
    if (!fixture.hasModel()) {
        AppModel &made = fixture.makeModel();
        made.setServiceSettings(settings.get());
        AppModelTestAccess::attachCube(made, QString::fromLatin1(cubeSerial));
    }
    return fixture.model();
}

void CubeScene::chooseCards(const QStringList &kinds, AppSettings::SwitchMode mode, int seconds)
{
    settings->setVivoThemes(kinds);
    settings->setVivoSwitchMode(mode);
    settings->setVivoSeconds(seconds);
}

QString CubeScene::writePicture(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = folder.filePath(QStringLiteral("picture-%1x%2.png").arg(width).arg(height));
    image.save(path, "PNG");
    return path;
}

void CubeScene::setWiFiState(const QJsonValue &state)
{
    bar.setPropertyValue(QString::fromLatin1(cubeSerial), Proto::deviceMain, Proto::Property::wifi, state);
}

QList<qint64> CubeScene::cardWrites() const
{
    QList<qint64> values;
    for (const QJsonObject &frame : bar.received(Proto::actWriteProp)) {
        const QJsonObject data = frame.value(QLatin1String("data")).toObject();
        if (data.value(QLatin1String("propertyId")).toInteger() == Proto::Property::layerWidget)
            values << data.value(QLatin1String("value")).toInteger();
    }
    return values;
}

int CubeScene::wifiWrites() const
{
    int count = 0;
    for (const QJsonObject &frame : bar.received(Proto::actWriteProp))
        count += frame.value(QLatin1String("data")).toObject().value(QLatin1String("propertyId")).toInteger() == Proto::Property::wifiConfig;
    return count;
}

QByteArray CubeScene::package(qsizetype index) const
{
    const QByteArray body = uploads.requests().value(index).body;
    const qsizetype start = body.indexOf(QByteArrayLiteral("\x1f\x8b"));
    const qsizetype end = body.lastIndexOf(QByteArrayLiteral("\r\n--"));
    return start < 0 || end <= start ? QByteArray() : body.mid(start, end - start);
}

QString CubeScene::tarListing(const QByteArray &tgz)
{
    return QString::fromUtf8(cubeSceneTar({QStringLiteral("tvzf"), QStringLiteral("-")}, tgz));
}

QByteArray CubeScene::tarMember(const QByteArray &tgz, const QString &name)
{
    return cubeSceneTar({QStringLiteral("xzOf"), QStringLiteral("-"), name}, tgz);
}

QAbstractButton *CubeScene::messageButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool CubeScene::sendSettles()
{
    return QTest::qWaitFor([this] { return cube().cubeProgress().finishedAt.has_value(); }, 15000);
}
