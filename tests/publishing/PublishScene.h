#pragma once

#include "core/AppSettings.h"
#include "support/AppModelFixture.h"
#include "support/FakeBar.h"
#include "support/FakeBarUploads.h"
#include "support/LoopbackHttpStub.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

// A real model whose selected bar is a fake bar on loopback (control channel and upload
// endpoint), with the weather on a loopback stub and settings of its own: a manual place
// with coordinates, so nothing is looked up but the weather itself.
struct PublishScene {
    static constexpr auto serial = "BAR00001";

    FakeBar bar;
    FakeBarUploads uploads;
    LoopbackHttpStub weather;
    QTemporaryDir settingsFolder;
    std::optional<QString> storedKey;
    std::unique_ptr<AppSettings> settings;
    AppModelFixture fixture;

    PublishScene();
    AppModel &model()
    {
        if (!fixture.hasModel())
            fixture.makeModel().setServiceSettings(settings.get());
        return fixture.model();
    }

    // The bar's answers: its pages, its apps, and every change taken.
    void serveBar(const QJsonArray &pages, const QJsonArray &apps = {});
    // The weather service answers (or fails with 503).
    void serveWeather(bool up);
    // Turns the event loop until the model is idle again; false after 15 s.
    bool settles();
    // The names of the assets uploaded, in order, each checked as a ZIP with `unzip -t`
    // holding one PNG of the side given by its name.
    QStringList uploadedAssets(QString *problem = nullptr) const;
    // The page list of the last act 1108 as the bar received it.
    QJsonArray savedPages() const;
    static QJsonObject page(const QString &id, const QString &name);
};
