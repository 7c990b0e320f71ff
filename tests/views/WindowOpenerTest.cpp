/*
 * Checks how the settings and help windows are opened through WindowOpener, which holds an open
 * action for each window. A fresh opener is made before every slot, and cleanup destroys it and
 * closes any settings or help window, so each slot starts with none. The tests show that both
 * windows reuse a single instance while switching tab or topic, and that the chosen tab or topic
 * is stored under settingsTab or helpTopic and read back with a fallback for unknown values.
 * Openers nest, the newest being current, and without a help action the manual opens in the
 * browser, caught here by UrlCatcher.
 */
#include "core/shared/UserDefaults.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/UrlCatcher.h"
#include "window/HelpTopic.h"
#include "window/HelpWindow.h"
#include "window/SettingsTab.h"
#include "window/SettingsWindow.h"
#include "window/WindowOpener.h"

#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

// Registered so the data tables can carry these enums in their columns.
Q_DECLARE_METATYPE(SettingsTab)
Q_DECLARE_METATYPE(HelpTopic)

namespace {
void closeAndWait(QWidget *window)
{
    // Null is accepted so cleanup can pass instance() whether or not a window exists.
    if (!window)
        return;
    // The QPointer becomes null only when the window is deleted, so the wait proves close
    // destroyed it rather than just hiding it.
    QPointer<QWidget> guard(window);
    window->close();
    QTRY_VERIFY(!guard);
}

int topLevelsNamed(const QString &name)
{
    int count = 0;
    // Counting top-level widgets by object name shows whether a second open created a second
    // window.
    for (QWidget *w : QApplication::topLevelWidgets())
        count += (w->objectName() == name) ? 1 : 0;
    return count;
}
} // namespace

class WindowOpenerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    // The application's opener, empty as at launch.
    void init() { m_opener = std::make_unique<WindowOpener>(); }

    void cleanup()
    {
        // Releasing the opener and closing both windows keeps one slot's opener and windows from
        // leaking into the next, where instance() would otherwise return the old window.
        m_opener.reset();
        closeAndWait(SettingsWindow::instance());
        closeAndWait(HelpWindow::instance());
    }

    void settingsTabs_data()
    {
        QTest::addColumn<SettingsTab>("tab");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("general") << SettingsTab::general << "general" << "General" << "gearshape";
        // The title keeps a single ampersand; the tab label checked later shows it doubled.
        QTest::newRow("location") << SettingsTab::location << "location" << "Location & Units" << "location";
        QTest::newRow("bars") << SettingsTab::bars << "bars" << "Bars" << "rectangle.on.rectangle.angled";
        QTest::newRow("debugBridge") << SettingsTab::debugBridge << "debugBridge" << "Debug Bridge"
                                     << "wrench.and.screwdriver";
        QTest::newRow("privacy") << SettingsTab::privacy << "privacy" << "Privacy" << "hand.raised";
    }

    void settingsTabs()
    {
        QFETCH(SettingsTab, tab);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QCOMPARE(SettingsTabs::rawValue(tab), raw);
        // fromRawValue returns an optional, so the expected tab is wrapped for the comparison.
        QCOMPARE(SettingsTabs::fromRawValue(raw), std::optional<SettingsTab>(tab));
        QCOMPARE(SettingsTabs::title(tab), title);
        QCOMPARE(SettingsTabs::symbol(tab), symbol);
        // store writes the raw value under settingsTab, and stored reads it back into the enum.
        SettingsTabs::store(tab);
        QCOMPARE(UserDefaults::string(QStringLiteral("settingsTab")), raw);
        QCOMPARE(SettingsTabs::stored(), tab);
    }

    void unknownStoredTabMeansGeneral_data()
    {
        QTest::addColumn<QString>("stored");
        // Lookup is by exact raw value: capitalised Privacy is unknown, as are the empty string
        // and the bracketed name, and all fall back to general.
        QTest::newRow("unknown") << "Privacy";
        QTest::newRow("empty") << "";
        QTest::newRow("junk") << "<general>";
    }

    void unknownStoredTabMeansGeneral()
    {
        QFETCH(QString, stored);
        UserDefaults::setString(QStringLiteral("settingsTab"), stored);
        QCOMPARE(SettingsTabs::stored(), SettingsTab::general);
        SettingsWindowFixture sources;
        // Opened without a tab, the window starts on the stored tab, here the general fallback.
        SettingsWindow::open();
        QCOMPARE(SettingsWindow::instance()->currentTab(), SettingsTab::general);
    }

    void settingsWindowOpensOnceAndSwitchesTab()
    {
        SettingsWindowFixture sources;
        // Opening on a tab also stores that tab, as the settingsTab check below confirms.
        SettingsWindow::open(SettingsTab::privacy);
        SettingsWindow *window = SettingsWindow::instance();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->width(), 560);
        QCOMPARE(window->tabs()->count(), 5);
        // A tab label shows & only when written as &&, since a single one marks a keyboard
        // shortcut.
        QCOMPARE(window->tabs()->tabText(1), QStringLiteral("Location && Units"));
        QCOMPARE(window->currentTab(), SettingsTab::privacy);
        QCOMPARE(UserDefaults::string(QStringLiteral("settingsTab")), QStringLiteral("privacy"));

        SettingsWindow::open(SettingsTab::bars);
        // The second open returns the same instance and adds no top-level window.
        QCOMPARE(SettingsWindow::instance(), window);
        QCOMPARE(topLevelsNamed(QStringLiteral("settings")), 1);
        QCOMPARE(window->currentTab(), SettingsTab::bars);

        // Without a tab the window stays where it is; the user's own choice is stored.
        SettingsWindow::open();
        QCOMPARE(window->currentTab(), SettingsTab::bars);
        // Index 4 is the fifth tab, privacy in the table order; choosing it by hand stores it too.
        window->tabs()->setCurrentIndex(4);
        QCOMPARE(SettingsTabs::stored(), SettingsTab::privacy);

        // Closed and opened again without a tab: on the tab shown last.
        closeAndWait(window);
        // closeAndWait destroyed the old window, so this builds a new one, which starts on the
        // stored privacy tab.
        SettingsWindow::open();
        QCOMPARE(SettingsWindow::instance()->currentTab(), SettingsTab::privacy);
    }

    void settingsHookTakesOverOpening()
    {
        int hooked = 0;
        // With a settings action set, open calls it instead of making a window but still stores
        // the requested tab.
        m_opener->setOpenAction(WindowOpener::Window::settings, [&hooked] { ++hooked; });
        SettingsWindow::open(SettingsTab::location);
        QCOMPARE(hooked, 1);
        QCOMPARE(SettingsTabs::stored(), SettingsTab::location);
        QVERIFY(!SettingsWindow::instance());
    }

    void helpTopics_data()
    {
        QTest::addColumn<HelpTopic>("topic");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("connecting") << HelpTopic::connecting << "connecting" << "Connecting Your DiveVez"
                                    << "cable.connector" << "power--the-usb-cable--read-this-first";
        QTest::newRow("debugBridge") << HelpTopic::debugBridge << "debugBridge" << "Turning On the Debug Bridge"
                                     << "wrench.and.screwdriver" << "turn-on-the-debug-bridge-adb-on-the-bar";
        QTest::newRow("onTheBar") << HelpTopic::onTheBar << "onTheBar" << "Settings on the DiveVez Itself"
                                  << "rectangle.on.rectangle.angled" << "settings-on-the-divevez-itself";
    }

    void helpTopics()
    {
        QFETCH(HelpTopic, topic);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, anchor);
        QCOMPARE(HelpTopics::rawValue(topic), raw);
        QCOMPARE(HelpTopics::fromRawValue(raw), std::optional<HelpTopic>(topic));
        QCOMPARE(HelpTopics::title(topic), title);
        QCOMPARE(HelpTopics::symbol(topic), symbol);
        QCOMPARE(HelpTopics::anchor(topic), anchor);

        UrlCatcher browser;
        // openManual with a topic sends exactly one address: the manual's address with the topic's
        // anchor as the fragment.
        HelpWindow::openManual(topic);
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened.first().toString(), HelpWindow::manualURL().toString() + QLatin1Char('#') + anchor);
    }

    void manualAddress()
    {
        const QUrl manual = HelpWindow::manualURL();
        QCOMPARE(manual.scheme(), QStringLiteral("https"));
        QCOMPARE(manual.path(), QStringLiteral("/manual/"));
        UrlCatcher browser;
        // Without a topic the bare manual address is opened, with no fragment.
        HelpWindow::openManual();
        QCOMPARE(browser.opened, QList<QUrl>{manual});
    }

    void helpWithoutHookOpensTheManual()
    {
        UrlCatcher browser;
        // With no help action on the opener, open stores the topic, opens the bare manual without
        // an anchor and makes no window.
        HelpWindow::open(HelpTopic::debugBridge);
        QCOMPARE(UserDefaults::string(QStringLiteral("helpTopic")), QStringLiteral("debugBridge"));
        QCOMPARE(browser.opened, QList<QUrl>{HelpWindow::manualURL()});
        QVERIFY(!HelpWindow::instance());
    }

    void helpWindowOpensOnceAndSwitchesTopic()
    {
        // Setting showWindow as the help action makes open build the help window itself.
        m_opener->setOpenAction(WindowOpener::Window::help, &HelpWindow::showWindow);
        HelpWindow::open(HelpTopic::onTheBar);
        HelpWindow *window = HelpWindow::instance();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillmor Help"));
        QCOMPARE(window->size(), QSize(760, 560));
        QCOMPARE(window->currentTopic(), HelpTopic::onTheBar);
        // The sidebar selection follows the topic passed to open.
        QCOMPARE(window->sidebar()->currentItem()->text(), QStringLiteral("Settings on the DiveVez Itself"));

        HelpWindow::open(HelpTopic::connecting);
        QCOMPARE(HelpWindow::instance(), window);
        QCOMPARE(topLevelsNamed(QStringLiteral("help")), 1);
        QCOMPARE(window->currentTopic(), HelpTopic::connecting);

        // Choosing a row stores the topic; a click on empty space keeps one selected.
        window->sidebar()->setCurrentRow(1);
        QCOMPARE(HelpTopics::stored(), HelpTopic::debugBridge);
        QCOMPARE(window->currentTopic(), HelpTopic::debugBridge);
        // Clearing the selection would leave no row chosen; the window keeps one selected, so the
        // topic stays debugBridge.
        window->sidebar()->clearSelection();
        QCOMPARE(window->sidebar()->selectedItems().size(), 1);
        QCOMPARE(window->currentTopic(), HelpTopic::debugBridge);
    }

    void unknownStoredTopicMeansConnecting()
    {
        // troubleshooting is none of the three raw values, so stored falls back to connecting.
        UserDefaults::setString(QStringLiteral("helpTopic"), QStringLiteral("troubleshooting"));
        QCOMPARE(HelpTopics::stored(), HelpTopic::connecting);
        HelpWindow::showWindow();
        QCOMPARE(HelpWindow::instance()->currentTopic(), HelpTopic::connecting);
    }

    // The actions go with their opener, and the opener before it is in force again; with
    // none left, every opener takes its fallback.
    void actionsEndWithTheirOpener()
    {
        int outer = 0;
        int inner = 0;
        m_opener->setOpenAction(WindowOpener::Window::help, [&outer] { ++outer; });
        // A newly made opener becomes current at once, stacking over m_opener.
        auto nested = std::make_unique<WindowOpener>();
        QCOMPARE(WindowOpener::current(), nested.get());
        nested->setOpenAction(WindowOpener::Window::help, [&inner] { ++inner; });
        HelpWindow::open(HelpTopic::connecting);
        QCOMPARE(inner, 1);
        // Destroying the nested opener takes its help action with it and makes m_opener current
        // again.
        nested.reset();
        QCOMPARE(WindowOpener::current(), m_opener.get());
        HelpWindow::open(HelpTopic::connecting);
        QCOMPARE(outer, 1);
        QCOMPARE(inner, 1);

        // With no opener left, current is null and WindowOpener::open returns false, so HelpWindow
        // falls back to the bare manual address.
        m_opener.reset();
        QVERIFY(!WindowOpener::current());
        QVERIFY(!WindowOpener::open(WindowOpener::Window::help));
        UrlCatcher browser;
        HelpWindow::open(HelpTopic::debugBridge);
        QCOMPARE(browser.opened, QList<QUrl>{HelpWindow::manualURL()});
        QCOMPARE(outer, 1);
        // The settings window needs the model the opener hands it: without one only the tab
        // is stored.
        SettingsWindow::open(SettingsTab::bars);
        QVERIFY(!SettingsWindow::instance());
        QCOMPARE(SettingsTabs::stored(), SettingsTab::bars);
    }

private:
    // Made in init and released in cleanup, so each slot starts with one empty opener.
    std::unique_ptr<WindowOpener> m_opener;
};

QUILLMOR_TEST(WindowOpenerTest)
#include "WindowOpenerTest.moc"
