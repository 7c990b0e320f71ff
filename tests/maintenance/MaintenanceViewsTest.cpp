// The maintenance pages offscreen: the device status line and section, the Overview, the
// sense cube's page and their refresh loops.
#include "maintenance/DoctorScene.h"

#include "foundation/Timing.h"
#include "maintenance/DeviceStatusText.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorReport.h"
#include "maintenance/MaintenanceArea.h"
#include "maintenance/SenseReader.h"
#include "maintenance/pages/OverviewView.h"
#include "maintenance/pages/RuvuzIvodView.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/MaintenancePages.h"
#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/DeviceStatusSection.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Facts = DeviceStatusText::Facts;
// Registered so Facts can be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(DeviceStatusText::Facts)

namespace {
// The shared timestamp; under the locale init() sets, it prints as "09:05" in every expected
// string below.
const QDateTime atNine = QDateTime(QDate(2026, 3, 14), QTime(9, 5));

// Always three items, in the states info, ok and ok. With problems, a fail item carrying a
// "Refresh" action and a warn item come first, making five, and only one of them has an action.
QList<DoctorItem> sampleItems(bool problems)
{
    using S = DoctorItem::State;
    QList<DoctorItem> items;
    if (problems) {
        items << DoctorItem::make("DiveVez", "Not reachable", S::fail, "No answer from 192.168.1.20. Is the bar on and on the same Wi-Fi?",
                                  DoctorAction{"Refresh", [] {}})
              << DoctorItem::make("DezeRude", "Screen", S::warn, "Could not read the screen state.");
    }
    items << DoctorItem::make("DezeRude", "Up for", S::info, "1 h 2 min")
          << DoctorItem::make("DiveVez", "Connected", S::ok, "Desk bar at 192.168.1.20 accepts this computer.")
          << DoctorItem::make("This computer", "Weather (Open-Meteo)", S::ok, "-3°C Partly cloudy in Amsterdam");
    return items;
}

// Collects the text of every push button below widget, nested ones included, so tests can count
// buttons by title.
QStringList buttonTitles(QWidget *widget)
{
    QStringList titles;
    for (QPushButton *button : widget->findChildren<QPushButton *>())
        titles << button->text();
    return titles;
}
} // namespace

