#include "app/AppDelegate.h"

#include "app/BrowserConfirmation.h"
#include "app/MenuBarIcon.h"
#include "app/MenuBarMenu.h"
#include "app/PairAgainQuestion.h"
#include "app/ServiceStart.h"
#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/PowerState.h"
#include "core/shared/UserDefaults.h"
#include "cube/CubeArea.h"
#include "hub/BarPages.h"
#include "maintenance/MaintenanceArea.h"
#include "people/ContactStore.h"
#include "platform/LoginItem.h"
#include "publishing/PagePublisher.h"
#include "window/MainWindow.h"
#include "window/PeopleWindow.h"
#include "window/SettingsWindow.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QSystemTrayIcon>

AppDelegate::AppDelegate(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (!m_env.makeModel) {
        m_env.makeModel = [] {
            AppModel::Environment environment;
            // A page the bar asks for opens once the user agrees in a window-modal question.
            environment.confirmBrowser = &BrowserConfirmation::ask;
            // A bar whose certificate changed is forgotten only once the user agrees.
            environment.doctor.confirmPairAgain = [](const QString &pinned, const QString &presented,
                                                     std::function<void(bool)> answer) {
                PairAgainQuestion::ask(pinned, presented, std::move(answer));
            };
            environment.doctor.openLocationSettings = [] { SettingsWindow::open(SettingsTab::location); };
            return std::make_unique<AppModel>(std::move(environment));
        };
    }
    if (!m_env.makeSettings)
        m_env.makeSettings = [] { return std::make_unique<AppSettings>(); };
    if (!m_env.ensurePowerState)
        m_env.ensurePowerState = [] { PowerState::shared(); };
    if (!m_env.trayAvailable)
        m_env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

AppDelegate::~AppDelegate()
{
    removeStatusItem();
    // The model's loops may read the settings until the model is gone.
    m_model.reset();
}

AppModel &AppDelegate::model()
{
    if (!m_model)
        m_model = m_env.makeModel();
    return *m_model;
}

AppSettings &AppDelegate::settings()
{
    if (!m_settings)
        m_settings = m_env.makeSettings();
    return *m_settings;
}

MacPresence AppDelegate::presence() const
{
    return MacPresences::effective(MacPresences::current(), m_env.trayAvailable());
}

void AppDelegate::willFinishLaunching(const QStringList &arguments)
{
    if (presence() == MacPresence::menuBar)
        m_hideLaunchWindow = LoginItem::isLoginLaunch(arguments);
}

bool AppDelegate::takeHideLaunchWindow()
{
    return std::exchange(m_hideLaunchWindow, false);
}

void AppDelegate::didFinishLaunching()
{
    startServices();
    applyMenuBarIcon();
    if (!m_defaultsObserver) {
        m_defaultsObserver = connect(&UserDefaultsChanges::instance(), &UserDefaultsChanges::changed, this,
                                     [this](const QString &key) {
                                         if (key == MacPresences::storedKey)
                                             applyMenuBarIcon();
                                     });
    }
}

void AppDelegate::willTerminate()
{
    if (!m_model)
        return;
    MaintenanceArea &maintenance = m_model->maintenance();
    if (QProcess *reader = maintenance.presenceLog())
        reader->terminate();
    maintenance.setPresenceLog(nullptr);
    // A bar whose screen presence kept on would otherwise never sleep again.
    maintenance.writeBackBeforeQuit();
    // Secrets still waiting to be written are the model's: it writes them when the
    // application is about to quit.
}

void AppDelegate::startServices()
{
    AppModel &appModel = model();
    AppSettings &appSettings = settings();
    m_env.ensurePowerState();
    ServiceStart::run(appModel, appSettings);
}

void AppDelegate::applyMenuBarIcon()
{
    if (!MacPresences::wantsTrayIcon(presence())) {
        removeStatusItem();
        return;
    }
    if (m_statusItem)
        return;
    m_statusMenu = new QMenu;
    connect(m_statusMenu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
    // Filled once now as well: some trays read the menu before announcing that it opens.
    menuNeedsUpdate();
    m_statusItem = new QSystemTrayIcon(MenuBarIcon::icon(QApplication::palette().color(QPalette::WindowText)), this);
    m_statusItem->setToolTip(QStringLiteral("Quillmor"));
    m_statusItem->setContextMenu(m_statusMenu);
    // A click on the icon itself opens Quillmor, as elsewhere on this desktop; the menu
    // comes with the context click.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openMain();
    });
    m_statusItem->show();
}

QSystemTrayIcon *AppDelegate::statusItem() const
{
    return m_statusItem;
}

QMenu *AppDelegate::statusMenu() const
{
    return m_statusMenu;
}

void AppDelegate::removeStatusItem()
{
    delete m_statusItem;
    // The menu may be on screen while it goes: let it close first.
    if (m_statusMenu)
        m_statusMenu->deleteLater();
    m_statusMenu = nullptr;
}

void AppDelegate::menuNeedsUpdate()
{
    if (!m_statusMenu)
        return;
    MenuBarMenu::Actions actions;
    actions.publishPage = [this] { publishPage(); };
    actions.sendToCube = [this] { sendToCube(); };
    actions.openMain = [this] { openMain(); };
    actions.openPeople = [this] { openPeople(); };
    actions.openSettings = [this] { openSettings(); };
    actions.quit = [] { QCoreApplication::quit(); };
    MenuBarMenu::rebuild(*m_statusMenu, model(), settings(), actions);
}

void AppDelegate::publishPage()
{
    const PagePublisher &publisher = model().publisher();
    if (settings().quillmorPagePublished() && publisher.pagesRead() && publisher.foreignPages().isEmpty()) {
        model().publisher().publishQuillmorPage();
        return;
    }
    model().setNav(NavItem::diveVezPage);
    MainWindow::bringForward();
}

void AppDelegate::sendToCube()
{
    model().cube().sendToCube();
}

void AppDelegate::openMain()
{
    MainWindow::bringForward();
}

ContactStore &AppDelegate::contacts()
{
    if (!m_contacts)
        m_contacts = std::make_unique<ContactStore>();
    return *m_contacts;
}

void AppDelegate::openPeople()
{
    PeopleWindow::open();
}

void AppDelegate::openSettings()
{
    SettingsWindow::open();
}
