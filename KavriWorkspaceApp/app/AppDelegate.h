#pragma once

#include "settings/MacPresence.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AppModel;
class AppSettings;
class ContactStore;
class QMenu;
class QSystemTrayIcon;

// The application's delegate: owns the long-lived model and settings (made on first use),
// applies the presence at launch, starts every background service once launch has
// finished, keeps the tray icon with its menu, and does the one clean-up at the end.
// Main thread only.
//
// On Linux the presence maps as follows. `dock`: windows with their taskbar entries and no
// tray icon. `menuBar`: the tray icon, and a launch at login opens no window. `both`: the
// tray icon and windows as with `dock`. Where the desktop has no system tray, every
// presence behaves as `dock`. A taskbar entry comes and goes with the windows by itself,
// so nothing has to follow the windows for it.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // What the delegate reaches outside itself; empty members take the real thing.
    struct Environment {
        std::function<std::unique_ptr<AppModel>()> makeModel;       // a plain AppModel
        std::function<std::unique_ptr<AppSettings>()> makeSettings; // a plain AppSettings
        std::function<void()> ensurePowerState;                     // PowerState::shared()
        std::function<bool()> trayAvailable;                        // the desktop has a system tray
    };

    explicit AppDelegate(Environment environment = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Made on first use and kept for the life of the delegate.
    AppModel &model();
    // The model has been made (by a first call of model()).
    bool hasModel() const { return m_model != nullptr; }
    AppSettings &settings();
    // The People window's list, loaded on first use.
    ContactStore &contacts();

    // The stored presence as it takes effect here: `dock` without a system tray.
    MacPresence presence() const;

    // ---- Launch and termination, in the order they happen

    // Notes whether this is a launch at login ("--login-item") with the tray icon only.
    void willFinishLaunching(const QStringList &arguments);
    // Whether the launch window is to stay closed; asking clears it.
    bool takeHideLaunchWindow();
    // Starts the services, puts up the tray icon and follows later changes of the presence.
    void didFinishLaunching();
    // Stops the presence log reader and writes the secrets that are still waiting.
    void willTerminate();

    void startServices();
    // Puts up or takes down the tray icon to match the presence.
    void applyMenuBarIcon();

    // ---- The tray icon's menu

    // Publishes the Quillmor page at once when the bar has no pages made elsewhere;
    // otherwise opens the page editor, where replacing them is confirmed.
    void publishPage();
    void sendToCube();
    void openMain();
    void openPeople();
    void openSettings();

    // Present while the presence in effect is `menuBar` or `both`.
    QSystemTrayIcon *statusItem() const;
    QMenu *statusMenu() const;
    // Builds the menu anew; runs each time it is about to open.
    void menuNeedsUpdate();

private:
    void removeStatusItem();

    Environment m_env;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ContactStore> m_contacts;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_statusMenu;
    QMetaObject::Connection m_defaultsObserver;
    bool m_hideLaunchWindow = false;
};
