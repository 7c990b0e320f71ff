#include "app/AppCommands.h"
#include "app/AppFixture.h"
#include "core/NavItem.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/NoticeBanner.h"
#include "support/TestMain.h"
#include "views/labels/StatusLabel.h"
#include "window/HelpWindow.h"
#include "window/PeopleWindow.h"
#include "window/SettingsWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QtTest>

// The keys of the application's commands, the same in the windows' menus and the tray's,
// and the windows that close on Esc and Ctrl+W.
class ShortcutsTest : public QObject
{
    Q_OBJECT

    static QWidget *visibleWindow(const QString &identifier)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == identifier && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // A command's title without the ellipsis, so "People…" in one menu and "People" in the
    // other are the same command.
    static QString command(const QAction *action)
    {
        QString title = action->text();
        title.remove(u'&');
        title.remove(u'…');
        return title;
    }

    // Every visible item of the main window's menus: command → key.
    static QMap<QString, QString> windowKeys(QMainWindow *window)
    {
        QMap<QString, QString> keys;
        for (QAction *menu : window->menuBar()->actions()) {
            for (QAction *item : menu->menu()->actions()) {
                if (!item->isSeparator() && item->isVisible())
                    keys.insert(command(item), item->shortcut().toString());
            }
        }
        return keys;
    }

    static QMap<QString, QString> trayKeys(AppDelegate &delegate)
    {
        QMap<QString, QString> keys;
        if (!delegate.statusMenu())
            return keys;
        delegate.menuNeedsUpdate();
        for (QAction *item : delegate.statusMenu()->actions()) {
            if (!item->isSeparator() && item->isEnabled())
                keys.insert(command(item), item->shortcut().toString());
        }
        return keys;
    }

    // What a person can read of a widget and everything in it.
    static void collectTexts(QWidget *root, QStringList &texts)
    {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : std::as_const(widgets)) {
            texts << w->windowTitle() << w->toolTip() << w->accessibleName() << w->accessibleDescription();
            if (auto *label = qobject_cast<QLabel *>(w))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                texts << button->text();
            if (auto *field = qobject_cast<QLineEdit *>(w))
                texts << field->placeholderText();
            if (auto *list = qobject_cast<QListWidget *>(w)) {
                for (int i = 0; i < list->count(); ++i)
                    texts << list->item(i)->text() << list->item(i)->toolTip();
            }
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i) << tabs->tabToolTip(i);
            }
            for (QAction *action : w->actions()) {
                texts << action->text() << action->toolTip();
                if (QMenu *menu = action->menu()) {
                    for (QAction *item : menu->actions())
                        texts << item->text() << item->toolTip();
                }
            }
        }
    }

