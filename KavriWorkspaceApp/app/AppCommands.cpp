#include "app/AppCommands.h"

#include "app/AboutPanel.h"
#include "app/AppActivation.h"
#include "app/PeopleCommand.h"
#include "window/AppShortcuts.h"
#include "window/HelpCommands.h"
#include "window/HelpWindow.h"
#include "window/SettingsWindow.h"
#include "window/WindowOpener.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

AppCommands::AppCommands(QuitCommands::PresenceSource presence, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(presence))
    , m_about(new QAction(QStringLiteral("About Quillmor"), this))
    , m_people(PeopleCommand::create(this))
    , m_settings(new QAction(QStringLiteral("Settings…"), this))
    , m_help(new QAction(QStringLiteral("Quillmor Help"), this))
{
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, [] { AboutPanel::show(); });
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_settings->setShortcut(AppShortcuts::settings());
    // At the tab shown last.
    connect(m_settings, &QAction::triggered, this, [] { SettingsWindow::open(); });
    m_help->setShortcut(AppShortcuts::help());
    // At the topic shown last; the online manual while the Help window cannot be opened.
    connect(m_help, &QAction::triggered, this, [] {
        if (!WindowOpener::open(WindowOpener::Window::help))
            HelpWindow::openManual();
    });
}

void AppCommands::installMenus(QWidget *mainWindow)
{
    auto *window = qobject_cast<QMainWindow *>(mainWindow);
    if (!window) {
        attach(mainWindow);
        return;
    }
    QMenuBar *bar = window->menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    // File leads, before a menu the window made itself (the main window's Edit).
    bar->insertAction(bar->actions().constFirst(), file->menuAction());
    file->addAction(m_settings);
    file->addSeparator();
    file->addActions(m_quit.actions());
    QMenu *windows = bar->addMenu(QStringLiteral("&Window"));
    windows->addAction(m_people);
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(m_help);
    HelpCommands::install(help);
    help->addSeparator();
    help->addAction(m_about);
}

void AppCommands::attach(QWidget *window)
{
    // Adding an action twice keeps one.
    window->addActions(m_quit.actions());
    window->addActions({m_people, m_settings, m_help});
}

void AppCommands::followWindows()
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &AppCommands::windowFocused, Qt::UniqueConnection);
}

void AppCommands::windowFocused(QWindow *window)
{
    if (!window)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window && AppActivation::isUserWindow(widget))
            attach(widget);
    }
}
