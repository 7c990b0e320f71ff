/*
 * Checks the navigation rules with no live bar: the fixed order, raw values, titles and symbols of
 * the pages, and how DetailRouter decides between the connect view, a missing-module notice and
 * the page itself from the page chosen, whether a bar is selected and the modules listed. Module
 * lists use ModuleFixture's short form, so "VIVO_CUBE:sleepy-" is a sleeping cube whose serial is
 * "sleepy". The router tests feed it a local state through setSource, change that state and call
 * refresh to make the router read it again, then watch which widget it shows and what its page
 * factory built.
 */
#include "core/NavItem.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "mainwindow/ModuleFixture.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/MissingModule.h"
#include "mainwindow/bindings/PagePlaceholder.h"
#include "mainwindow/connect/ConnectView.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/PageView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// QTest data columns need a registered metatype, so this lets Shows be added with addColumn and
// read back with QFETCH.
Q_DECLARE_METATYPE(DetailRouter::Shows)

// The page list and the detail router as pure rules: page × bar selected × modules.
class NavigationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void pagesKeepTheirOrderTitlesAndSymbols()
    {
        const QList<NavItem> all = NavItems::all();
        QStringList raw, titles;
        for (NavItem item : all) {
            raw << NavItems::rawValue(item);
            titles << NavItems::title(item);
            // Each raw value parses back to the same item, so a stored raw value restores the page
            // it came from.
            QCOMPARE(NavItems::fromRawValue(NavItems::rawValue(item)), item);
            // On failure the message names the symbol that SymbolIcons does not know.
            QVERIFY2(SymbolIcons::knows(NavItems::symbol(item)), qPrintable(NavItems::symbol(item)));
        }
        QCOMPARE(raw, QStringList({"overview", "diveVezPage", "dezeRude", "controls", "ruvuzIvod", "barSystem", "apps",
                                   "cubeCards", "screensavers", "logs"}));
        QCOMPARE(titles, QStringList({"Overview", "DiveVez", "DezeRude", "Controls", "RuvuzIvod", "Bar System", "Apps",
                                      "Cube Cards", "Screensavers", "Logs"}));
        // Unknown text, empty text and a title (here "Overview", which differs from its raw value
        // only in case) all fail to parse.
        QCOMPARE(NavItems::fromRawValue(QStringLiteral("settings")), std::nullopt);
        QCOMPARE(NavItems::fromRawValue(QString()), std::nullopt);
        QCOMPARE(NavItems::fromRawValue(QStringLiteral("Overview")), std::nullopt);

        QList<NavItem> needBar;
        for (NavItem item : all) {
            if (NavItems::needsBar(item))
                needBar << item;
        }
        // Exactly these five need a bar, listed in page order; Apps, Cube Cards, Screensavers,
        // Logs and Overview do not.
        QCOMPARE(needBar, QList<NavItem>({NavItem::diveVezPage, NavItem::dezeRude, NavItem::controls,
                                          NavItem::ruvuzIvod, NavItem::barSystem}));
    }

    void routes_data()
    {
        QTest::addColumn<NavItem>("nav");
        QTest::addColumn<bool>("barSelected");
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<DetailRouter::Shows>("shows");
        QTest::addColumn<QString>("detail"); // the module's serial, or the placeholder's name
        using S = DetailRouter::Shows;
        const QStringList none;
        // Without a bar every module is still listed, so those rows show that the missing bar
        // decides before any module does.
        const QStringList all{"VIVO_CUBE:cube", "KNOB_KEY:knob", "SENSE_CUBE:sense"};

        // Without a bar, the five pages that need one show the connect view; the rest show.
        for (NavItem item : NavItems::all()) {
            const QString name = NavItems::rawValue(item);
            // Row names look like "controls/no bar"; detail stays empty because neither a module
            // nor a placeholder name is expected.
            QTest::newRow(qPrintable(name + "/no bar")) << item << false << all
                                                        << (NavItems::needsBar(item) ? S::connect : S::page) << "";
        }
        // Bar System needs a bar but no module, so it shows its page even with no modules listed.
        QTest::newRow("bar system, linked or not") << NavItem::barSystem << true << none << S::page << "";
        QTest::newRow("logs with a bar") << NavItem::logs << true << all << S::page << "";
        QTest::newRow("cube missing") << NavItem::dezeRude << true << none << S::missingModule << "DezeRude";
        // A VIVO_CUBE alone does not serve Controls; the missing route names both module kinds
        // that would.
        QTest::newRow("controls missing") << NavItem::controls << true << QStringList{"VIVO_CUBE:c"} << S::missingModule
                                          << "DaziRov or RozEzu";
        QTest::newRow("sense missing") << NavItem::ruvuzIvod << true << none << S::missingModule << "RuvuzIvod";
        QTest::newRow("controls by knob") << NavItem::controls << true << QStringList{"KNOB_KEY:knob"} << S::page << "knob";
        QTest::newRow("controls by dot") << NavItem::controls << true << QStringList{"DOT_KEY:dot"} << S::page << "dot";
        // With both keys listed, the first in the list wins: "dot" comes before "knob", so "dot"
        // is chosen.
        QTest::newRow("controls: list order decides")
            << NavItem::controls << true << QStringList{"DOT_KEY:dot", "KNOB_KEY:knob"} << S::page << "dot";
        // The SENSE_CUBE is passed over and the first VIVO_CUBE wins, giving "first".
        QTest::newRow("two cubes: the first") << NavItem::dezeRude << true
                                              << QStringList{"SENSE_CUBE:s", "VIVO_CUBE:first", "VIVO_CUBE:second"}
                                              << S::page << "first";
        // The trailing "-" only marks the module asleep; it still routes to the page, with serial
        // "sleepy".
        QTest::newRow("sleeping cube still opens") << NavItem::dezeRude << true << QStringList{"VIVO_CUBE:sleepy-"}
                                                   << S::page << "sleepy";
        QTest::newRow("sense cube") << NavItem::ruvuzIvod << true << all << S::page << "sense";
    }

    void routes()
    {
        QFETCH(NavItem, nav);
        QFETCH(bool, barSelected);
        QFETCH(QStringList, modules);
        QFETCH(DetailRouter::Shows, shows);
        QFETCH(QString, detail);
        // route is a pure function of the three inputs, so it is checked first without building
        // any widget.
        const DetailRouter::Route route = DetailRouter::route(nav, barSelected, ModuleFixture::modules(modules));
        QCOMPARE(route.shows, shows);
        QCOMPARE(route.page, nav);
        // A missing route carries the placeholder's name; any other route carries the module's
        // serial, or an empty string when no module is attached.
        if (shows == DetailRouter::Shows::missingModule)
            QCOMPARE(route.missingName, detail);
        else
            QCOMPARE(route.module ? route.module->serial : QString(), detail);

        // The widget the detail pane shows for it.
        DetailRouter router;
        // The lambda reads the fetched values by reference each time the router asks it.
        router.setSource([&] {
            return DetailRouter::State{nav, barSelected, ModuleFixture::modules(modules), false};
        });
        QWidget *view = router.currentView();
        switch (shows) {
        case DetailRouter::Shows::connect: {
            auto *connect = qobject_cast<ConnectView *>(view);
            QVERIFY(connect);
            QVERIFY(!connect->asSheet());
            QCOMPARE(connect->title()->text(), QStringLiteral("Connect Your DiveVez"));
            break;
        }
        case DetailRouter::Shows::missingModule: {
            auto *missing = qobject_cast<MissingModule *>(view);
            QVERIFY(missing);
            // The title is built around the name, for example "No DezeRude Found".
            QCOMPARE(missing->titleLabel()->text(), "No " + detail + " Found");
            QCOMPARE(missing->textLabel()->text(),
                     QStringLiteral("Tap the bar's screen so the modules are awake, then look again."));
            QCOMPARE(missing->symbolView()->symbol(), QStringLiteral("cube"));
            QCOMPARE(missing->findModulesButton()->text(), QStringLiteral("Find Modules"));
            break;
        }
        case DetailRouter::Shows::page: {
            auto *page = qobject_cast<PageView *>(view); // the page's own view, or its placeholder
            QVERIFY(page);
            QCOMPARE(page->page(), nav);
            break;
        }
        }
    }

    // The page factory gets the module found; the same page keeps its view while its module
    // only falls asleep, and gets a new one when the page or the module changes.
    void routerKeepsAPageWhileItsModuleSleeps()
    {
        DetailRouter::State state{NavItem::dezeRude, true, ModuleFixture::modules({"VIVO_CUBE:cube"}), false};
        QList<QString> built;
        DetailRouter router;
        // Each call appends "page/serial" to built, so built counts every view the router creates.
        router.setPageFactory([&](NavItem page, const std::optional<AttachedModule> &module) -> PageView * {
            built << NavItems::rawValue(page) + "/" + (module ? module->serial : QString());
            return new PageView(page);
        });
        router.setSource([&] { return state; });
        // Setting the source routes at once and builds exactly one view.
        QCOMPARE(built, QList<QString>({"dezeRude/cube"}));
        QWidget *first = router.currentView();

        // Same serial, now asleep: refresh keeps the view, builds nothing new, and the route
        // reports the module offline.
        state.modules = ModuleFixture::modules({"VIVO_CUBE:cube-"});
        router.refresh();
        QCOMPARE(router.currentView(), first);
        QCOMPARE(router.currentRoute().module->online, false);

        // A different serial counts as a new module, so a new view "dezeRude/other" is built.
        state.modules = ModuleFixture::modules({"VIVO_CUBE:other"});
        router.refresh();
        QVERIFY(router.currentView() != first);
        // Logs takes no module, so its entry ends with an empty serial: "logs/".
        state.nav = NavItem::logs;
        router.refresh();
        QCOMPARE(built, QList<QString>({"dezeRude/cube", "dezeRude/other", "logs/"}));
    }

    void findModulesIsGreyedWhileWorking()
    {
        // Bar selected but no modules, so RuvuzIvod routes to the missing-module notice.
        DetailRouter::State state{NavItem::ruvuzIvod, true, {}, false};
        DetailRouter router;
        router.setSource([&] { return state; });
        QSignalSpy asked(&router, &DetailRouter::findModulesRequested);
        auto *missing = qobject_cast<MissingModule *>(router.currentView());
        QVERIFY(missing);
        QVERIFY(missing->findModulesButton()->isEnabled());
        missing->findModulesButton()->click();
        QCOMPARE(asked.size(), 1);

        // While work is under way the same MissingModule widget is kept and only its button is
        // greyed.
        state.isWorking = true;
        router.refresh();
        QCOMPARE(router.currentView(), missing);
        QVERIFY(!missing->findModulesButton()->isEnabled());
    }
};

QUILLMOR_TEST(NavigationTest)
#include "NavigationTest.moc"
