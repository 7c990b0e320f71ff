/*
 * Drives the main window over a real model and checks that its views follow that model. The router
 * picks the connect view, a page or a missing-module placeholder from the page asked for, the
 * paired bar and the attached modules. The sidebar, chooser and badge mirror the bars and the
 * link. Sheets open and close with the model's flags, and a page's subtitle, toolbar items and
 * refresh key last only while that page is shown. Each test builds its own WindowFixture and opens
 * the window through it. Flows that talk to a bar aim the fixture's app at a FakeBar or
 * FakeBarDiscovery port before the window opens, and they run their timed steps under
 * ScopedTimeScale so scans, probes and countdowns end within the test's waits.
 */
#include "core/AppSettings.h"
#include "cube/pages/DezeRudeView.h"
#include "foundation/WireLog.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/ModuleFixture.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/SheetPresenter.h"
#include "mainwindow/WindowFixture.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/MissingModule.h"
#include "mainwindow/bindings/PagePlaceholder.h"
#include "mainwindow/connect/BarChooser.h"
#include "mainwindow/connect/ConnectByAddressSheet.h"
#include "mainwindow/connect/ConnectSheet.h"
#include "mainwindow/connect/ConnectView.h"
#include "mainwindow/connect/ConnectionBadge.h"
#include "mainwindow/connect/CountdownRing.h"
#include "mainwindow/connect/PairingSheet.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/sidebar/ActivityList.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "support/AppModelFixture.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeBar.h"
#include "support/FakeBarDiscovery.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "support/WireLogCapture.h"
#include "views/PageView.h"
#include "views/labels/ElidedLabel.h"
#include "views/labels/Spinner.h"
#include "window/HelpWindow.h"
#include "window/WindowOpener.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>


namespace {

// A bar's discovery reply, with the loopback address so pairing reaches the fake bar.
QByteArray discoveryReply(const QString &serial, const QString &name)
{
    // The keys are serial, TCP port, name, address and version. The port 7431 and version "3.2"
    // match the DiveVez entries built directly in the tests below.
    const QJsonObject reply{{"serialNo", serial}, {"tcpPort", 7431}, {"name", name}, {"ip", "127.0.0.1"}, {"ver", "3.2"}};
    // Compact output has no indentation or line breaks.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Collects only the text of each log entry, in the model's order. A test can then ask whether a
// report was logged without matching the rest of the entry.
QStringList logTexts(const AppModel &model)
{
    QStringList texts;
    for (const AppModel::LogEntry &entry : model.log())
        texts << entry.text;
    return texts;
}

} // namespace

// The main window bound to a real model, with the fake bar and its discovery responder on
// loopback where a flow talks to a bar.
class ContentViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the whole class, before the first test function, so every window below is
    // built with the same test look.
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    // The connect view scans when it opens, and the model fixture lets a scan end before
    // it goes: its 8 s pass in 2 s.
    void init() { m_fast.emplace(0.25); }

