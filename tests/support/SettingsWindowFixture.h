#pragma once

#include "core/AppSettings.h"
#include "support/AppModelFixture.h"
#include "window/WindowOpener.h"

#include <memory>

// What the settings window is built over in a test: a real model over the model fixture,
// settings in a folder of their own, and a window opener whose Settings action hands both to
// the window, as the application's opener does.
class SettingsWindowFixture
{
public:
    SettingsWindowFixture();
    ~SettingsWindowFixture();

    AppModelFixture app;
    AppModel &model;
    std::unique_ptr<AppSettings> settings;
    WindowOpener opener;

    QString settingsFile() const;
};
