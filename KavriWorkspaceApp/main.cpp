#include "HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tavelmoor"));
    QApplication::setApplicationName(QStringLiteral("KavriWorkspaceMac"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmor"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmor"));
    auto *note = new QLabel(QStringLiteral("Quillmor is starting up."), &window);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(note);
    window.resize(760, 480);
    auto *quit = new QAction(QStringLiteral("Quit Quillmor"), &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.addAction(quit);
    window.show();
    // Help buttons open the Help window once a main window is on screen.
    HelpWindow::openAction = &HelpWindow::showWindow;
    return app.exec();
}
