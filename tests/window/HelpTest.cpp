/*
 * Checks the help view, its content lists and the Help menu. HelpView opens on the topic kept
 * under HelpTopics::storedKey and writes the topic back when its sidebar row changes. HelpContent
 * supplies each topic's items, which the view turns into HelpStep and StatusLabel widgets. The
 * manual button first asks the injected scheme handlers whether https has an application, and only
 * then hands the address on, where a UrlCatcher records it. Tests that depend on the kept topic
 * set the key themselves, because earlier tests leave a value behind.
 */
#include "app/AppCommands.h"
#include "core/shared/UserDefaults.h"
#include "design/SymbolIcons.h"
#include "mainwindow/Screenshot.h"
#include "settings/AdbStep.h"
#include "support/FakeSchemeHandlers.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/UrlCatcher.h"
#include "views/labels/StatusLabel.h"
#include "window/HelpContent.h"
#include "window/HelpStep.h"
#include "window/HelpView.h"
#include "window/HelpWindow.h"
#include "window/WindowOpener.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <optional>

// Lets HelpTopic values sit in QTest data columns and be fetched and compared through QVariant;
// addColumn<HelpTopic> needs this declaration.
Q_DECLARE_METATYPE(HelpTopic)

class HelpTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test function, so every view below, including the screenshots, is
    // built with the same look.
    void initTestCase() { ViewTestLook::apply(); }

    // Each row pairs a raw value put in UserDefaults with the topic the view must open on; a value
    // no topic uses and an absent value both fall back to connecting.
    void storedTopic_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<HelpTopic>("shown");
        QTest::newRow("on the bar") << "onTheBar" << HelpTopic::onTheBar;
        QTest::newRow("debug bridge") << "debugBridge" << HelpTopic::debugBridge;
        QTest::newRow("unknown") << "somethingElse" << HelpTopic::connecting;
        QTest::newRow("none") << QString() << HelpTopic::connecting;
    }

    void storedTopic()
    {
        QFETCH(QString, stored);
        QFETCH(HelpTopic, shown);
        // The value must be in UserDefaults before the view is built, because the view picks its
        // opening topic when it is constructed.
        UserDefaults::setString(HelpTopics::storedKey, stored);
        HelpView view;
        QCOMPARE(view.currentTopic(), shown);
        // The selected sidebar row is the topic's position in HelpTopics::all(), so the sidebar
        // and that list must keep the same order.
        QCOMPARE(view.sidebar()->currentRow(), int(HelpTopics::all().indexOf(shown)));

        // Choosing a row stores it; clicking empty space keeps one topic selected.
        view.sidebar()->setCurrentRow(2);
        // Row 2 is onTheBar, the third entry of HelpTopics::all(); the Help menu test relies on
        // the same position.
        QCOMPARE(HelpTopics::stored(), HelpTopic::onTheBar);
        view.sidebar()->clearSelection();
        // Clearing the selection must not leave the sidebar empty; the view keeps the last topic
        // selected and current.
        QCOMPARE(view.sidebar()->selectedItems().size(), 1);
        QCOMPARE(view.currentTopic(), HelpTopic::onTheBar);
    }

    void topicsHoldTheirTexts_data()
    {
        // Each row gives the number of HelpStep widgets and StatusLabel notices its page must
        // hold, for example four steps and no notice on the bar topic.
        QTest::addColumn<HelpTopic>("topic");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("attention");
        QTest::newRow("connecting") << HelpTopic::connecting << 2 << 1;
        QTest::newRow("debug bridge") << HelpTopic::debugBridge << 3 << 1;
        QTest::newRow("on the bar") << HelpTopic::onTheBar << 4 << 0;
    }

    void topicsHoldTheirTexts()
    {
        QFETCH(HelpTopic, topic);
        QFETCH(int, steps);
        QFETCH(int, attention);
        HelpView view;
        QWidget *page = view.topicPage(topic);
        QCOMPARE(page->findChildren<HelpStep *>().size(), steps);
        QCOMPARE(page->findChildren<StatusLabel *>().size(), attention);
        // Every item of every topic must avoid the three listed phrases, and every step item must
        // name a symbol SymbolIcons knows; a failure prints the unknown symbol.
        for (const HelpItem &item : HelpContent::items(topic)) {
            QVERIFY(!item.text.contains(QStringLiteral("Mac")));
            QVERIFY(!item.text.contains(QStringLiteral("brew")));
            QVERIFY(!item.text.contains(QStringLiteral("System Settings")));
            if (item.kind == HelpItem::Kind::step)
                QVERIFY2(SymbolIcons::knows(item.symbol), qPrintable(item.symbol));
        }
    }

    void linuxWording()
    {
        // Items are picked by position, so inserting or reordering items in these lists moves the
        // indices this test reads.
        const QList<HelpItem> connecting = HelpContent::connectingHelp();
        QVERIFY(connecting.last().text.contains(
            QStringLiteral("and that a firewall on this computer lets UDP ports 5319 and 5320 through. On another subnet")));
        // Item 1 of the debug bridge help is the install item, whose title and full text are
        // pinned exactly.
        const HelpItem install = HelpContent::debugBridgeHelp().at(1);
        QCOMPARE(install.title, QStringLiteral("adb on this computer"));
        QCOMPARE(install.text,
                 QStringLiteral("In a terminal: sudo apt install adb (for a bar on USB also android-sdk-platform-tools-common)."));
        QVERIFY(connecting.at(2).title.contains(QChar(0x2011)));
        QVERIFY(connecting.at(4).text.contains(QStringLiteral("9\u201320 V")));
    }

    // The walk-through and the Debug Bridge pane number the same steps under the same titles.
    void debugBridgeStepsAreOneList()
    {
        // Only step items count; other kinds in the help list carry no matching pane row.
        QStringList helpTitles;
        for (const HelpItem &item : HelpContent::debugBridgeHelp()) {
            if (item.kind == HelpItem::Kind::step)
                helpTitles << item.title;
        }
        QStringList paneTitles;
        // The pane's step titles are read for a default status, so the titles must not depend on
        // what the status holds.
        for (const AdbStep &step : AdbStep::steps({}))
            paneTitles << step.title;
        QCOMPARE(helpTitles, paneTitles);
        // Both lists must hold exactly three steps, which also matches the three steps adbSteps
        // checks in the settings pane test.
        QCOMPARE(paneTitles.size(), 3);
    }

    void manualAddresses()
    {
        // The catcher lives across the click, so the address ends up in its opened list.
        UrlCatcher browser;
        FakeSchemeHandlers handlers;
        // With https listed as handled, the view goes ahead and opens the address.
        handlers.schemes = {QStringLiteral("https")};
        HelpView view(&handlers);
        view.showTopic(HelpTopic::debugBridge);
        auto *button = view.topicPage(HelpTopic::debugBridge)->findChild<QPushButton *>(QStringLiteral("openManual"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Open This Topic in the Manual"));
        button->click();
        QCOMPARE(browser.opened.size(), 1);
        // The address is the manual's base URL plus the debug bridge topic's anchor.
        QCOMPARE(browser.opened.first().toString(),
                 HelpWindow::manualURL().toString() + QStringLiteral("#turn-on-the-debug-bridge-adb-on-the-bar"));
    }

    // Without a browser to take the address, the page says so below the button, with the
    // address; a browser that takes it hides the sentence again.
    void manualWithoutABrowserSaysSo_data()
    {
        QTest::addColumn<bool>("browserKnown"); // the desktop names an application for https
        // The desktop's opener would start and find nothing: it is not even asked.
        QTest::newRow("no browser set") << false;
        // Here https is known but no catcher is alive, so the open attempt itself fails and the
        // failure sentence must appear.
        QTest::newRow("opener refuses") << true;
    }
    void manualWithoutABrowserSaysSo()
    {
        QFETCH(bool, browserKnown);
        FakeSchemeHandlers handlers;
        // In the no-browser row the handler list stays empty, and the view gives up before trying
        // to open anything.
        if (browserKnown)
            handlers.schemes = {QStringLiteral("https")};
        HelpView view(&handlers);
        view.showTopic(HelpTopic::debugBridge);
        QWidget *page = view.topicPage(HelpTopic::debugBridge);
        // The failure label does not exist until a first attempt fails; the view creates it then.
        QVERIFY(!page->findChild<StatusLabel *>(QStringLiteral("manualFailure")));
        {
            // A catcher that would take the address: without a browser set it is not asked.
            std::optional<UrlCatcher> wouldTake;
            if (!browserKnown)
                wouldTake.emplace();
            page->findChild<QPushButton *>(QStringLiteral("openManual"))->click();
            if (wouldTake)
                QVERIFY(wouldTake->opened.isEmpty());
        }
        auto *failure = page->findChild<StatusLabel *>(QStringLiteral("manualFailure"));
        QVERIFY(failure);
        QVERIFY(!failure->isHidden());
        QVERIFY(failure->text().startsWith(QStringLiteral("No browser answered. The manual is at ")));
        // The sentence carries the topic's own manual address, not only the base URL.
        QVERIFY(failure->text().contains(HelpWindow::manualURL(HelpTopic::debugBridge).toString()));

        // The same label object is checked after a successful second click, so the view hides it
        // rather than deleting it.
        UrlCatcher browser;
        handlers.schemes = {QStringLiteral("https")};
        page->findChild<QPushButton *>(QStringLiteral("openManual"))->click();
        QCOMPARE(browser.opened.size(), 1);
        QVERIFY(failure->isHidden());
    }

    void helpMenuOrderAndItems()
    {
        UrlCatcher browser;
        WindowOpener opener;
        int opened = 0;
        // Replaces the help window's open action with a counter, so triggering a topic opens no
        // real window.
        opener.setOpenAction(WindowOpener::Window::help, [&opened] { ++opened; });
        AppCommands commands([] { return MacPresence::dock; });
        QMainWindow window;
        commands.installMenus(&window);
        QMenu *help = nullptr;
        // The Help menu is found by its title with the mnemonic ampersand; renaming it breaks the
        // lookup.
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->text() == QStringLiteral("&Help"))
                help = menu->menu();
        }
        QVERIFY(help);
        QStringList titles;
        for (QAction *item : help->actions())
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        // Expected order: help, manual, separator, one entry per topic in HelpTopics::all() order,
        // separator, about. With three topics the topics sit at indices 3, 4 and 5.
        QStringList expected{QStringLiteral("Quillmor Help"), QStringLiteral("Quillmor Manual"), QStringLiteral("-")};
        for (HelpTopic topic : HelpTopics::all())
            expected << HelpTopics::title(topic);
        expected << QStringLiteral("-") << QStringLiteral("About Quillmor");
        QCOMPARE(titles, expected);
        // The manual and the topics have no keys ("Quillmor Help" has F1).
        for (QAction *item : help->actions().mid(1))
            QVERIFY(item->shortcut().isEmpty());

        // Index 1 is the manual entry; triggering it opens exactly the base manual URL.
        help->actions().at(1)->trigger();
        QCOMPARE(browser.opened, QList<QUrl>{HelpWindow::manualURL()});

        // Sets a different topic first, so the menu's write to onTheBar is seen as a change.
        UserDefaults::setString(HelpTopics::storedKey, QStringLiteral("connecting"));
        help->actions().at(5)->trigger(); // the third topic
        QCOMPARE(HelpTopics::stored(), HelpTopic::onTheBar);
        QCOMPARE(opened, 1);
    }

    void screenshots()
    {
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? ViewTestLook::dark() : ViewTestLook::light());
            for (HelpTopic topic : HelpTopics::all()) {
                // The topic is stored before each view is built, because a new view opens on the
                // stored topic.
                HelpTopics::store(topic);
                HelpView view;
                view.resize(760, 560);
                view.show();
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                // File names combine the topic's raw value and the palette, for example
                // help-onTheBar-dark for the bar topic on the dark palette.
                const QString name = QStringLiteral("help-") + HelpTopics::rawValue(topic) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                QVERIFY(!Screenshot::save(&view, name).isEmpty());
            }
        }
        // Puts the light palette back, so the dark one does not carry over into later tests in the
        // same process.
        QApplication::setPalette(ViewTestLook::light());
    }
};

QUILLMOR_TEST(HelpTest)
#include "HelpTest.moc"