private Q_SLOTS:
    void cleanup()
    {
        AppFixture::forgetPresence();
        closeAllWindows();
    }

    void keysPerPresence_data()
    {
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QStringList>("fileMenu"); // "command key", visible items in order
        const QStringList windowsOnly{"Settings Ctrl+,", "Quit Quillmor Ctrl+Q"};
        const QStringList withTray{"Settings Ctrl+,", "Close to Tray Ctrl+Q", "Quit Quillmor Ctrl+Alt+Q"};
        QTest::newRow("dock") << "dock" << windowsOnly;
        QTest::newRow("menuBar") << "menuBar" << withTray;
        QTest::newRow("both") << "both" << withTray;
    }

    void keysPerPresence()
    {
        QFETCH(QString, presence);
        QFETCH(QStringList, fileMenu);
        AppFixture fixture;
        AppFixture::storePresence(presence);
        fixture.launch();
        auto *main = qobject_cast<QMainWindow *>(visibleWindow(QStringLiteral("main")));
        QVERIFY(main);
        QStringList file;
        for (QAction *item : main->menuBar()->actions().first()->menu()->actions()) {
            if (!item->isSeparator() && item->isVisible())
                file << command(item) + u' ' + item->shortcut().toString();
        }
        QCOMPARE(file, fileMenu);
        const QMap<QString, QString> inWindow = windowKeys(main);
        QCOMPARE(inWindow.value(QStringLiteral("Quillmor Help")), QStringLiteral("F1"));
        QCOMPARE(inWindow.value(QStringLiteral("People")), QStringLiteral("Ctrl+Alt+P"));

        const QMap<QString, QString> inTray = trayKeys(fixture.delegate());
        QCOMPARE(inTray.isEmpty(), presence == u"dock");
        for (auto it = inTray.begin(); it != inTray.end(); ++it) {
            if (inWindow.contains(it.key()))
                QCOMPARE(it.key() + u' ' + it.value(), it.key() + u' ' + inWindow.value(it.key()));
        }
        if (!inTray.isEmpty())
            QCOMPARE(inTray.value(QStringLiteral("Settings")), QStringLiteral("Ctrl+,"));

        // Ctrl+, from the main window opens Settings.
        QVERIFY(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(SettingsWindow::instance());
    }

    void windowsCloseOnKeys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QKeySequence>("key");
        for (const char *window : {"settings", "help", "people"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Esc").arg(QLatin1String(window))))
                << QString::fromLatin1(window) << QKeySequence(Qt::Key_Escape);
            QTest::newRow(qPrintable(QStringLiteral("%1, Ctrl+W").arg(QLatin1String(window))))
                << QString::fromLatin1(window) << QKeySequence(Qt::CTRL | Qt::Key_W);
        }
    }

    void windowsCloseOnKeys()
    {
        QFETCH(QString, window);
        QFETCH(QKeySequence, key);
        AppFixture fixture;
        fixture.launch();
        if (window == u"settings")
            SettingsWindow::open();
        else if (window == u"help")
            HelpWindow::open(HelpTopic::connecting);
        else
            PeopleWindow::open();
        QWidget *shown = visibleWindow(window);
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowActive(shown));
        QTest::keySequence(shown, key);
        QTRY_VERIFY(!visibleWindow(window));
    }

    // No text a person reads in the windows, their menus and the tray's says "Mac"; the
    // names of stored files and folders keep theirs.
    void noMacInWhatPeopleRead()
    {
        const QStringList allowed{QStringLiteral("KavriWorkspaceMac")};
        AppFixture fixture;
        AppFixture::storePresence(QStringLiteral("both"));
        fixture.launch();
        AppModel &model = fixture.delegate().model();
        SettingsWindow::open();
        HelpWindow::open(HelpTopic::connecting);
        PeopleWindow::open();
        QStringList texts;
        for (NavItem page : NavItems::all()) {
            model.setNav(page);
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible())
                    collectTexts(window, texts);
            }
        }
        model.setShowingConnect(true);
        model.setShowingAddIP(true);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                collectTexts(window, texts);
        }
        fixture.delegate().menuNeedsUpdate();
        for (QAction *item : fixture.delegate().statusMenu()->actions())
            texts << item->text() << item->toolTip();
        texts << fixture.delegate().statusItem()->toolTip();
        QStringList saying;
        for (QString text : std::as_const(texts)) {
            for (const QString &name : allowed)
                text.remove(name);
            if (text.contains(QStringLiteral("Mac")))
                saying << text;
        }
        saying.removeDuplicates();
        QVERIFY2(saying.isEmpty(), qPrintable(saying.join(QStringLiteral(" | "))));
        QVERIFY(texts.size() > 100); // the windows were there to be read
    }

    // An unreadable user-defaults file set aside at start is told once in the window.
    void unreadableDefaultsAreTold()
    {
        AppFixture fixture;
        fixture.defaultsSetAside = DefaultsFile::SetAside{QStringLiteral("/home/u/.config/tavelmoor/KavriWorkspaceMac.conf"),
                                                          QStringLiteral("/home/u/.config/tavelmoor/KavriWorkspaceMac.conf.unreadable-1")};
        fixture.launch();
        auto *main = qobject_cast<ContentView *>(visibleWindow(QStringLiteral("main")));
        QVERIFY(main);
        QVERIFY(main->notices()->isVisible());
        QCOMPARE(main->notices()->notice()->text(),
                 QStringLiteral("Quillmor could not read its window settings (/home/u/.config/tavelmoor/KavriWorkspaceMac.conf). "
                                "They start from the defaults; a copy of the file was kept as "
                                "/home/u/.config/tavelmoor/KavriWorkspaceMac.conf.unreadable-1."));
        QCOMPARE(fixture.delegate().model().notices().size(), 1);
    }
};

QUILLMOR_TEST(ShortcutsTest)
#include "ShortcutsTest.moc"
