#include "app/QuitCommands.h"

#include "app/AppActivation.h"
#include "core/shared/UserDefaults.h"
#include "window/AppShortcuts.h"

#include <QAction>
#include <QCoreApplication>

QuitCommands::QuitCommands(PresenceSource presence, QObject *parent)
    : QObject(parent)
    , m_presence(std::move(presence))
    , m_closeToTray(new QAction(QStringLiteral("Close to Tray"), this))
    , m_quit(new QAction(QStringLiteral("Quit Quillmor"), this))
{
    m_closeToTray->setMenuRole(QAction::NoRole);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_closeToTray, &QAction::triggered, this, [] { AppActivation::closeAllWindows(); });
    connect(m_quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    connect(&UserDefaultsChanges::instance(), &UserDefaultsChanges::changed, this, [this](const QString &key) {
        if (key == MacPresences::storedKey)
            update();
    });
    update();
}

void QuitCommands::update()
{
    const bool tray = MacPresences::wantsTrayIcon(m_presence());
    // A hidden action keeps no key, so two never claim Ctrl+Q.
    m_closeToTray->setVisible(tray);
    m_closeToTray->setShortcut(AppShortcuts::closeToTray(tray));
    m_quit->setShortcut(AppShortcuts::quit(tray));
}
