#include "design/SymbolView.h"
#include "mainwindow/ModuleFixture.h"
#include "mainwindow/SettingsRow.h"
#include "mainwindow/connect/BarChooser.h"
#include "mainwindow/sidebar/SidebarRowDelegate.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "window/SettingsWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>


namespace {
Store::PairedDiveVez bar(const QString &serial, const QString &name)
{
    Store::PairedDiveVez b;
    b.serialNo = serial;
    b.name = name;
    b.lastIp = QStringLiteral("127.0.0.1");
    return b;
}
} // namespace

// The sidebar as a view of plain state: sections, module rows, the chooser, selection.
class SidebarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void sections_data()
    {
        QTest::addColumn<bool>("barSelected");
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QStringList>("outline");
        QTest::newRow("no bar") << false << QStringList{"VIVO_CUBE:c"}
                                << QStringList{": Overview", "Library: Apps, Cube Cards, Screensavers", ": Logs"};
        QTest::newRow("bar, no modules")
            << true << QStringList{}
            << QStringList{": Overview", "Bar: DiveVez, Bar System, [Find Modules]",
                           "Library: Apps, Cube Cards, Screensavers", ": Logs"};
        QTest::newRow("bar, all modules")
            << true << QStringList{"SENSE_CUBE:s", "DOT_KEY:d", "VIVO_CUBE:c"}
            << QStringList{": Overview", "Bar: DiveVez, DezeRude, Controls, RuvuzIvod, Bar System",
                           "Library: Apps, Cube Cards, Screensavers", ": Logs"};
        QTest::newRow("bar, one unknown module")
            << true << QStringList{"LAMP:l"}
            << QStringList{": Overview", "Bar: DiveVez, Bar System", "Library: Apps, Cube Cards, Screensavers", ": Logs"};
    }

    void sections()
    {
        QFETCH(bool, barSelected);
        QFETCH(QStringList, modules);
        QFETCH(QStringList, outline);
        SidebarView::State state;
        state.modules = ModuleFixture::modules(modules);
        if (barSelected)
            state.chooser.selected = bar(QStringLiteral("S1"), QStringLiteral("Bar"));
        SidebarView sidebar;
        sidebar.setSource([&] { return state; });
        QCOMPARE(sidebar.outline(), outline);
        QCOMPARE(sidebar.findModulesButton() != nullptr, outline.join(",").contains("[Find Modules]"));
    }

    // One Controls row, tied to the knob module when both kinds are listed; a sleeping
    // module's row says so and still names its serial.
    void moduleRowsShowSleepAndSerial()
    {
        SidebarView::State state;
        state.chooser.selected = bar(QStringLiteral("S1"), QStringLiteral("Bar"));
        state.modules = ModuleFixture::modules({"DOT_KEY:dot", "KNOB_KEY:knob-", "VIVO_CUBE:cube"});
        SidebarView sidebar;
        sidebar.setSource([&] { return state; });
        QListWidgetItem *controls = sidebar.rowOf(NavItem::controls);
        QVERIFY(controls);
        QCOMPARE(controls->toolTip(), QStringLiteral("Serial knob"));
        QCOMPARE(controls->data(SidebarRowDelegate::AsleepRole).toBool(), true);
        QCOMPARE(controls->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Controls, asleep"));
        QListWidgetItem *cube = sidebar.rowOf(NavItem::dezeRude);
        QCOMPARE(cube->toolTip(), QStringLiteral("Serial cube"));
        QCOMPARE(cube->data(SidebarRowDelegate::AsleepRole).toBool(), false);
        QCOMPARE(cube->data(Qt::AccessibleTextRole).toString(), QStringLiteral("DezeRude"));
        QVERIFY(sidebar.rowOf(NavItem::barSystem)->toolTip().isEmpty());
        QCOMPARE(sidebar.rowOf(NavItem::ruvuzIvod), nullptr);
    }

    void findModulesFollowsTheSearch()
    {
        SidebarView::State state;
        state.chooser.selected = bar(QStringLiteral("S1"), QStringLiteral("Bar"));
        SidebarView sidebar;
        sidebar.setSource([&] { return state; });
        QToolButton *find = sidebar.findModulesButton();
        QCOMPARE(find->text(), QStringLiteral("Find Modules"));
        QCOMPARE(find->toolTip(), QStringLiteral("Tap the bar's screen first so the modules are awake."));
        QSignalSpy asked(&sidebar, &SidebarView::findModulesRequested);
        find->click();
        QCOMPARE(asked.size(), 1);

        state.isWorking = true;
        sidebar.refresh();
        QCOMPARE(find->text(), QStringLiteral("Looking for Modules…"));
        QVERIFY(!find->isEnabled());

        // Found modules take the button's place.
        state.isWorking = false;
        state.modules = ModuleFixture::modules({"VIVO_CUBE:c"});
        sidebar.refresh();
        QCOMPARE(sidebar.findModulesButton(), nullptr);
        QVERIFY(sidebar.rowOf(NavItem::dezeRude));
    }

    void selectionFollowsThePage()
    {
        SidebarView::State state;
        state.nav = NavItem::logs;
        SidebarView sidebar;
        sidebar.setSource([&] { return state; });
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QCOMPARE(sidebar.list()->selectedItems(), QList<QListWidgetItem *>{sidebar.rowOf(NavItem::logs)});

        QSignalSpy chosen(&sidebar, &SidebarView::navChosen);
        QListWidgetItem *apps = sidebar.rowOf(NavItem::apps);
        QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {},
                          sidebar.list()->visualItemRect(apps).center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<NavItem>(), NavItem::apps);
        state.nav = NavItem::apps;
        sidebar.refresh();

        // Clearing the selection leaves the current page selected.
        sidebar.list()->clearSelection();
        QCOMPARE(sidebar.list()->selectedItems(), QList<QListWidgetItem *>{apps});
        // A click on a section header is no choice either.
        QListWidgetItem *header = sidebar.list()->item(sidebar.list()->row(apps) - 1);
        QCOMPARE(header->text(), QStringLiteral("Library"));
        QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {},
                          sidebar.list()->visualItemRect(header).center());
        QCOMPARE(sidebar.list()->selectedItems(), QList<QListWidgetItem *>{apps});
        QCOMPARE(chosen.size(), 1);

        // A page without a row highlights nothing.
        state.nav = NavItem::dezeRude;
        sidebar.refresh();
        QVERIFY(sidebar.list()->selectedItems().isEmpty());
    }

    void chooser_data()
    {
        QTest::addColumn<int>("pairedCount");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("switchable");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("none") << 0 << false << "No DiveVez" << false << "";
        QTest::newRow("one") << 1 << true << "Kitchen" << false << "S1 · 127.0.0.9";
        // The one paired bar is chosen again in the Bars settings, not here.
        QTest::newRow("one, not selected") << 1 << false << "No DiveVez" << false << "";
        QTest::newRow("two") << 2 << true << "Kitchen" << true << "S1 · 127.0.0.9";
        QTest::newRow("two, none selected") << 2 << false << "No DiveVez" << true << "";
    }

    void chooser()
    {
        QFETCH(int, pairedCount);
        QFETCH(bool, selected);
        QFETCH(QString, name);
        QFETCH(bool, switchable);
        QFETCH(QString, toolTip);
        BarChooser::State state;
        const QList<Store::PairedDiveVez> bars{bar("S1", "Kitchen"), bar("S2", "Hall & Stairs")};
        state.paired = bars.mid(0, pairedCount);
        if (selected) {
            state.selectedSerial = QStringLiteral("S1");
            state.selected = bars.first();
            state.address = QStringLiteral("127.0.0.9");
        }
        state.connection = {ConnectionText::Link::connected, selected};
        BarChooser chooser;
        chooser.setState(state);
        QCOMPARE(chooser.nameLabel()->text(), name);
        QCOMPARE(chooser.isSwitchable(), switchable);
        QCOMPARE(chooser.chevron()->isVisibleTo(&chooser), switchable);
        QCOMPARE(chooser.isInteractive(), switchable);
        QCOMPARE(chooser.toolTip(), toolTip);
        QCOMPARE(chooser.accessibleName(), name + ", Connected");
        const QList<QAction *> items = chooser.menu()->actions();
        if (!switchable) {
            QVERIFY(items.isEmpty());
            // Without a menu the face only shows: a click does nothing.
            QSignalSpy clicked(&chooser, &QAbstractButton::clicked);
            QTest::mouseClick(&chooser, Qt::LeftButton);
            QCOMPARE(clicked.size(), 0);
            return;
        }
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0]->text(), QStringLiteral("Kitchen"));
        QCOMPARE(!items[0]->icon().isNull(), selected); // the check mark
        QCOMPARE(items[1]->text(), QStringLiteral("Hall && Stairs"));
        QVERIFY(items[1]->icon().isNull());
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3]->text(), QStringLiteral("Bar Settings…"));

        QSignalSpy chosen(&chooser, &BarChooser::barChosen);
        items[1]->trigger();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("S2"));
    }

    void barSettingsOpensTheBarsTab()
    {
        SettingsWindowFixture sources;
        BarChooser::State state;
        state.paired = {bar("S1", "One"), bar("S2", "Two")};
        BarChooser chooser;
        chooser.setState(state);
        chooser.menu()->actions().last()->trigger();
        QVERIFY(SettingsWindow::instance());
        QCOMPARE(SettingsWindow::instance()->currentTab(), SettingsTab::bars);
        SettingsWindow::instance()->showTab(SettingsTab::general);

        SettingsRow row;
        QCOMPARE(row.toolTip(), QStringLiteral("Open Quillmor's Settings (Ctrl+,)"));
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Opens the Settings window"));
        row.click();
        // Without a tab it opens at the tab shown last.
        QCOMPARE(SettingsWindow::instance()->currentTab(), SettingsTab::general);
        delete SettingsWindow::instance();
    }
};

QUILLMOR_TEST(SidebarTest)
#include "SidebarTest.moc"
