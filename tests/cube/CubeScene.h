#pragma once

#include "core/AppSettings.h"
#include "core/PowerState.h"
#include "cube/CubeArea.h"
#include "platform/PowerEvents.h"
#include "support/AppModelFixture.h"
#include "support/FakeBar.h"
#include "support/FakeBarUploads.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

class QAbstractButton;
class QMessageBox;

// Sleep, screens and lock of this computer, driven by the test.
class CubeScenePowerEvents : public PowerEvents
{
    Q_OBJECT
public:
    void start() override {}
};

// A real model whose selected bar is a fake bar on loopback (control channel with its
// property table, upload endpoint) with a picture cube attached, the weather on a loopback
// stub, settings of its own, this computer's power state in the test's hands and the cube
// area's own waits shortened by `waitScale` (the bar's time-outs stay as they are). The
// maintenance repairs answer as the scene says.
struct CubeScene {
    static constexpr auto barSerial = "BAR00001";
    static constexpr auto cubeSerial = "CUBE0001";
    static constexpr auto acceptedReply = R"({"state":200,"msg":"ok"})";

    FakeBar bar;
    FakeBarUploads uploads;
    LoopbackHttpStub weather;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    CubeScenePowerEvents *powerEvents = nullptr; // owned by power
    std::unique_ptr<PowerState> power;
    AppModelFixture fixture;

    // The repairs the package upload may call: how often, and what they answer.
    int launcherRestarts = 0;
    int moduleRecoveries = 0;
    bool repairsSucceed = false;

    explicit CubeScene(double waitScale = 0.001);
    AppModel &model();
    CubeArea &cube() { return model().cube(); }

    // The cube's cards, by their stored names.
    void chooseCards(const QStringList &kinds, AppSettings::SwitchMode mode = AppSettings::SwitchMode::button, int seconds = 30);
    // A PNG of `width` x `height` in the scene's folder; its path.
    QString writePicture(int width, int height, const QColor &color);

    // The cube's Wi-Fi state as the bar answers it (property 6 of device 256).
    void setWiFiState(const QJsonValue &state);
    // The card-property values written, in order.
    QList<qint64> cardWrites() const;
    // Writes of the cube's Wi-Fi property.
    int wifiWrites() const;
    // The package of upload `index` (the body's gzip member).
    QByteArray package(qsizetype index) const;
    // `tar tvzf` of a package, and one member of it.
    static QString tarListing(const QByteArray &tgz);
    static QByteArray tarMember(const QByteArray &tgz, const QString &name);

    // The button of a question titled `text`; null when it has none.
    static QAbstractButton *messageButton(QMessageBox *box, const QString &text);

    // Turns the event loop until the send is over (the progress ended) or 15 s passed.
    bool sendSettles();
};
