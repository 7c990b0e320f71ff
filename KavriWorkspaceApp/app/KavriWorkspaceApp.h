#pragma once

#include "foundation/DefaultsFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AppCommands;
class AppDelegate;
class SingleInstance;
class WindowOpener;

// The application itself: the steps before any window exists, the windows it declares
// (main, settings, help, people) with their commands, and the launch.
class KavriWorkspaceApp : public QObject
{
    Q_OBJECT
public:
    // The process entry; returns the exit status.
    static int main(int argc, char *argv[]);

    // Before any window: the screenshot mode and "--render-weather <folder>". Scroll bars
    // follow the style's own policy; no scroll-bar default is written. The exit status when one of them took the process over.
    static std::optional<int> runPreWindowSteps(const QStringList &arguments);
    // The folder after the first "--render-weather" (compared whole); none when the option
    // is absent or is the last argument, and nothing after it is looked at.
    static std::optional<QString> renderWeatherFolder(const QStringList &arguments);

    explicit KavriWorkspaceApp(AppDelegate &delegate, QObject *parent = nullptr);
    ~KavriWorkspaceApp() override;

    // Declares the windows and commands, opens the main window unless this is a launch at
    // login with the tray icon only, and starts the services.
    void launch(const QStringList &arguments);
    // The user-defaults file was set aside before the first window setting was read; the
    // launch tells the window.
    void setDefaultsSetAside(std::optional<DefaultsFile::SetAside> setAside) { m_defaultsSetAside = std::move(setAside); }
    static QString defaultsNotice(const DefaultsFile::SetAside &setAside);
    // A later launch's request brings the main window forward.
    void answerLaterLaunches(SingleInstance &instance);

    AppCommands &commands() { return *m_commands; }
    // Opens the windows the application declares; it ends with the application.
    WindowOpener &opener() { return *m_opener; }

private:
    void declareWindows();
    void openMainWindow();

    AppDelegate &m_delegate;
    AppCommands *m_commands;
    WindowOpener *m_opener;
    std::optional<DefaultsFile::SetAside> m_defaultsSetAside;
};
