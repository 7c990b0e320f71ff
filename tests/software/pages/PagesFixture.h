/*
 * Gives software-page tests a real AppModel, built through AppModelFixture, plus AppSettings kept
 * in a temporary folder of its own. The accessors reach the model's software and maintenance
 * areas, and the link helpers set the link state directly, with no real bar. The static helpers
 * fill store-app, bar-app and release-asset records with defaults, and press answers an open
 * question by its button text.
 */
#pragma once

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "maintenance/MaintenanceArea.h"
#include "software/SoftwareArea.h"
#include "support/AppModelFixture.h"
#include "support/AppModelTestAccess.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A real model with settings of its own for the software pages; the tests set the areas'
// state directly.
struct PagesFixture {
    // `barAppFolders`: where the model looks for the bar apps' APKs (the build's own by default).
    explicit PagesFixture(const QStringList &barAppFolders = {})
        : settings(std::make_unique<AppSettings>(
              SettingsSecrets{[] { return std::optional<QString>(); },
                              [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
              settingsFolder.path()))
    {
        // Only a non-empty list replaces the folders; an empty one keeps the fixture's default.
        if (!barAppFolders.isEmpty())
            fixture.overrides.software.barAppFolders = barAppFolders;
        // The model is made only after the overrides are set, so the folders take effect.
        fixture.makeModel();
    }

    AppModel &model() { return fixture.model(); }
    SoftwareArea &software() { return fixture.model().software(); }
    MaintenanceArea &maintenance() { return fixture.model().maintenance(); }
    // Puts the link straight into the connected state, with no real bar behind it.
    void connect() { AppModelTestAccess::setLink(model(), DiveVezLink::State::connected()); }
    void setLink(const DiveVezLink::State &state) { AppModelTestAccess::setLink(model(), state); }

    // Defaults to version code 20 and version name "2.0", with no icon.
    static BarAppStore::StoreApp storeApp(const QString &package, const QString &name, qint64 code = 20,
                                          const QString &version = QStringLiteral("2.0"), std::optional<QUrl> icon = {})
    {
        BarAppStore::StoreApp app;
        app.package = package;
        app.name = name;
        app.versionName = version;
        app.versionCode = code;
        app.iconURL = icon;
        return app;
    }
    static DiveVezSession::AppInfo barApp(const QString &package, const QString &name,
                                          const QString &version = QStringLiteral("1.0"), bool system = false)
    {
        DiveVezSession::AppInfo app;
        app.packageName = package;
        app.appName = name;
        app.versionName = version;
        app.systemApp = system;
        return app;
    }

    static VendorRelease::Asset asset(const QString &name, const QString &version, qint64 size)
    {
        VendorRelease::Asset asset;
        asset.name = name;
        asset.version = version;
        asset.size = size;
        return asset;
    }
    // Presses the button titled `title` of an open question.
    static void press(QMessageBox *box, const QString &title)
    {
        // A failed QVERIFY or QFAIL returns from press only. The failure is still recorded for the
        // running test.
        QVERIFY(box);
        // Clicks the first button whose text matches exactly, then stops.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + title));
    }

    AppModelFixture fixture;
    // Members are built in declaration order, so this folder exists before the constructor's
    // initialiser hands its path to settings. The settings are also destroyed before the folder is
    // removed.
    QTemporaryDir settingsFolder;
    std::unique_ptr<AppSettings> settings;
};