    // Runs after each test. It ends the time scale from init, turns the wire log off so the next
    // test starts with it off, and deletes any Help window left open.
    void cleanup()
    {
        // Dropping the optional ends the 0.25 scale, so the next test's init sets a fresh one.
        m_fast.reset();
        WireLog::shared().setEnabled(false);
        // Help windows are top-level and outlive the fixture, so they are found by object name.
        // Deleting inside the loop works because topLevelWidgets returns its own list.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("help"))
                delete window;
        }
    }

    // Each row gives the page asked for, whether one bar is paired, the modules attached as
    // ModuleFixture specs, and what the router should show.
    void routerFollowsTheModel_data()
    {
        QTest::addColumn<NavItem>("nav");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QString>("shows"); // "connect", "page" or the placeholder's module name
        const QStringList none;
        // With no bar, Overview and Logs still show their own pages.
        QTest::newRow("overview, no bar") << NavItem::overview << false << none << "page";
        QTest::newRow("logs, no bar") << NavItem::logs << false << none << "page";
        // With no bar, every bar page falls back to the inline connect view, even when a cube is
        // listed.
        QTest::newRow("DiveVez page, no bar") << NavItem::diveVezPage << false << none << "connect";
        QTest::newRow("bar system, no bar") << NavItem::barSystem << false << none << "connect";
        QTest::newRow("cube page, no bar, cube listed") << NavItem::dezeRude << false << QStringList{"VIVO_CUBE:c"} << "connect";
        // A paired bar that is not linked still gets its DiveVez page.
        QTest::newRow("DiveVez page, bar not linked") << NavItem::diveVezPage << true << none << "page";
        // A module page with no matching module shows the placeholder named after that module.
        QTest::newRow("cube page, no modules") << NavItem::dezeRude << true << none << "DezeRude";
        // A sleeping key alone still shows the controls page rather than a placeholder.
        QTest::newRow("controls, only a sleeping key") << NavItem::controls << true << QStringList{"DOT_KEY:k-"} << "page";
        QTest::newRow("sense page, only a cube") << NavItem::ruvuzIvod << true << QStringList{"VIVO_CUBE:c"} << "RuvuzIvod";
    }

    // The bar is paired before open. The modules are set before the page, so the router decides
    // with both already in place.
    void routerFollowsTheModel()
    {
        QFETCH(NavItem, nav);
        QFETCH(bool, bar);
        QFETCH(QStringList, modules);
        QFETCH(QString, shows);
        WindowFixture f;
        if (bar)
            f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        // open(false) builds the window without showing it, and the router's choice does not wait
        // for it to appear.
        ContentView &window = f.open(false);
        AppModelTestAccess::setModules(f.model(), ModuleFixture::modules(modules));
        f.model().setNav(nav);

        // The expected column selects one of three checks: the connect view, a page, or otherwise
        // the module name the placeholder reports.
        QWidget *view = f.router()->currentView();
        if (shows == QLatin1String("connect")) {
            auto *connect = qobject_cast<ConnectView *>(view);
            QVERIFY(connect);
            // This is the inline form, not the sheet. The sheet's title reads "Add a DiveVez", as
            // the sheets test checks.
            QVERIFY(!connect->asSheet());
            QCOMPARE(connect->title()->text(), QStringLiteral("Connect Your DiveVez"));
        } else if (shows == QLatin1String("page")) {
            auto *page = qobject_cast<PageView *>(view); // the page's own view, or its placeholder
            QVERIFY(page);
            QCOMPARE(page->page(), nav);
        } else {
            auto *missing = qobject_cast<MissingModule *>(view);
            QVERIFY(missing);
            // For shows = "DezeRude" the placeholder's title reads "No DezeRude Found".
            QCOMPARE(missing->titleLabel()->text(), QStringLiteral("No ") + shows + QStringLiteral(" Found"));
        }
        // In every row the window title is the page's own title, even when the connect view or a
        // placeholder stands in for the page.
        QCOMPARE(window.windowTitle(), NavItems::title(nav));
    }

    // The detail pane, the sidebar and the title follow each change of the model as it comes.
    void viewsFollowModelChanges()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        ContentView &window = f.open();
        AppModel &model = f.model();
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        // The window never asks for less width than the layout's minimum.
        QVERIFY(window.minimumSizeHint().width() >= MainWindowLayout::kMinimumSize.width());
        // Right after opening, before any setNav, the title reads "DiveVez".
        QCOMPARE(window.windowTitle(), QStringLiteral("DiveVez"));

        // This is a cube page with no modules attached, so the router shows the placeholder with
        // its own Find Modules button.
        model.setNav(NavItem::dezeRude);
        auto *missing = qobject_cast<MissingModule *>(f.router()->currentView());
        QVERIFY(missing);
        QVERIFY(missing->findModulesButton()->isEnabled());
        // Holding work disables the placeholder's Find Modules button and relabels the sidebar's
        // until the hold is released.
        WorkHold working = model.holdWork();
        QVERIFY(!missing->findModulesButton()->isEnabled());
        QCOMPARE(f.sidebar()->findModulesButton()->text(), QStringLiteral("Looking for Modules…"));
        // The hold is released here so it does not outlast this check.
        working.release();

        // Once a cube is attached, the router swaps the placeholder for the cube's own view. QTRY
        // lets the swap land after queued events.
        AppModelTestAccess::setModules(model, ModuleFixture::modules({"VIVO_CUBE:cube-1-"}));
        QTRY_VERIFY(qobject_cast<DezeRudeView *>(f.router()->currentView()));
        // The sidebar now has a row for the cube page, selected to match the model.
        QVERIFY(f.sidebar()->rowOf(NavItem::dezeRude));
        QVERIFY(f.sidebar()->rowOf(NavItem::dezeRude)->isSelected());
        QCOMPARE(window.windowTitle(), QStringLiteral("DezeRude"));

        // Choosing a row in the sidebar sets the model's page.
        f.sidebar()->list()->setCurrentItem(f.sidebar()->rowOf(NavItem::logs));
        // Choosing the row reaches the model without a wait, so nav and title are checked straight
        // away.
        QCOMPARE(model.nav(), NavItem::logs);
        QCOMPARE(window.windowTitle(), QStringLiteral("Logs"));

        // The selection goes (the bar was removed elsewhere): the bar pages need a bar again.
        AppModelTestAccess::setSelectedSerial(model, std::nullopt);
        model.setNav(NavItem::barSystem);
        QTRY_VERIFY(f.inlineConnect());
        QVERIFY(!f.sidebar()->rowOf(NavItem::barSystem));
        // The chooser falls back to its no-bar label.
        QCOMPARE(f.sidebar()->chooser()->nameLabel()->text(), QStringLiteral("No DiveVez"));
    }

    // bars pairs 0, 1 or 2 bars. outline is the sidebar's sections as it reports them, where a
    // section with no title starts with ":" and a bracketed name is a button. menu is the
    // chooser's actions as read back below.
    void sidebarFollowsThePairedBars_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<QStringList>("outline");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QStringList>("menu");
        // The Library section is the same in every row.
        const QString library = QStringLiteral("Library: Apps, Cube Cards, Screensavers");
        QTest::newRow("no bar") << 0 << QStringList{": Overview", library, ": Logs"} << "No DiveVez" << "" << QStringList{};
        QTest::newRow("one bar") << 1
                                 << QStringList{": Overview", "Bar: DiveVez, Bar System, [Find Modules]", library, ": Logs"}
                                 << "Kitchen" << "SER0001 · 127.0.0.5" << QStringList{};
        // With two bars the menu lists both, checks the selected one, then shows a separator and
        // Bar Settings…. With one bar the menu stays empty.
        QTest::newRow("two bars") << 2
                                  << QStringList{": Overview", "Bar: DiveVez, Bar System, [Find Modules]", library, ": Logs"}
                                  << "Kitchen" << "SER0001 · 127.0.0.5"
                                  << QStringList{"Kitchen ✓", "Office", "—", "Bar Settings…"};
    }

    void sidebarFollowsThePairedBars()
    {
        QFETCH(int, bars);
        QFETCH(QStringList, outline);
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        QFETCH(QStringList, menu);
        WindowFixture f;
        // Kitchen is paired first and is the bar the chooser names in both bar rows.
        if (bars >= 1)
            f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        if (bars >= 2)
            f.app.addPairedBar(QStringLiteral("SER0002"), QStringLiteral("Office"), QStringLiteral("127.0.0.6"), std::nullopt, QString());
        f.open(false);
        SidebarView *sidebar = f.sidebar();
        BarChooser *chooser = sidebar->chooser();
        QCOMPARE(sidebar->outline(), outline);
        QCOMPARE(chooser->nameLabel()->text(), name);
        QCOMPARE(chooser->toolTip(), toolTip);
        // The header names no missing bar twice: the chooser says it, the badge speaks of the link.
        QCOMPARE(chooser->connectionText()->textLabel()->text(), QStringLiteral("Not connected"));
        QStringList items;
        // A separator becomes "—" and an action with an icon gets " ✓". The icon marks the
        // selected bar, as the next test shows.
        for (QAction *item : chooser->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("—") : item->text() + (item->icon().isNull() ? "" : " ✓"));
        QCOMPARE(items, menu);
        // The chooser is switchable exactly when its menu has items, which in these rows means two
        // bars.
        QCOMPARE(chooser->isSwitchable(), !menu.isEmpty());
    }

    // Another bar from the chooser: its DiveVez page and no modules of the old bar; the bar
    // that is selected already changes nothing.
    void choosingABarSwitchesPageAndModules()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        f.app.addPairedBar(QStringLiteral("SER0002"), QStringLiteral("Office"), QStringLiteral("127.0.0.6"), std::nullopt, QString());
        f.open(false);
        AppModel &model = f.model();
        // These are the first bar's modules, so the switch can be seen clearing them.
        const QList<AttachedModule> modules = ModuleFixture::modules({"VIVO_CUBE:cube-1", "KNOB_KEY:knob-1"});
        AppModelTestAccess::setModules(model, modules);
        model.setNav(NavItem::logs);
        // Looks the action up afresh at each call rather than keeping pointers from before a
        // switch.
        const auto item = [&](int row) { return f.sidebar()->chooser()->menu()->actions().at(row); };

        // Triggering the bar that is already selected keeps both the page and the modules as they
        // were.
        item(0)->trigger(); // Kitchen, selected already
        QCOMPARE(model.nav(), NavItem::logs);
        QCOMPARE(model.modules(), modules);

        // Triggering Office selects it, jumps to its DiveVez page, clears the old modules and
        // moves the check icon from Kitchen to Office.
        item(1)->trigger(); // Office
        QCOMPARE(model.selectedSerial(), std::optional<QString>(QStringLiteral("SER0002")));
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        QVERIFY(model.modules().isEmpty());
        QCOMPARE(f.sidebar()->chooser()->nameLabel()->text(), QStringLiteral("Office"));
        QCOMPARE(f.sidebar()->chooser()->toolTip(), QStringLiteral("SER0002 · 127.0.0.6"));
        QVERIFY(item(0)->icon().isNull());
        QVERIFY(!item(1)->icon().isNull());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("DiveVez"));
    }

    // Ctrl+Alt+I toggles the panel through the model, which stores the choice; a window over
    // a new model (the next launch) opens with the panel as it was left.
    void activityPanelIsRememberedAndShowsThreeShapes()
    {
        WindowFixture f;
        ContentView &window = f.open();
        AppModel &model = f.model();
        ActivityInspectorHost *host = window.content()->inspector();
        ActivityList *list = host->list();
        // The panel starts hidden, and the toggle's accessible name offers to show it.
        QVERIFY(!host->isPanelShown());
        QToolButton *toggle = qobject_cast<QToolButton *>(window.toolbar()->widgetForAction(host->toggleAction()));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show Activity"));

        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(model.showActivity());
        QVERIFY(host->isPanelShown());
        QCOMPARE(f.app.defaults->value(QStringLiteral("showActivity")).toBool(), true);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide Activity"));

        // Diagnostic log off: the latest message and the hint, however much was reported.
        model.say(QStringLiteral("first"));
        model.say(QStringLiteral("second"));
        // With the log off, the list keeps two sections and shows only the latest message, here
        // "second", with the hint below it.
        QCOMPARE(list->sectionTitles(), QStringList({"Latest", "Earlier"}));
        QCOMPARE(list->latest()->text(), QStringLiteral("second"));
        QVERIFY(list->loggingHint()->isVisibleTo(list));

        // On, nothing reported since.
        WireLogCapture capture;
        // Setting only the status line reports nothing new. The sections stay, and the nothing-yet
        // label replaces the hint.
        AppModelTestAccess::setStatusLine(model, QStringLiteral("third"));
        QCOMPARE(list->sectionTitles(), QStringList({"Latest", "Earlier"}));
        QVERIFY(list->nothingYet()->isVisibleTo(list));
        QVERIFY(!list->loggingHint()->isVisibleTo(list));

        // Entries, newest first.
        model.say(QStringLiteral("fourth"));
        model.say(QStringLiteral("fifth"));
        // Once entries arrive, the two sections give way to one list of them, with "fifth" at row
        // 0.
        QCOMPARE(list->sectionTitles(), QStringList({"Newest first"}));
        QCOMPARE(list->entries()->rowCount(), 2);
        QCOMPARE(list->entries()->index(0).data().toString(), QStringLiteral("fifth"));

        // Resetting the window and opening again stands in for the next launch; the panel state
        // comes back from defaults.
        f.window.reset();
        ContentView &again = f.open();
        QVERIFY(again.content()->inspector()->isPanelShown());
        QTRY_COMPARE(again.content()->inspector()->list()->width(), 260); // open from the start, at its ideal width
        // Toggling off stores false, so a later window would open with the panel hidden.
        QTest::keyClick(&again, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!f.model().showActivity());
        QVERIFY(!again.content()->inspector()->isPanelShown());
        QCOMPARE(f.app.defaults->value(QStringLiteral("showActivity")).toBool(), false);
    }

    void badgeFollowsTheLinkAndOpensOverview()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        ContentView &window = f.open();
        AppModel &model = f.model();
        // The badge sits in the toolbar and shows the same link word as the chooser.
        ConnectionBadge *badge = window.badge();
        QCOMPARE(badge->connectionText()->textLabel()->text(), QStringLiteral("Not connected"));
        QVERIFY(!badge->spinner()->isVisibleTo(badge));

        // A scan spins beside the word and leaves the word alone.
        AppModelTestAccess::setIsScanning(model, true);
        QVERIFY(badge->spinner()->isVisibleTo(badge));
        QCOMPARE(badge->connectionText()->textLabel()->text(), QStringLiteral("Not connected"));
        AppModelTestAccess::setIsScanning(model, false);

        // A click opens the popover. Its details show the selected bar's name and address, and a
        // Reconnect button while not connected.
        QTest::mouseClick(badge, Qt::LeftButton);
        QVERIFY(badge->isOpen());
        ConnectionDetails *details = badge->details();
        QCOMPARE(details->headline()->text(), QStringLiteral("Kitchen"));
        QCOMPARE(details->value(QStringLiteral("Address"))->text(), QStringLiteral("127.0.0.5"));
        QVERIFY(details->reconnectButton()->isVisible());
        // The details' status line follows model.say as it happens.
        model.say(QStringLiteral("Something happened."));
        QCOMPARE(details->statusLine()->text(), QStringLiteral("Something happened."));

        // Open Overview changes the model's page, so the title changes too.
        details->openOverviewButton()->click();
        QCOMPARE(model.nav(), NavItem::overview);
        QCOMPARE(window.windowTitle(), QStringLiteral("Overview"));
        QVERIFY(badge->isOpen()); // Open Overview leaves the popover open

        // A reconnecting link changes the word in both the badge and the chooser, and hides
        // Reconnect.
        AppModelTestAccess::setLink(model, DiveVezLink::State::reconnecting(QStringLiteral("retry in 4s")));
        QCOMPARE(badge->connectionText()->textLabel()->text(), QStringLiteral("Reconnecting…"));
        QCOMPARE(f.sidebar()->chooser()->connectionText()->textLabel()->text(), QStringLiteral("Reconnecting…"));
        QVERIFY(!details->reconnectButton()->isVisible());
        badge->setOpen(false);
    }

    // Each flag opens its sheet as a window-modal dialog; closing the sheet clears the flag,
    // clearing the flag closes the sheet.
    void sheetsFollowTheirFlagsBothWays()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        ContentView &window = f.open();
        AppModel &model = f.model();
        SheetPresenter *sheets = window.sheets();

        // Each sheet is held in a QPointer so the test can see it deleted, not only hidden, after
        // it closes.
        model.setShowingConnect(true);
        QPointer<ConnectSheet> connect = sheets->connectSheet();
        QVERIFY(connect && connect->isVisible());
        QCOMPARE(connect->windowModality(), Qt::WindowModal);
        QCOMPARE(connect->size(), ConnectSheet::kSize);
        QCOMPARE(connect->view()->title()->text(), QStringLiteral("Add a DiveVez"));
        // Done clears the flag at once. The sheet's deletion is polled with QTRY.
        connect->view()->doneButton()->click();
        QVERIFY(!model.showingConnect());
        QTRY_VERIFY(!connect);

        model.setShowingConnect(true);
        connect = sheets->connectSheet();
        // Esc closes the sheet the same way Done does.
        QTest::keyClick(connect, Qt::Key_Escape);
        QVERIFY(!model.showingConnect());
        QTRY_VERIFY(!connect);

        // From the connect sheet, the address sheet opens on top of it; each opening is empty.
        model.setShowingConnect(true);
        connect = sheets->connectSheet();
        // Connect by Address sets showingAddIP, and the address sheet opens parented to the
        // connect sheet.
        connect->view()->connectByAddressButton()->click();
        QVERIFY(model.showingAddIP());
        QPointer<ConnectByAddressSheet> address = sheets->addressSheet();
        QVERIFY(address && address->isVisible());
        QCOMPARE(address->parentWidget(), static_cast<QWidget *>(connect.data()));
        QCOMPARE(address->windowModality(), Qt::WindowModal);
        // The typed text is cancelled with the sheet. The next opening builds a new sheet, so its
        // field is empty.
        QTest::keyClicks(address->addressField(), QStringLiteral("127.0.0.7"));
        address->cancelButton()->click();
        QVERIFY(!model.showingAddIP());
        QTRY_VERIFY(!address);
        model.setShowingAddIP(true);
        QVERIFY(sheets->addressSheet()->addressField()->text().isEmpty());
        // Clearing the flags from the model closes the address sheet, and then the connect sheet.
        model.setShowingAddIP(false);
        QTRY_VERIFY(!sheets->addressSheet());
        model.setShowingConnect(false);
        QTRY_VERIFY(!connect);

        // The countdown shows while a prompt is set; Esc does not end it, only the model does.
        FakeClock clock;
        // The start time comes from a fake clock, so the ring reads the full 30 seconds when the
        // prompt is set.
        AppModelTestAccess::setPairingStartedAt(model, clock.now());
        model.setPairingPrompt(QStringLiteral("Tap Approve on “Kitchen” within 30 seconds…"));
        QPointer<PairingSheet> pairing = sheets->pairingSheet();
        QVERIFY(pairing && pairing->isVisible());
        QCOMPARE(pairing->windowModality(), Qt::WindowModal);
        QCOMPARE(pairing->prompt()->text(), QStringLiteral("Tap Approve on “Kitchen” within 30 seconds…"));
        QCOMPARE(pairing->ring()->remaining(), 30);
        // Neither Esc nor close() hides the pairing sheet. It stays until the model clears the
        // prompt.
        QTest::keyClick(pairing, Qt::Key_Escape);
        pairing->close();
        QVERIFY(pairing->isVisible());
        QVERIFY(model.pairingPrompt());
        model.setPairingPrompt(std::nullopt);
        QTRY_VERIFY(!pairing);
    }

    // The inline connect view scans once when it comes on screen; opening the sheet or
    // showing the page again during the scan or after it found bars starts no other.
    void connectViewScansOnceWhenItOpens()
    {
        ScopedTimeScale fast(0.05); // the 8 s scan takes 400 ms
        FakeBarDiscovery responder;
        // One reply, so a finished scan lists exactly one bar.
        responder.setReplies({discoveryReply(QStringLiteral("SER0001"), QStringLiteral("Kitchen"))});
        WindowFixture f;
        f.app.aimDiscoveryAt(responder.port());
        int scans = 0;
        ContentView &window = f.open(false);
        AppModel &model = f.model();
        // Counts each change of isScanning to true, so a second scan would raise the count to 2.
        QObject::connect(&model, &AppModel::isScanningChanged, &model, [&] { scans += model.isScanning() ? 1 : 0; });
        // The inline view exists before the window is shown, but the scan starts only once it is
        // on screen.
        QVERIFY(f.inlineConnect());
        window.show();
        QTRY_COMPARE(scans, 1);
        // While scanning, the progress bar stands where the scan button was.
        QVERIFY(f.inlineConnect()->scanProgressBar()->isVisible());
        QVERIFY(!f.inlineConnect()->scanButton()->isVisible());

        // Opening the sheet and re-showing the window during the scan starts no second one.
        model.setShowingConnect(true);
        window.hide();
        window.show();
        QCOMPARE(scans, 1);
        model.setShowingConnect(false);

        // After the scan the reply is listed and the button reads "Look Again".
        QTRY_VERIFY(!model.isScanning());
        QCOMPARE(model.statusLine(), QStringLiteral("Found 1 DiveVez."));
        ConnectView *view = f.inlineConnect();
        QCOMPARE(view->listedBars().size(), 1);
        QCOMPARE(view->scanButton()->text(), QStringLiteral("Look Again"));
        model.setShowingConnect(true);
        window.hide();
        window.show();
        // Showing again now should start nothing, so there is no event to wait for; a short fixed
        // wait gives a stray scan time to appear.
        QTest::qWait(50);
        QCOMPARE(scans, 1);
    }

    // Pair from the inline view: the countdown sheet opens over the window, Esc leaves it,
    // and the bar's approval pairs, selects the bar and closes the sheet.
    void pairingApproved()
    {
        FakeBar bar;
        FakeBarDiscovery responder;
        responder.setReplies({discoveryReply(QStringLiteral("SER0001"), QStringLiteral("Kitchen"))});
        WireLogCapture capture;
        WindowFixture f;
        f.app.aimDiscoveryAt(responder.port());
        f.app.setBarPorts(bar.port());
        {
            // This scale speeds up only the opening scan. When the block ends, the scale returns
            // to the 0.25 from init for the pairing itself.
            ScopedTimeScale fast(0.05);
            f.open();
            QTRY_COMPARE(f.model().discovered().size(), 1);
            QTRY_VERIFY(!f.model().isScanning());
        }
        AppModel &model = f.model();
        ConnectView *view = f.inlineConnect();
        QVERIFY(view);
        QCOMPARE(view->pairButtons().size(), 1);
        // Pair sets the prompt, which opens the countdown sheet, and the button stays disabled
        // while pairing runs.
        view->pairButtons().first()->click();

        QPointer<PairingSheet> sheet = f.window->sheets()->pairingSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->prompt()->text(), QStringLiteral("Tap Approve on “Kitchen” within 30 seconds…"));
        QVERIFY(!view->pairButtons().first()->isEnabled());
        // Waits until the fake bar has the pair request, then shows that Esc leaves the sheet up.
        QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());

        // Approving with the bar's own token completes the pairing. The sheet and prompt go, a log
        // line reports the pinned certificate, and the bar is paired, selected and shown on its
        // DiveVez page with Bar System in the sidebar.
        bar.approvePairing(bar.token());
        QTRY_VERIFY(!sheet);
        QVERIFY(!model.pairingPrompt());
        QVERIFY(logTexts(model).contains(QStringLiteral("Paired with Kitchen. Certificate pinned.")));
        QCOMPARE(model.paired().size(), 1);
        QCOMPARE(model.selectedSerial(), std::optional<QString>(QStringLiteral("SER0001")));
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        QTRY_VERIFY(qobject_cast<PageView *>(f.router()->currentView()));
        QCOMPARE(f.sidebar()->chooser()->nameLabel()->text(), QStringLiteral("Kitchen"));
        QVERIFY(f.sidebar()->rowOf(NavItem::barSystem));
    }

    // decline has the bar refuse with code 403. Otherwise nobody answers, and the 0.02 scale
    // shortens the wait for an answer. report is the exact log line expected.
    void pairingEndsWithoutABar_data()
    {
        QTest::addColumn<bool>("decline");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("report");
        QTest::newRow("declined on the bar")
            << true << 1.0 << "Pairing did not complete: The DiveVez refused the pairing (code 403: busy).";
        QTest::newRow("nobody approves in time")
            << false << 0.02 << "Pairing did not complete: The bar did not answer in time. Is it on the same Wi-Fi?";
    }

    void pairingEndsWithoutABar()
    {
        QFETCH(bool, decline);
        QFETCH(double, scale);
        QFETCH(QString, report);
        FakeBar bar;
        WireLogCapture capture;
        WindowFixture f;
        // Only the bar port is set and there is no discovery responder, so the bar comes from the
        // list set below.
        f.app.setBarPorts(bar.port());
        ContentView &window = f.open(false);
        AppModel &model = f.model();
        model.setNav(NavItem::overview);
        // A bar found earlier, paired from the sheet. Shown only then, so the view starts no
        // scan whose end would replace the list.
        AppModelTestAccess::setDiscovered(model, {DiveVez(QStringLiteral("SER0001"), QStringLiteral("3.2"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("Kitchen"), 7431)});
        window.show();
        model.setShowingConnect(true);
        ConnectSheet *connect = window.sheets()->connectSheet();
        QCOMPARE(connect->view()->pairButtons().size(), 1);

        // The scale is set just before Pair so the pairing wait runs at the row's speed.
        ScopedTimeScale fast(scale);
        connect->view()->pairButtons().first()->click();
        QPointer<PairingSheet> sheet = window.sheets()->pairingSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->parentWidget(), static_cast<QWidget *>(connect)); // over the sheet it was asked from
        if (decline) {
            // The refusal is sent only after the request has arrived, so it answers that request.
            QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
            bar.rejectPairing(403, QStringLiteral("busy"));
        }
        // Both rows get up to 10 s for the sheet to go.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 10000);
        QVERIFY(!model.pairingPrompt());
        QVERIFY(!model.isWorking());
        QVERIFY(logTexts(model).contains(report));
        QVERIFY(model.paired().isEmpty());
        QVERIFY(window.sheets()->connectSheet()); // the connect sheet stays for another try
        // The Pair button is enabled again for another try.
        QCOMPARE(connect->view()->pairButtons().size(), 1);
        QVERIFY(connect->view()->pairButtons().first()->isEnabled());
    }

    // typed is what the user enters; serial and name are what the model should list. An address
    // that answers lists the responder's bar. A host name is trimmed and, with no answer, listed
    // under the serial and name the row gives.
    void connectByAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("report");
        QTest::newRow("a bar answers") << "127.0.0.1" << "SER0003" << "Hall" << "Found Hall at 127.0.0.1. Press Pair.";
        QTest::newRow("a host name, trimmed") << "  bar.local  " << "manual-bar.local" << "bar.local"
                                              << "No answer from bar.local — added it anyway. Press Pair to try.";
    }

    // The address sheet hands the text to the model, which closes the sheet and lists the
    // bar that answered or a placeholder named after the address, each with its Pair button.
    void connectByAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(QString, report);
        ScopedTimeScale fast(0.1); // the 3 s probe takes 300 ms
        FakeBarDiscovery responder;
        responder.setReplies({discoveryReply(QStringLiteral("SER0003"), QStringLiteral("Hall"))});
        WindowFixture f;
        f.app.aimDiscoveryAt(responder.port());
        ContentView &window = f.open(false);
        AppModel &model = f.model();
        // Something found already, so the view starts no scan of its own.
        AppModelTestAccess::setDiscovered(model, {DiveVez(QStringLiteral("SER0009"), QString(), QStringLiteral("127.0.0.9"), QStringLiteral("Attic"), 7431)});
        window.show();

        f.inlineConnect()->connectByAddressButton()->click();
        QPointer<ConnectByAddressSheet> sheet = window.sheets()->addressSheet();
        QVERIFY(sheet && sheet->isVisible());
        // Connect stays disabled until something is typed.
        QVERIFY(!sheet->connectButton()->isEnabled());
        QTest::keyClicks(sheet->addressField(), typed);
        QVERIFY(sheet->connectButton()->isEnabled());
        // Return in the field submits the address as the button would.
        QTest::keyClick(sheet->addressField(), Qt::Key_Return);
        // Submitting clears the flag at once. The probe runs afterwards, and its result arrives
        // later.
        QVERIFY(!model.showingAddIP());
        QTRY_VERIFY(!sheet);

        // The new entry is appended after Attic, so it is last in both the model's list and the
        // view's list.
        QTRY_COMPARE(model.discovered().size(), 2);
        QCOMPARE(model.discovered().last().serialNo, serial);
        QCOMPARE(model.discovered().last().name, name);
        QCOMPARE(model.statusLine(), report);
        const QList<DiveVez> listed = f.inlineConnect()->listedBars();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.last().serialNo, serial);
        QCOMPARE(f.inlineConnect()->pairButtons().size(), 2);
    }

    // A page brings its subtitle and toolbar items into the window while it is shown, and
    // Ctrl+R runs its refresh only then; the next page's replace them.
    void pageItemsFollowThePage()
    {
        WindowFixture f;
        ContentView &window = f.open();
        // The window must be active so the Ctrl+R key clicks reach it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int refreshed = 0;
        QPointer<PageView> logs;
        QPointer<QAction> clear;
        // Builds bare pages and gives only Logs a subtitle, a Clear item and a Refresh action that
        // counts its triggers. The QPointers let the test see the page deleted.
        f.router()->setPageFactory([&](NavItem page, const std::optional<AttachedModule> &) -> PageView * {
            auto *view = new PageView(page);
            if (page == NavItem::logs) {
                logs = view;
                view->setSubtitle(QStringLiteral("Messages, newest first"));
                clear = new QAction(QStringLiteral("Clear"));
                view->addToolbarAction(clear);
                auto *refresh = new QAction(QStringLiteral("Refresh"));
                QObject::connect(refresh, &QAction::triggered, [&refreshed] { ++refreshed; });
                view->setRefreshAction(refresh);
            }
            return view;
        });
        const auto toolbarTexts = [&window] {
            QStringList texts;
            for (QAction *item : window.toolbar()->actions())
                texts << item->text();
            return texts;
        };
        // The toolbar with no page items, kept to compare against once a page goes.
        const QStringList bare = toolbarTexts();

        f.model().setNav(NavItem::logs);
        QVERIFY(logs);
        // The router's current page is the very view the factory built.
        QCOMPARE(f.router()->currentPage(), logs.data());
        QCOMPARE(window.subtitle()->text(), QStringLiteral("Messages, newest first"));
        QTRY_VERIFY(window.subtitle()->isVisible());
        // The subtitle follows the page's own name, which the sidebar shows too.
        QCOMPARE(window.pageTitle()->text(), NavItems::title(NavItem::logs));
        QVERIFY(window.pageTitle()->isVisible());
        QVERIFY(window.pageTitle()->x() < window.subtitle()->x());
        // The page's items stand before the badge.
        const QList<QAction *> items = window.toolbar()->actions();
        const qsizetype at = items.indexOf(clear.data());
        // The page's items come after at least one item of the window's own and right before the
        // badge's item.
        QVERIFY(at > 0);
        QCOMPARE(window.toolbar()->widgetForAction(items.value(at + 1)), static_cast<QWidget *>(window.badge()));
        // Ctrl+R triggers the page's refresh. While the action is disabled, the key does nothing.
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refreshed, 1);
        logs->refreshAction()->setEnabled(false);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refreshed, 1);
        logs->refreshAction()->setEnabled(true);

        // Changes made while the page is shown reach the window.
        logs->setSubtitle(QStringLiteral("Secrets removed"));
        QCOMPARE(window.subtitle()->text(), QStringLiteral("Secrets removed"));
        // A longer subtitle gets its whole width where the toolbar has room.
        QTRY_COMPARE(window.subtitle()->shownText(), QStringLiteral("Secrets removed"));
        // A longer subtitle is shown whole once the layout settles, which is why QTRY is used.
        logs->setSubtitle(QStringLiteral("Checked at a time long after the first subtitle"));
        QTRY_COMPARE(window.subtitle()->shownText(), QStringLiteral("Checked at a time long after the first subtitle"));
        // Items added while the page is shown also reach the toolbar.
        logs->addToolbarAction(new QAction(QStringLiteral("Copy")));
        QVERIFY(toolbarTexts().contains(QStringLiteral("Copy")));

        // Another page: its own (none), and the key no longer reaches the old one.
        f.model().setNav(NavItem::apps);
        QCOMPARE(window.pageTitle()->text(), NavItems::title(NavItem::apps));
        QCOMPARE(toolbarTexts(), bare);
        QTRY_VERIFY(!window.subtitle()->isVisible());
        // The old refresh no longer fires, and the old page is deleted once it is replaced.
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refreshed, 1);
        QTRY_VERIFY(!logs);

        // Back again: a new page with its items; the connect view has none.
        f.model().setNav(NavItem::logs);
        // The new Logs page's refresh adds to the same counter, so the total reaches 2.
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refreshed, 2);
        // The connect view is not a page, so the router has no current page and the toolbar is
        // bare.
        f.model().setNav(NavItem::barSystem);
        QVERIFY(f.inlineConnect());
        QVERIFY(!f.router()->currentPage());
        QCOMPARE(toolbarTexts(), bare);
    }

    // Each time a main window comes on screen it fills the hooks that open windows from
    // anywhere: a new main window over the same model, and the Help window.
    void windowHooksOpenWindows()
    {
        WindowFixture f;
        ContentView &window = f.open(false);
        // Before the window is shown, neither hook is filled.
        QVERIFY(!f.opener.hasOpenAction(WindowOpener::Window::main));
        QVERIFY(!f.opener.hasOpenAction(WindowOpener::Window::help));
        window.show();
        QVERIFY(f.opener.hasOpenAction(WindowOpener::Window::main));
        QVERIFY(f.opener.hasOpenAction(WindowOpener::Window::help));

        // The second window opens on the model's current page. It follows later changes along with
        // the first, since both sit over the same model.
        f.model().setNav(NavItem::logs);
        QVERIFY(WindowOpener::open(WindowOpener::Window::main));
        QList<ContentView *> windows;
        // The new window is the one ContentView among the top-level widgets that is not the first
        // window.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<ContentView *>(top); main && main != &window)
                windows << main;
        }
        QCOMPARE(windows.size(), 1);
        QPointer<ContentView> second = windows.first();
        QVERIFY(second->isVisible());
        QCOMPARE(second->windowTitle(), QStringLiteral("Logs"));
        f.model().setNav(NavItem::apps);
        QCOMPARE(second->windowTitle(), QStringLiteral("Apps"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Apps"));
        // Closing deletes the second window, as the QPointer shows.
        second->close();
        QTRY_VERIFY(!second);

        // The help hook opens the shared Help window, and cleanup deletes it.
        QVERIFY(WindowOpener::open(WindowOpener::Window::help));
        QVERIFY(HelpWindow::instance());
        QVERIFY(HelpWindow::instance()->isVisible());
    }

    // A picture of the main window linked to the fake bar, with modules and activity, for a
    // person to look at.
    void screenshotOfAConnectedWindow()
    {
        FakeBar bar;
        WireLogCapture capture;
        WindowFixture f;
        f.app.setBarPorts(bar.port());
        // Paired with the fake bar's host, certificate fingerprint and token, so the link can
        // reach connected without a pairing step.
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), FakeBar::host(), bar.identity().fingerprint,
                           bar.token());
        // Stored before open so the window starts with the activity panel shown.
        f.app.defaults->setValue(QStringLiteral("showActivity"), true);
        ContentView &window = f.open();
        AppModel &model = f.model();
        // Waits up to 10 s for the link to the fake bar.
        QTRY_COMPARE_WITH_TIMEOUT(model.link(), DiveVezLink::State::connected(), 10000);
        AppModelTestAccess::setModules(model, ModuleFixture::modules({"VIVO_CUBE:cube-1", "KNOB_KEY:knob-1-", "SENSE_CUBE:sense-1"}));
        model.say(QStringLiteral("Found 3 modules: cube-1, knob-1, sense-1."));
        // A fixed size, then a short wait so the layout settles before the picture.
        window.resize(1100, 680);
        QTest::qWait(50);
        QCOMPARE(window.badge()->connectionText()->textLabel()->text(), QStringLiteral("Connected"));
        const QString path = Screenshot::save(&window, QStringLiteral("main-window-connected"));
        // A non-empty path counts as saved, and it is printed for a person to open.
        QVERIFY(!path.isEmpty());
        qInfo("main window screenshot: %s", qPrintable(path));
    }

private:
    // The scale for each test, set in init and reset in cleanup. It is empty between tests.
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(ContentViewTest)
#include "ContentViewTest.moc"
