#include "app/AppCommands.h"

#include "app/AboutPanel.h"
#include "app/AppActivation.h"
#include "app/PeopleCommand.h"
#include "window/HelpCommands.h"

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
{
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, [] { AboutPanel::show(); });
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
    file->addActions(m_quit.actions());
    QMenu *windows = bar->addMenu(QStringLiteral("&Window"));
    windows->addAction(m_people);
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(m_about);
    HelpCommands::install(help);
}

void AppCommands::attach(QWidget *window)
{
    // Adding an action twice keeps one.
    window->addActions(m_quit.actions());
    window->addAction(m_people);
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
