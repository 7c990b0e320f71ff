#include "support/SettingsWindowFixture.h"

#include "window/SettingsWindow.h"

SettingsWindowFixture::SettingsWindowFixture()
    : model(app.makeModel())
    , settings(std::make_unique<AppSettings>(SettingsSecrets::fromStore(*app.store), app.folder.path() + QStringLiteral("/settings")))
{
    opener.setOpenAction(WindowOpener::Window::settings, [this] { SettingsWindow::showWindow(model, *settings); });
}

SettingsWindowFixture::~SettingsWindowFixture()
{
    // The window reads the model and settings: it goes first.
    delete SettingsWindow::instance();
}

QString SettingsWindowFixture::settingsFile() const
{
    return app.folder.path() + QStringLiteral("/settings/") + QLatin1String(AppSettings::fileName);
}