// Each private slot is a test function; a slot named X_data supplies rows that QTest runs X with,
// one at a time.
class MaintenanceViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); } // short times as "09:05"
    // Resets the default locale so the UK setting does not leak past the test function.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void showing_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<bool>("cube");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("expected");
        // This Facts object is reused: the second row adds a page list and a time to the same
        // object, so the page id is then shown by its name.
        Facts pageSet;
        pageSet.currentPageId = QStringLiteral("vendor.7");
        QTest::newRow("bar: page id without a list") << pageSet << false << false << "The vendor.7 page";
        pageSet.pages = {{"vendor.7", "Clock"}};
        pageSet.lastPagePublishedAt = atNine;
        QTest::newRow("bar: page named, with time") << pageSet << false << true << "The Clock page · published 09:05";
        Facts published;
        published.pagePublished = true;
        published.lastPagePublishedAt = atNine;
        QTest::newRow("bar: published, not switched") << published << false << true
                                                      << "Unknown until Quillmor switches the page · published 09:05";
        QTest::newRow("bar: never published") << Facts() << false << false << "The Quillmor page is not published yet";
        Facts cube;
        // layerShowing 0 cannot be found in the list, so no card name is shown; at 2 with names A,
        // B, C the text reads "Card 2 of 3: B", the second name.
        cube.layerShowing = 0;
        cube.layerNames = {"A", "B", "C"};
        QTest::newRow("cube: card 0") << cube << true << false << "Card 0 · not in the last package";
        cube.layerShowing = 2;
        cube.lastCubeSentAt = atNine;
        // withTime false drops the time even though lastCubeSentAt is set.
        QTest::newRow("cube: card 2 of 3, no time in the section") << cube << true << false << "Card 2 of 3: B";
        QTest::newRow("cube: card 2 of 3, with time") << cube << true << true << "Card 2 of 3: B · sent 09:05";
        // With no names from the last package, the card number stands alone.
        cube.layerNames = {};
        QTest::newRow("cube: nothing sent") << cube << true << false << "Card 2 · nothing sent from this computer yet";
        QTest::newRow("cube: not read") << Facts() << true << true << "Not read yet";
        // A stale package is worded differently in the section (withTime false) and in the
        // Overview (withTime true).
        Facts stale;
        stale.cubePackageStale = true;
        stale.lastCubeSentAt = atNine;
        QTest::newRow("cube: off Wi-Fi, section") << stale << true << false
                                                 << "The previous cards: the cube is off Wi\u2011Fi · the last send was not delivered";
        QTest::newRow("cube: off Wi-Fi, overview") << stale << true << true
                                                  << "The previous cards: the cube is off Wi\u2011Fi · sent 09:05, not delivered";
    }
    void showing()
    {
        QFETCH(Facts, facts);
        QFETCH(bool, cube);
        QFETCH(bool, withTime);
        QFETCH(QString, expected);
        QCOMPARE(DeviceStatusText::showing(facts, cube, withTime), expected);
    }

    void wifiRow_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("help");
        // State 1 reads as connected and state 2 as not connected; any other number is spelled
        // out, as row three shows with 7.
        QTest::newRow("home, connected") << "HomeNet" << false << 1 << "HomeNet" << "The cube is connected and can receive cards.";
        // An AndroidAP_ SSID is named as the hotspot whatever its suffix follows.
        QTest::newRow("hotspot, any suffix") << "AndroidAP_x9" << true << 2 << "DiveVez hotspot" << "The cube is not connected.";
        QTest::newRow("state 7") << "HomeNet" << true << 7 << "HomeNet" << "The cube is unknown state 7.";
    }
    void wifiRow()
    {
        QFETCH(QString, ssid);
        QFETCH(bool, offline);
        QFETCH(int, state);
        QFETCH(QString, name);
        QFETCH(QString, help);
        const DeviceStatusSection::WiFi row = DeviceStatusSection::wifiRow(ssid, offline, state);
        QCOMPARE(row.name, name);
        QCOMPARE(row.help, help);
    }

    // Renders the bar and cube sections with a fault and a hotspot Wi‑Fi row, checks the rows, the
    // button and its signal, and saves a screenshot of each.
    void sectionRows()
    {
        // A gate that stays closed keeps the refresh loops from running during the test.
        PageLoop::GateOverride closed([] { return false; });
        for (const auto kind : {DeviceStatusSection::Kind::bar, DeviceStatusSection::Kind::cube}) {
            const bool cube = kind == DeviceStatusSection::Kind::cube;
            // The refresh task finishes at once; this test only presses the fault button.
            DeviceStatusSection section(kind, []() -> QCoro::Task<> { co_return; });
            section.resize(560, 200);
            DeviceStatusSection::State state;
            state.showing = cube ? QStringLiteral("Card 2 of 3: Weather") : QStringLiteral("The Quillmor page");
            state.wifi = DeviceStatusSection::wifiRow(QStringLiteral("AndroidAP_1234"), true, 2);
            state.fault = cube ? DeviceStatusSection::Fault{QStringLiteral("The cube's screen is off."), QStringLiteral("Turn on")}
                               : DeviceStatusSection::Fault{QStringLiteral("Not connected to the bar — its cards from this "
                                                                           "computer and the DaziRov volume won't update."),
                                                            QStringLiteral("Reconnect")};
            section.setState(state);
            section.show();
            // The height is fitted to the content only after setState and show, so the screenshot
            // has no blank space or clipping.
            section.resize(560, section.sizeHint().height());
            QCOMPARE(section.showingRow()->value(), state.showing);
            // The bar's section never shows a Wi‑Fi row.
            QCOMPARE(section.wifiRowView()->isVisible(), cube);
            QCOMPARE(section.wifiRowView()->title(), QStringLiteral("Wi\u2011Fi"));
            QCOMPARE(section.faultButton()->text(), state.fault->actionTitle);
            QSignalSpy pressed(&section, &DeviceStatusSection::faultActionPressed);
            section.faultButton()->click();
            QCOMPARE(pressed.size(), 1);
            const QString shot = Screenshot::save(&section, cube ? QStringLiteral("device-status-cube-fault")
                                                                 : QStringLiteral("device-status-bar-fault"));
            // An empty path means the screenshot was not written.
            QVERIFY(!shot.isEmpty());
        }
    }

    void overviewSections_data()
    {
        QTest::addColumn<QList<DoctorItem>>("items");
        QTest::addColumn<QStringList>("headers");
        using S = DoctorItem::State;
        // An empty item list expects a single empty header.
        QTest::newRow("before the first run") << QList<DoctorItem>() << QStringList{""};
        // Two ok items expect "Looks fine (2)".
        QTest::newRow("all fine") << QList<DoctorItem>{DoctorItem::make("A", "a", S::ok, "x"), DoctorItem::make("B", "b", S::ok, "y")}
                                  << QStringList{"Needs attention", "Looks fine (2)"};
        QTest::newRow("notes and fine") << sampleItems(false) << QStringList{"Needs attention", "Details", "Looks fine (2)"};
        QTest::newRow("problems") << sampleItems(true) << QStringList{"Needs attention", "Details", "Looks fine (2)"};
    }
    void overviewSections()
    {
        QFETCH(QList<DoctorItem>, items);
        QFETCH(QStringList, headers);
        // Built with empty arguments, since only setState drives what is checked here.
        OverviewView view({}, {});
        OverviewView::State state;
        state.items = items;
        view.setState(state);
        QCOMPARE(view.sectionHeaders(), headers);
        QCOMPARE(view.copyButton()->isEnabled(), !items.isEmpty());
        // The all-fine label is expected only when there are items and none of them counts as a
        // problem.
        const bool allProblemFree = OverviewView::problems(items).isEmpty() && !items.isEmpty();
        bool okLabel = false;
        for (StatusLabel *label : view.findChildren<StatusLabel *>())
            okLabel |= label->text() == u"Everything the hardware reports looks fine.";
        QCOMPARE(okLabel, allProblemFree);
        // Only lines with a repair have a button.
        QCOMPARE(buttonTitles(&view).count(QStringLiteral("Refresh")), items.isEmpty() ? 0 : int(std::count_if(items.begin(), items.end(), [](const DoctorItem &i) { return i.action.has_value(); })));
    }

    void overviewNowRowsAndToolbar()
    {
        // With no pairing, only the Connection row is expected.
        DoctorScene scene(DoctorScene::Pairing::none);
        PageLoop::GateOverride closed([] { return false; });
        // The page comes from the same factory the app uses, so the cast checks that the overview
        // really is an OverviewView.
        std::unique_ptr<PageView> page(MaintenancePages::overview({NavItem::overview, scene.model(), scene.settings(), std::nullopt}));
        auto *view = qobject_cast<OverviewView *>(page.get());
        QVERIFY(view);
        QCOMPARE(view->nowRows(), QStringList{"Connection"});
        QCOMPARE(view->subtitle(), QString());
        // The page's toolbar action is the refresh action itself.
        QCOMPARE(view->refreshAction(), view->refresh());
        QCOMPARE(view->refresh()->toolTip(), QStringLiteral("Ask the bar and its modules again (Ctrl+R). Also every 30 s while this page is open."));

        DoctorScene withBar;
        std::unique_ptr<PageView> second(MaintenancePages::overview({NavItem::overview, withBar.model(), withBar.settings(), std::nullopt}));
        auto *barView = qobject_cast<OverviewView *>(second.get());
        // A paired bar adds the DiveVez row; attaching a cube to the live model adds DezeRude to
        // the same view without building it again.
        QCOMPARE(barView->nowRows(), (QStringList{"Connection", "DiveVez"}));
        AppModelTestAccess::attachCube(withBar.model(), QStringLiteral("CUBE0001"));
        QCOMPARE(barView->nowRows(), (QStringList{"Connection", "DiveVez", "DezeRude"}));
        // The button stays disabled only while the doctor is running; the flag is cleared before
        // the subtitle check.
        DoctorTestAccess::setDoctorRunning(withBar.model().doctor(), true);
        QVERIFY(!barView->refresh()->isEnabled());
        DoctorTestAccess::setDoctorRunning(withBar.model().doctor(), false);
        // After a run time is set, the subtitle shows it as "Checked 09:05".
        withBar.model().doctor().setDoctorRanAt(atNine);
        QCOMPARE(barView->subtitle(), QStringLiteral("Checked 09:05"));
    }

    void copyReport()
    {
        // 2 s → 1 s: the second press comes half-way, so the two possible ends lie 500 ms
        // apart, more than a busy machine delays a timer.
        ScopedTimeScale scale(0.5);
        DoctorScene scene;
        PageLoop::GateOverride closed([] { return false; });
        scene.model().doctor().setDoctorItems(sampleItems(true));
        std::unique_ptr<PageView> page(MaintenancePages::overview({NavItem::overview, scene.model(), scene.settings(), std::nullopt}));
        auto *view = qobject_cast<OverviewView *>(page.get());
        // Started just before the first press, so elapsed() measures from that press.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        // The first press copies at once: the label turns to "Copied" and the clipboard holds the
        // full report text.
        view->copyButton()->click();
        QCOMPARE(view->copyButton()->text(), QStringLiteral("Copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), DoctorReport::text(scene.model().doctor(), scene.settings()));
        QTest::qWait(500); // a second press, 1 s later (scaled)
        view->copyButton()->click();
        // Waits with a wide bound; the elapsed check that follows tells which press the reset was
        // timed from.
        QTRY_VERIFY_WITH_TIMEOUT(!view->copied(), 5000);
        QCOMPARE(view->copyButton()->text(), QStringLiteral("Copy Report"));
        // Back 2 s after the first press (1 s here), not after the second (1.5 s).
        QVERIFY2(sinceFirst.elapsed() < 1400, qPrintable(QString::number(sinceFirst.elapsed())));
    }

    void overviewGate()
    {
        // Scales every timer, so one scaled minute passes in 600 ms of real time.
        ScopedTimeScale scale(0.01); // a minute in 600 ms, the 5 s look in 50 ms
        DoctorScene scene;
        scene.setPages(QList<std::pair<QString, QString>>{});
        bool open = false;
        PageLoop::GateOverride gate([&open] { return open; });
        AppModel &model = scene.model();
        // The bar's connection count before the page opens is the baseline.
        const int before = scene.bar.connectionCount();
        std::unique_ptr<PageView> page(MaintenancePages::overview({NavItem::overview, model, scene.settings(), std::nullopt}));
        page->show();
        // With the gate closed, a whole scaled minute passes with no connection and no diagnosis.
        QTest::qWait(600);
        QCOMPARE(scene.bar.connectionCount(), before);
        QVERIFY(model.doctor().doctorItems().isEmpty());
        // Opening the gate takes effect at the next look; the page is not rebuilt.
        open = true;
        // The next look finds the gate open and diagnoses (how soon depends on the machine:
        // the first diagnosis connects to the bar).
        QTRY_VERIFY(scene.bar.connectionCount() > before);
        page->hide();
        // A diagnosis already under way may still connect, so the hidden baseline is taken only
        // after it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!model.doctor().doctorRunning(), 20000);
        const int afterHide = scene.bar.connectionCount();
        QTest::qWait(600); // a minute, hidden
        QCOMPARE(scene.bar.connectionCount(), afterHide);
    }

    // The reader reads at once, again after each reading, stores what it read, and reads
    // nothing once stopped or while the gate is closed.
    void senseReaderLoop()
    {
        // 5 s in 500 ms; the bar's answer time-outs scale too, so not faster.
        ScopedTimeScale scale(0.1);
        DoctorScene scene;
        const QString serial = QString::fromLatin1(DoctorScene::senseSerial);
        // Only one value is set, so the reading has a temperature but no light value.
        scene.bar.setPropertyValue(serial, 11, 1, 215);
        bool open = true;
        PageLoop::GateOverride gate([&open] { return open; });
        SenseReader &reader = scene.model().maintenance().senseReader();
        reader.start(serial);
        // start() begins reading at once, before any interval has passed.
        QTRY_VERIFY_WITH_TIMEOUT(reader.busy(), 1000); // the first reading starts at once
        QTRY_VERIFY_WITH_TIMEOUT(reader.updated().has_value(), 10000);
        QCOMPARE(reader.reading()->temperatureC, std::optional<double>(21.5));
        QCOMPARE(reader.reading()->lux, std::optional<qint64>());
        // Counts the property reads the fake bar has received, across all readings.
        const auto reads = [&scene] { return scene.bar.received(Proto::actReadProp).size(); };
        QTRY_VERIFY_WITH_TIMEOUT(reads() >= 6, 10000); // a second reading of three values followed
        reader.stop();
        // A reading still under way may still send reads, so the baseline is taken only after it
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(!reader.busy(), 10000);
        const qsizetype stopped = reads();
        QTest::qWait(1000); // two intervals
        QCOMPARE(reads(), stopped);
        // Starting again with the gate closed leaves the reader running but reading nothing.
        open = false;
        reader.start(serial);
        QTest::qWait(1000);
        QCOMPARE(reads(), stopped);
        QVERIFY(reader.isRunning());
        reader.stop();
    }

    void senseTiles_data()
    {
        QTest::addColumn<std::optional<DiveVezSession::SenseReading>>("reading");
        QTest::addColumn<QStringList>("tiles");
        // The temperature keeps one decimal (21.46 becomes "21.5 °C"), the humidity is rounded to
        // a whole number (45.6 becomes "46 %"), and the light stays an integer.
        QTest::newRow("all three") << std::optional(DiveVezSession::SenseReading{21.46, 45.6, 312}) << QStringList{"21.5 °C", "46 %", "312 lux"};
        // A missing value shows as a dash, and so does every tile when there is no reading.
        QTest::newRow("light only") << std::optional(DiveVezSession::SenseReading{std::nullopt, std::nullopt, 312})
                                    << QStringList{"—", "—", "312 lux"};
        QTest::newRow("no reading") << std::optional<DiveVezSession::SenseReading>() << QStringList{"—", "—", "—"};
    }
    void senseTiles()
    {
        QFETCH(std::optional<DiveVezSession::SenseReading>, reading);
        QFETCH(QStringList, tiles);
        // Takes the current default, the UK locale set by init().
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the printf forms hold in any locale
        const RuvuzIvodView::Tiles t = RuvuzIvodView::tiles(reading);
        // Restored before QCOMPARE, which returns from the function on a mismatch.
        QLocale::setDefault(previous);
        QCOMPARE((QStringList{t.temperature, t.humidity, t.light}), tiles);
    }

    void senseAddAll_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("after");
        // Cards already there stay in their order, the duplicate included; only the missing sense
        // cards are added, at the end.
        QTest::newRow("three present, one twice") << QStringList{"SENSE_LUX", "TIME", "SENSE_TEMP", "SENSE_SOUND", "SENSE_LUX"}
                                                  << QStringList{"SENSE_LUX", "TIME", "SENSE_TEMP", "SENSE_SOUND", "SENSE_LUX", "SENSE_HUM", "SENSE_PRESENCE"};
        // When every card is present, the button is hidden and the list does not change.
        QTest::newRow("all present") << RuvuzIvodView::cardIDs() << RuvuzIvodView::cardIDs();
    }
    void senseAddAll()
    {
        QFETCH(QStringList, cards);
        QFETCH(QStringList, after);
        DoctorScene scene;
        PageLoop::GateOverride closed([] { return false; });
        scene.settings().setCoreCards(cards);
        std::unique_ptr<PageView> page(MaintenancePages::ruvuzIvod({NavItem::ruvuzIvod, scene.model(), scene.settings(), std::nullopt}));
        auto *view = qobject_cast<RuvuzIvodView *>(page.get());
        // The button is hidden exactly when there is nothing to add.
        QCOMPARE(view->addAllButton()->isHidden(), cards == after);
        if (!view->addAllButton()->isHidden())
            view->addAllButton()->click();
        QCOMPARE(scene.settings().coreCards(), after);
        // Saved: a fresh settings object over the same folder reads it back.
        AppSettings reread(SettingsSecrets::fromStore(*scene.fixture.store), scene.settingsFolder());
        QCOMPARE(reread.coreCards(), after);
        // After adding, the button hides itself.
        QVERIFY(view->addAllButton()->isHidden());
        // The row at index 1 then reports the card as on the page.
        QCOMPARE(view->cardRows().at(1)->value(), QStringLiteral("On the Quillmor page"));
    }

    void senseStatesAndScreenshots()
    {
        PageLoop::GateOverride closed([] { return false; });
        // The fields given to setState are: reading, read time, busy, and the core card list.
        RuvuzIvodView view({});
        view.resize(640, 560);
        // No reading and not busy shows the attention line that asks the user to wake the sensor.
        view.setState({std::nullopt, std::nullopt, false, {"TIME", "SENSE_TEMP"}});
        view.show();
        QCOMPARE(view.statusLine()->kind(), StatusKind::attention);
        QCOMPARE(view.statusLine()->text(), QStringLiteral("No reply yet. Tap the bar's screen to wake the sensor."));
        QVERIFY(!Screenshot::save(&view, QStringLiteral("sense-no-reading")).isEmpty());
        // While busy, refresh is disabled and the status line is hidden.
        view.setState({std::nullopt, std::nullopt, true, {}});
        QVERIFY(!view.refresh()->isEnabled());
        QVERIFY(view.statusLine()->isHidden());
        // A reading with a time shows the info line, with seconds in the time.
        view.setState({DiveVezSession::SenseReading{21.46, 45.6, 312}, atNine, false, RuvuzIvodView::cardIDs()});
        QVERIFY(view.refresh()->isEnabled());
        QCOMPARE(view.statusLine()->kind(), StatusKind::info);
        QCOMPARE(view.statusLine()->text(), QStringLiteral("Read at 09:05:00, every 5 s while this page is open."));
        QCoreApplication::processEvents(); // the rows' layout follows the hidden button
        QVERIFY(!Screenshot::save(&view, QStringLiteral("sense-reading")).isEmpty());
    }

    void overviewScreenshots()
    {
        PageLoop::GateOverride closed([] { return false; });
        // Saves one screenshot each for the empty, the problem and the all-fine Overview.
        for (const auto &[name, items] : {std::pair{QStringLiteral("overview-before-first-run"), QList<DoctorItem>()},
                                          std::pair{QStringLiteral("overview-problems"), sampleItems(true)},
                                          std::pair{QStringLiteral("overview-all-fine"), sampleItems(false).mid(1)}}) {
            OverviewView view({}, {});
            view.resize(720, 640);
            OverviewView::State state;
            state.connection = {ConnectionText::Link::connected, true};
            state.barShowing = QStringLiteral("The Quillmor page · published 09:05");
            state.cubeShowing = QStringLiteral("Card 2 of 3: Weather · sent 09:05");
            state.items = items;
            // Only the empty case is shown as running, as a page does before its first diagnosis
            // finishes.
            state.running = items.isEmpty();
            view.setState(state);
            view.show();
            QVERIFY(!Screenshot::save(&view, name).isEmpty());
        }
    }
};

QUILLMOR_TEST(MaintenanceViewsTest)
#include "MaintenanceViewsTest.moc"
