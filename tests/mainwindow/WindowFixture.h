#pragma once

#include "core/AppSettings.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "mainwindow/connect/ConnectView.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "support/AppModelFixture.h"
#include "support/AppModelTestAccess.h"
#include "window/WindowOpener.h"

#include <QTest>

#include <memory>

// A main window over a real model with a store and settings of its own.
struct WindowFixture {
    AppModelFixture app;
    AppSettings settings{SettingsSecrets::fromStore(*app.store), app.folder.path() + QStringLiteral("/app")};
    // The application's opener; its actions hold this fixture's model and go before it.
    WindowOpener opener;
    std::unique_ptr<ContentView> window;

    ~WindowFixture() { window.reset(); }

    ContentView &open(bool show = true)
    {
        AppModel &model = app.makeModel();
        AppModelTestAccess::useSettings(model, &settings); // as the services have them in the app
        window = std::make_unique<ContentView>(ModelBinding::mainWindow(model, settings));
        window->resize(1000, 640);
        if (show) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                qWarning("the main window did not come on screen");
        }
        return *window;
    }
    AppModel &model() { return app.model(); }
    DetailRouter *router() const { return window->content()->router(); }
    SidebarView *sidebar() const { return window->content()->sidebar(); }
    ConnectView *inlineConnect() const { return qobject_cast<ConnectView *>(router()->currentView()); }
};
