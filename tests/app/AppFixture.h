#pragma once

#include "app/AppDelegate.h"
#include "support/AppModelFixture.h"
#include "core/AppSettings.h"
#include "app/KavriWorkspaceApp.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <memory>

// A delegate over a model of its own (a temporary store, loopback only) and settings in a
// temporary folder, with the system tray there or not as the test says. Creating the
// power-state observer is counted instead of done.
class AppFixture
{
public:
    AppFixture();
    ~AppFixture();

    // Stores "macPresence" as `raw`, as the settings window does.
    static void storePresence(const QString &raw);
    // Removes "macPresence" altogether.
    static void forgetPresence();

    AppDelegate &delegate();
    // The application over the delegate, launched with `arguments` after the program path.
    KavriWorkspaceApp &launch(const QStringList &arguments = {});

    // Every wait of the model runs a hundred times faster, so a scan that the connect view
    // starts on its own is over before the fixture goes.
    ScopedTimeScale fast{0.01};
    AppModelFixture models;
    QTemporaryDir settingsFolder;
    bool trayAvailable = true;
    // What the process entry found of the user-defaults file, handed to the launch.
    std::optional<DefaultsFile::SetAside> defaultsSetAside;
    int powerStateCreations = 0;

private:
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<KavriWorkspaceApp> m_app;
};

// The windows the test left: closed and gone.
void closeAllWindows();
