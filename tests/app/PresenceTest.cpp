/*
 * Tests how the stored presence ("dock", "menuBar", "both") decides whether a tray icon exists,
 * which quit items show, and whether the main window appears at launch, and that window shortcuts
 * work from any window. Each test sets fixture.trayAvailable and stores a presence before launch;
 * followsPresenceChanges stores a second one afterwards to check the app follows it while running.
 * The helpers find visible top-level widgets by object name, such as "main" and "people". cleanup
 * forgets the stored presence after each test.
 */
#include "app/AppCommands.h"
#include "app/AppFixture.h"
#include "core/NavItem.h"
#include "support/TestMain.h"
#include "window/MainWindow.h"
#include "window/PeopleWindow.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// The quit items a person sees, as "title key".
QStringList quitItems(QuitCommands &commands)
{
    // Only visible actions count, so with a tray the list is "Close to Tray Ctrl+Q" and "Quit
    // Quillmor Ctrl+Alt+Q", and without one just "Quit Quillmor Ctrl+Q".
    QStringList items;
    for (QAction *action : commands.actions()) {
        if (action->isVisible())
            items << action->text() + QLatin1Char(' ') + action->shortcut().toString();
    }
    return items;
}

// Hidden top-level widgets are skipped, so a window that was closed but still exists does not
// count.
QWidget *visibleWindow(const QString &identifier)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == identifier && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Counting rather than finding catches a second window with the same name, such as People opened
// twice.
int windowCount(const QString &identifier)
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->objectName() == identifier && widget->isVisible() ? 1 : 0;
    return count;
}

} // namespace

class PresenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppFixture::forgetPresence(); }

    // A tray icon results only from "menuBar" or "both" with a tray available. "MenuBar" with a
    // capital M and an empty value act as "dock", and so does "menuBar" when no system tray
    // exists.
    void followsPresenceChanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("trayIcon");
        QTest::addColumn<QStringList>("quit");
        const QStringList windowsOnly{QStringLiteral("Quit Quillmor Ctrl+Q")};
        const QStringList withTray{QStringLiteral("Close to Tray Ctrl+Q"), QStringLiteral("Quit Quillmor Ctrl+Alt+Q")};
        QTest::newRow("dock to menuBar") << "dock" << "menuBar" << true << true << withTray;
        QTest::newRow("dock to both") << "dock" << "both" << true << true << withTray;
        QTest::newRow("menuBar back to dock") << "menuBar" << "dock" << true << false << windowsOnly;
        QTest::newRow("both to an unknown value") << "both" << "MenuBar" << true << false << windowsOnly;
        QTest::newRow("menuBar to empty") << "menuBar" << "" << true << false << windowsOnly;
        QTest::newRow("no system tray: as dock") << "dock" << "menuBar" << false << false << windowsOnly;
    }

    // The tray icon and the quit items switch as soon as "macPresence" changes.
    void followsPresenceChanges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, trayIcon);
        QFETCH(QStringList, quit);
        AppFixture fixture;
        fixture.trayAvailable = trayAvailable;
        AppFixture::storePresence(from);
        KavriWorkspaceApp &app = fixture.launch();
        AppDelegate &delegate = fixture.delegate();
        // At launch the icon exists only with a tray and a "from" other than "dock"; every "from"
        // here is one of the three known values.
        QCOMPARE(delegate.statusItem() != nullptr, trayAvailable && from != u"dock");

        // Stored after launch: the icon and quit items must follow without restarting.
        AppFixture::storePresence(to);
        QCOMPARE(delegate.statusItem() != nullptr, trayIcon);
        if (trayIcon) {
            QCOMPARE(delegate.statusItem()->toolTip(), QStringLiteral("Quillmor"));
            QCOMPARE(delegate.statusItem()->contextMenu(), delegate.statusMenu());
            QVERIFY(!delegate.statusItem()->icon().isNull());
        } else {
            // Without the icon there is no status menu either.
            QVERIFY(!delegate.statusMenu());
        }
        QCOMPARE(quitItems(app.commands().quitCommands()), quit);
    }

    void launchWindow_data()
    {
        QTest::addColumn<QString>("presence");
        QTest::addColumn<bool>("atLogin");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("dock") << "dock" << false << true << true;
        QTest::newRow("dock at login") << "dock" << true << true << true;
        QTest::newRow("menuBar") << "menuBar" << false << true << true;
        // Only this row has no window: "menuBar" at login with a tray. "both" at login still shows
        // the window, and without a tray the app acts as "dock".
        QTest::newRow("menuBar at login: tray only") << "menuBar" << true << true << false;
        QTest::newRow("both at login") << "both" << true << true << true;
        QTest::newRow("menuBar at login, no tray") << "menuBar" << true << false << true;
    }

    void launchWindow()
    {
        QFETCH(QString, presence);
        QFETCH(bool, atLogin);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, mainWindow);
        AppFixture fixture;
        fixture.trayAvailable = trayAvailable;
        AppFixture::storePresence(presence);
        fixture.launch(atLogin ? QStringList{QStringLiteral("--login-item")} : QStringList{});
        QCOMPARE(visibleWindow(QStringLiteral("main")) != nullptr, mainWindow);
        if (mainWindow) {
            auto *window = qobject_cast<QMainWindow *>(visibleWindow(QStringLiteral("main")));
            QVERIFY(window);
            // The title follows the page, which is the DiveVez page at every start.
            QCOMPARE(window->windowTitle(), NavItems::title(NavItem::diveVezPage));
            // Titles keep their "&" mnemonic markers, as in "&File".
            QStringList menus;
            for (QAction *menu : window->menuBar()->actions())
                menus << menu->text();
            QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"), QStringLiteral("&Help")}));
        }
        // Later, "Open Quillmor" brings it.
        fixture.delegate().openMain();
        QVERIFY(visibleWindow(QStringLiteral("main")));
    }

    // Ctrl+Q with the tray icon closes every window from whichever has the focus, and
    // Quillmor stays; Ctrl+Alt+P brings the one People window back.
    void keysWorkFromAnyWindow()
    {
        AppFixture fixture;
        AppFixture::storePresence(QStringLiteral("menuBar"));
        KavriWorkspaceApp &app = fixture.launch();
        QWidget *main = visibleWindow(QStringLiteral("main"));
        QVERIFY(main);
        PeopleWindow::open();
        PeopleWindow *people = PeopleWindow::instance();
        QVERIFY(people && people->isVisible());
        QCOMPARE(people->windowTitle(), QStringLiteral("People"));
        QVERIFY(QTest::qWaitForWindowActive(people));

        // Ctrl+Alt+P with People already open must leave exactly one People window.
        QTest::keyClick(people, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(windowCount(QStringLiteral("people")), 1);

        // Spying on the Quit action shows which key reached it without the app running its event
        // loop.
        QSignalSpy quit(app.commands().quitCommands().quit(), &QAction::triggered);
        QTest::keyClick(people, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(quit.count(), 1);

        // The tray icon's own window on X11 is frameless, and no user window.
        QWidget trayWindow(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        trayWindow.show();
        QTest::keyClick(people, Qt::Key_Q, Qt::ControlModifier);
        // Closing may take passes of the event loop, so the check is retried until both windows
        // are gone.
        QTRY_VERIFY(!visibleWindow(QStringLiteral("main")) && !visibleWindow(QStringLiteral("people")));
        QVERIFY(trayWindow.isVisible());
        // Still one: Ctrl+Q with a tray closes windows and does not trigger Quit.
        QCOMPARE(quit.count(), 1);
        QVERIFY(fixture.delegate().statusItem());

        // After every window has closed, the People command brings back exactly one window.
        app.commands().people()->trigger();
        QCOMPARE(windowCount(QStringLiteral("people")), 1);
    }
};

QUILLMOR_TEST(PresenceTest)
#include "PresenceTest.moc"
