#include "app/QuitCommands.h"

#include "app/AppActivation.h"
#include "window/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>

QuitCommands::QuitCommands(PresenceSource presence, QObject *parent)
    : QObject(parent)
    , m_presence(std::move(presence))
    , m_closeToMenuBar(new QAction(QStringLiteral("Close to Menu Bar"), this))
    , m_quit(new QAction(QStringLiteral("Quit Quillmor"), this))
{
    m_closeToMenuBar->setMenuRole(QAction::NoRole);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_closeToMenuBar, &QAction::triggered, this, [] { AppActivation::closeAllWindows(); });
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
    m_closeToMenuBar->setVisible(tray);
    m_closeToMenuBar->setShortcut(tray ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence());
    m_quit->setShortcut(tray ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q) : QKeySequence(Qt::CTRL | Qt::Key_Q));
}
