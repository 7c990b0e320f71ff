/*
 * Drives the Apps page as real widgets. AppsScene builds it through SoftwarePages::makeApps over
 * PagesFixture's model and settings, shows it and reads the library list back as text lines or
 * rows. Tests change the software area (catalogue, bar apps, busy packages, statuses, selection,
 * link state) and then call settle() so queued updates run before they check list lines, detail
 * kind, tags, buttons and settings writes. Other tests build settings panes through
 * AppsView::appSettings from a PaneContext and work their controls. AppsTasksFeed lets a test set
 * a feed's last error and announce it through changed().
 */
#include "feeds/PageCatalogue.h"
#include "feeds/PaneContext.h"
#include "feeds/news/NewsFeed.h"
#include "hub/BarPages.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "mainwindow/bindings/SoftwarePages.h"
#include "software/pages/PagesFixture.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/labels/Tag.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/FirmwareControls.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryErrorSection.h"
#include "views/library/LibraryList.h"
#include "views/library/LibraryListModel.h"
#include "views/library/UpdateAllButton.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/ValueRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// A tasks feed whose last failure the test sets.
class AppsTasksFeed : public Feed
{
public:
    // Named "tasks" so a pane treats it as that page's feed.
    AppsTasksFeed()
        : Feed(QStringLiteral("tasks"))
    {
    }
    // Stores the error before emitting changed(), so listeners that re-read lastError() see the
    // new value; nullopt clears it.
    void fail(const OptionalText &error)
    {
        m_error = error;
        Q_EMIT changed();
    }
    // Start, stop, refresh and snapshot do nothing; only lastError() carries state.
    void start() override {}
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override { return {}; }
    OptionalText lastError() const override { return m_error; }

private:
    OptionalText m_error;
};

// The page on a real model, shown.
struct AppsScene : PagesFixture {
    // makeApps returns a base pointer; the cast relies on the apps item producing an AppsView, and
    // the scene owns the result.
    AppsScene()
    {
        view.reset(static_cast<AppsView *>(
            SoftwarePages::makeApps(ModelBinding::PageSources{NavItem::apps, model(), *settings, std::nullopt})));
        // 900 by 700 leaves the detail column room; the scroll test shrinks it to force a scroll
        // bar.
        view->resize(900, 700);
    }
    void show()
    {
        view->show();
        // Waits until the window is exposed, then settles so the first-show work, such as the
        // default selection, has run.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    // One pass of the event loop runs posted work, such as the list rebuild that a burst of
    // changes queues.
    void settle() { QCoreApplication::processEvents(); }
    // The list's lines as text: "# header", "row", "- line".
    QStringList lines() const
    {
        QStringList out;
        // Headers become "# text", message lines "- text" and rows their title, in list order.
        for (const LibraryListItem &item : view->list()->items()) {
            switch (item.kind) {
            case LibraryListItem::Kind::header:
                out << QStringLiteral("# ") + item.text;
                break;
            case LibraryListItem::Kind::line:
                out << QStringLiteral("- ") + item.text;
                break;
            case LibraryListItem::Kind::row:
                out << item.row.title;
                break;
            }
        }
        return out;
    }
    // Returns nullptr when no row has the id, which tests use to check that a search or filter hid
    // it.
    const LibraryRow *row(const QString &id) const
    {
        for (const LibraryListItem &item : view->list()->items()) {
            if (item.kind == LibraryListItem::Kind::row && item.row.id == id)
                return &item.row;
        }
        return nullptr;
    }
    std::unique_ptr<AppsView> view;
};

// Collects the non-empty text of every QLabel below the widget, nested ones included.
QStringList labelTexts(QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

class AppsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Applies the shared test look once, before any test builds widgets.
    void initTestCase() { ViewTestLook::apply(); }

    // The first showing selects the monitor companion when nothing is selected; a choice made
    // before a later showing is kept.
    void firstShowingSelectsMonitorAndKeepsALaterChoice()
    {
        AppsScene scene;
        QVERIFY(!scene.software().selectedApp());
        scene.show();
        QCOMPARE(scene.software().selectedApp(), OptionalText(QStringLiteral("nl.tavelmoor.quillmor.monitor")));
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::companion);
        // The title is the first catalogue page's, so the monitor is expected to head the
        // catalogue.
        QCOMPARE(scene.view->detailTitle()->title(), PageCatalogue::all().first().title);
        QCOMPARE(scene.view->subtitle(), QStringLiteral("Run on the bar itself"));
        QCOMPARE(scene.view->primaryAction(), scene.view->updateAllButton());
        scene.software().setSelectedApp(QStringLiteral("nl.tavelmoor.quillmor.weather"));
        scene.view->hide();
        scene.show();
        QCOMPARE(scene.software().selectedApp(), OptionalText(QStringLiteral("nl.tavelmoor.quillmor.weather")));
    }

    // Walks the list's sections and the line each empty state shows, across link states, store
    // errors, filters and searches.
    void sectionsAndEmptyLines()
    {
        AppsScene scene;
        scene.show();
        // Stopped: the marketplace asks for a connection.
        QStringList lines = scene.lines();
        QCOMPARE(lines.first(), QStringLiteral("# Quillmor apps"));
        // One header, 30 companion rows, then the marketplace header and its line; mid(31) takes
        // those last two.
        QCOMPARE(lines.size(), 1 + 30 + 2);
        QCOMPARE(lines.mid(31), (QStringList{"# Marketplace", "- Connect to the bar to list them."}));
        scene.setLink(DiveVezLink::State::reconnecting(QStringLiteral("gone")));
        scene.settle();
        QCOMPARE(scene.lines().last(), QStringLiteral("- Connect to the bar to list them."));
        scene.connect();
        scene.settle();
        QCOMPARE(scene.lines().last(), QStringLiteral("- Press Refresh to load the catalogue."));
        // A refresh that failed does not invite another press: the list says why it is empty.
        SoftwareAreaTestAccess::setAppStoreError(scene.software(), QStringLiteral("No address is set for the vendor's catalogue."));
        scene.settle();
        QCOMPARE(scene.lines().last(), QStringLiteral("- Nothing to list: the catalogue did not load (why is said above)."));
        SoftwareAreaTestAccess::setAppStoreError(scene.software(), std::nullopt);
        scene.settle();
        // Filter onBar: no companion installed, no marketplace section at all.
        scene.view->setFilter(LibraryFilter::onBar);
        // With no companion installed the onBar filter leaves no section, only the single line.
        QCOMPARE(scene.lines(), QStringList{"- Nothing on the bar yet."});
        scene.view->setFilter(LibraryFilter::updates);
        QCOMPARE(scene.lines(), QStringList{"- Everything is up to date."});

        // A catalogue, an installed app and a turned-off firmware app.
        scene.software().setStoreApps({PagesFixture::storeApp("com.ex.clock", "Clock"), PagesFixture::storeApp("com.ex.note", "Notes")});
        scene.software().setBarApps({PagesFixture::barApp("com.ex.clock", "Clock", "1.0"),
                                     PagesFixture::barApp("com.ex.gallery", "Gallery", "5", true)});
        SoftwareAreaTestAccess::setTurnedOffApps(scene.software(), {QStringLiteral("com.ex.radio")});
        scene.settle();
        scene.view->setFilter(LibraryFilter::all);
        lines = scene.lines();
        // Gallery is a system app and com.ex.radio is turned off, so both go into the firmware
        // section; radio has no name and shows its package.
        QCOMPARE(lines.mid(31), (QStringList{"# Marketplace", "Clock", "Notes", "# Built into the firmware", "Gallery", "com.ex.radio"}));
        QCOMPARE(scene.row("com.ex.radio")->caption, OptionalText(QStringLiteral("Turned off")));
        QVERIFY(!scene.row("com.ex.radio")->installed);
        QCOMPARE(scene.row("com.ex.gallery")->caption, OptionalText(QStringLiteral("5")));
        QCOMPARE(scene.row("com.ex.clock")->caption, OptionalText(QStringLiteral("1.0")));
        // The caption is the installed version; a catalogue-only app has none, and a turned-off
        // one says so.
        QCOMPARE(scene.row("com.ex.note")->caption, std::nullopt);

        // A search that matches nothing: the catalogue line, then the no-match line as typed.
        scene.view->setSearch(QStringLiteral(" zzz"));
        // Sections with no match vanish, but the marketplace keeps its header and line; the
        // no-match line quotes the search as typed, leading space included.
        QCOMPARE(scene.lines(), (QStringList{"# Marketplace", "- Nothing in the catalogue.", "- No app matches “ zzz”."}));
        scene.view->setSearch(QStringLiteral("train"));
        QCOMPARE(scene.lines(), (QStringList{"# Quillmor apps", "Training", "# Marketplace", "- Nothing in the catalogue."}));
    }

    // Busy marks only the named rows; any busy row makes the list spin and disables Update All.
    void onlyTheBusyRowSpins()
    {
        AppsScene scene;
        scene.connect();
        scene.software().setStoreApps({PagesFixture::storeApp("com.ex.a", "A"), PagesFixture::storeApp("com.ex.b", "B")});
        SoftwareAreaTestAccess::setAppBusy(scene.software(), QStringLiteral("com.ex.b"));
        // The bar-app busy value is a page id; its row is found under the full package name.
        SoftwareAreaTestAccess::setBarAppBusy(scene.software(), QStringLiteral("tasks"));
        scene.show();
        QVERIFY(!scene.row("com.ex.a")->busy);
        QVERIFY(scene.row("com.ex.b")->busy);
        QVERIFY(scene.row("nl.tavelmoor.quillmor.tasks")->busy);
        QVERIFY(!scene.row("nl.tavelmoor.quillmor.news")->busy);
        QVERIFY(scene.view->list()->isSpinning());
        QVERIFY(!scene.view->updateAllButton()->isEnabled());
        SoftwareAreaTestAccess::setAppBusy(scene.software(), std::nullopt);
        SoftwareAreaTestAccess::setBarAppBusy(scene.software(), std::nullopt);
        scene.settle();
        QVERIFY(!scene.view->list()->isSpinning());
    }

    // The detail follows the selection, not whether its row is visible.
    void aHiddenSelectionKeepsItsDetail()
    {
        AppsScene scene;
        scene.connect();
        scene.software().setStoreApps({PagesFixture::storeApp("com.ex.clock", "Clock")});
        scene.show();
        // Choosing a row through the list writes the selection back to the software area.
        scene.view->list()->setCurrentIndex(scene.view->list()->listModel()->indexOf(QStringLiteral("com.ex.clock")));
        QCOMPARE(scene.software().selectedApp(), OptionalText(QStringLiteral("com.ex.clock")));
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::entry);
        // A search that leaves no app at all shows no app's details either.
        scene.view->setSearch(QStringLiteral("nothing like it"));
        scene.settle();
        QVERIFY(!scene.row("com.ex.clock"));
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::none);
        // One that hides the selection among other apps keeps its detail.
        scene.view->setSearch(QStringLiteral("train"));
        scene.settle();
        QVERIFY(!scene.row("com.ex.clock"));
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::entry);
        QCOMPARE(scene.view->detailTitle()->title(), QStringLiteral("Clock"));
        // A selection that names nothing shows the line, and stays.
        scene.software().setSelectedApp(QStringLiteral("com.ex.gone"));
        scene.settle();
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::none);
        QCOMPARE(scene.software().selectedApp(), OptionalText(QStringLiteral("com.ex.gone")));
    }

    // 400 statuses published one by one rebuild the list once.
    void aBurstRebuildsTheListOnce()
    {
        // setAppStatus only schedules a rebuild, so 400 calls make no reset until the event loop
        // runs, and then exactly one.
        AppsScene scene;
        scene.connect();
        QList<BarAppStore::StoreApp> store;
        QList<DiveVezSession::AppInfo> bar;
        for (int i = 0; i < 400; ++i) {
            const QString package = QStringLiteral("com.ex.app%1").arg(i);
            store << PagesFixture::storeApp(package, QStringLiteral("App %1").arg(i), 20);
            bar << PagesFixture::barApp(package, QStringLiteral("App %1").arg(i));
        }
        scene.software().setStoreApps(store);
        scene.software().setBarApps(bar);
        scene.show();
        scene.software().setSelectedApp(QStringLiteral("com.ex.app7"));
        scene.settle();
        QSignalSpy rebuilds(scene.view->list()->listModel(), &QAbstractItemModel::modelReset);
        SoftwareArea::AppStatusMap statuses;
        for (int i = 0; i < 400; ++i) {
            // With these statuses and the catalogue's 20 every row offers an update, so Update All
            // counts 400.
            statuses.insert(QStringLiteral("com.ex.app%1").arg(i), DiveVezSession::AppStatus{true, 10, QStringLiteral("1.0")});
            scene.software().setAppStatus(statuses);
        }
        QCOMPARE(rebuilds.size(), 0);
        scene.settle();
        QCOMPARE(rebuilds.size(), 1);
        QVERIFY(scene.row("com.ex.app399")->updateAvailable);
        // The rebuild keeps the current row on the selected app rather than resetting it.
        QCOMPARE(scene.view->list()->currentIndex().data(LibraryListModel::IdRole).toString(), QStringLiteral("com.ex.app7"));
        QCOMPARE(scene.view->updateAllButton()->text(), QStringLiteral("Update All (400)"));
    }

    // The page's own actions, recorded in order: the card leaves before the removal starts.
    void companionRemovalTakesTheCardOffFirst()
    {
        // Cards are keyed "APP:" plus the package.
        const QString card = QStringLiteral("APP:nl.tavelmoor.quillmor.monitor");
        QStringList cards{QStringLiteral("TIME"), card};
        QStringList calls;
        AppsView::Actions actions;
        // Records each action in call order; storing also updates the cards the source lambda
        // reads back.
        actions.storeCards = [&](const QStringList &stored) {
            cards = stored;
            calls << QStringLiteral("cards:") + stored.join(QLatin1Char(','));
        };
        actions.uninstallBarApp = [&](const QString &page) { calls << QStringLiteral("remove:") + page; };
        actions.installBarApp = [&](const QString &page) { calls << QStringLiteral("install:") + page; };
        AppsView view(actions);
        // The source rebuilds the state from the captured cards each time, so a stored card list
        // shows up on the next read.
        view.setSource([&cards] {
            AppsView::State state;
            state.selectedApp = QStringLiteral("nl.tavelmoor.quillmor.monitor");
            state.companions.insert(QStringLiteral("monitor"), AppsView::Companion{QStringLiteral("2.6"), false, {}, true, true});
            state.coreCards = cards;
            return state;
        });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        InstallControls *controls = view.installControls();
        QVERIFY(!controls->removeButton()->isHidden());
        controls->removeButton()->click();
        // Cancelling the confirmation makes no call at all.
        PagesFixture::press(controls->confirmation(), QStringLiteral("Cancel"));
        QVERIFY(calls.isEmpty());
        controls->removeButton()->click();
        QCOMPARE(controls->confirmation()->text(), QStringLiteral("Remove Monitor from the bar?"));
        PagesFixture::press(controls->confirmation(), QStringLiteral("Remove"));
        // The card is stored without the monitor before the uninstall is requested.
        QCOMPARE(calls, (QStringList{QStringLiteral("cards:TIME"), QStringLiteral("remove:monitor")}));
    }

    // Removing a card that is not there still stores (and so saves) the list; adding one
    // that is there stores nothing.
    void setCardWritesOnlyWhenItMust()
    {
        PagesFixture scene;
        int writes = 0;
        // Counts every coreCardsChanged emission from the settings.
        QObject::connect(scene.settings.get(), &AppSettings::coreCardsChanged, scene.settings.get(), [&writes] { ++writes; });
        std::unique_ptr<AppsView> view(static_cast<AppsView *>(
            SoftwarePages::makeApps(ModelBinding::PageSources{NavItem::apps, scene.model(), *scene.settings, std::nullopt})));
        scene.settings->setCoreCards({QStringLiteral("TIME")});
        QCoreApplication::processEvents();
        // Resets after the initial write so only setCard's writes are counted.
        writes = 0;
        view->setCard(QStringLiteral("TIME"), true);
        QCOMPARE(writes, 0);
        view->setCard(QStringLiteral("APP:none"), false);
        // Removing an absent card still writes once, with the list unchanged.
        QCOMPARE(writes, 1);
        QCOMPARE(scene.settings->coreCards(), QStringList{QStringLiteral("TIME")});
    }

    void firmwareTurnOffPassesFalseAfterTheCardGoes()
    {
        AppsScene scene;
        scene.connect();
        const QString package = QStringLiteral("com.ex.gallery");
        DiveVezSession::AppInfo gallery = PagesFixture::barApp(package, "Gallery", "5", true);
        gallery.allowProfile = true;
        scene.software().setBarApps({gallery});
        scene.settings->setCoreCards({QStringLiteral("APP:") + package});
        // Gives the maintenance area an ADB status, which the firmware controls read.
        scene.maintenance().setAdbStatus(AdbStatus{std::nullopt, true, std::nullopt, false, {}, QDateTime::currentDateTimeUtc(), std::nullopt});
        scene.software().setSelectedApp(package);
        scene.show();
        FirmwareControls *firmware = scene.view->firmwareControls();
        QVERIFY(!firmware->isHidden());
        QCOMPARE(firmware->values().isOn, true);
        // Whether the firmware may let it go decides; this package is not one the table allows.
        const bool allowed = SoftwareArea::canTurnOff(package);
        // The turn-off button and the note are decided by canTurnOff for this package: enabled
        // with no note, or disabled with a note.
        QCOMPARE(firmware->turnOffButton()->isEnabled(), allowed);
        QCOMPARE(firmware->values().note.has_value(), !allowed);
        firmware->askToTurnOff();
        PagesFixture::press(firmware->confirmation(), QStringLiteral("Cancel"));
        QCOMPARE(scene.settings->coreCards(), QStringList{QStringLiteral("APP:") + package});
        firmware->askToTurnOff();
        // Confirming takes the package's card out of the core cards.
        PagesFixture::press(firmware->confirmation(), QStringLiteral("Turn Off"));
        QVERIFY(scene.settings->coreCards().isEmpty());
    }

    // An installed catalogue app with an update: tag, update button, card checkbox, summary and
    // details rows.
    void entryDetailOffersAndCards()
    {
        AppsScene scene;
        scene.connect();
        BarAppStore::StoreApp clock = PagesFixture::storeApp("com.ex.clock", "Clock", 20, "2.0");
        clock.summary = QStringLiteral("<i>Tells</i> the time.");
        clock.changeLog = QStringLiteral("Faster.");
        scene.software().setStoreApps({clock});
        DiveVezSession::AppInfo installed = PagesFixture::barApp("com.ex.clock", "Clock", "1.0");
        installed.allowProfile = true;
        installed.port = 8080;
        installed.sessionToken = QStringLiteral("secret");
        scene.software().setBarApps({installed});
        // With this status the entry offers the catalogue's 2.0, as the tag and the button text
        // show.
        scene.software().setAppStatus({{"com.ex.clock", DiveVezSession::AppStatus{true, 10, QStringLiteral("1.0")}}});
        scene.software().setSelectedApp(QStringLiteral("com.ex.clock"));
        scene.show();
        QCOMPARE(scene.view->detailTitle()->tag()->text(), QStringLiteral("Update 2.0"));
        InstallControls *controls = scene.view->installControls();
        QVERIFY(!controls->updateButton()->isHidden());
        QCOMPARE(controls->updateButton()->text(), QStringLiteral("Update to 2.0"));
        QVERIFY(controls->updateButton()->isEnabled());
        QVERIFY(!controls->removeButton()->isHidden());
        auto *showCard = scene.view->cardSection()->findChild<QCheckBox *>(QStringLiteral("showCard"));
        QVERIFY(showCard && !showCard->isHidden() && !showCard->isChecked());
        // Ticking the checkbox appends the app's card to the stored list.
        showCard->click();
        QCOMPARE(scene.settings->coreCards().last(), QStringLiteral("APP:com.ex.clock"));
        scene.settle();
        auto *open = scene.view->cardSection()->findChild<QPushButton *>(QStringLiteral("openDiveVez"));
        QVERIFY(open && open->isVisibleTo(scene.view.get()));
        // The summary reaches a label as the exact string, markup included.
        QVERIFY(labelTexts(scene.view->detailWidget()).contains(QStringLiteral("<i>Tells</i> the time.")));
        // No paired bar: no host, so no web page row.
        QVERIFY(scene.view->detailsSection()->webRow()->isHidden());
        QVERIFY(scene.view->detailsSection()->marketplaceRow()->isHidden());

        // While another package installs, Install and Update wait; reconnecting does too.
        SoftwareAreaTestAccess::setAppBusy(scene.software(), QStringLiteral("com.ex.other"));
        scene.settle();
        // Another package being busy disables Update for this one.
        QVERIFY(!controls->updateButton()->isEnabled());
        SoftwareAreaTestAccess::setAppBusy(scene.software(), std::nullopt);
        scene.setLink(DiveVezLink::State::reconnecting(QStringLiteral("gone")));
        scene.settle();
        QVERIFY(!controls->updateButton()->isEnabled());
        // While reconnecting, Update waits but Remove stays enabled.
        QVERIFY(controls->removeButton()->isEnabled());
    }

    void companionDetailNotes()
    {
        AppsScene scene;
        scene.software().setSelectedApp(QStringLiteral("nl.tavelmoor.quillmor.weather"));
        scene.show();
        InstallControls *controls = scene.view->installControls();
        // No APK in a test build.
        QCOMPARE(scene.view->detailTitle()->tag()->text(), QStringLiteral("Not installed"));
        QVERIFY(!controls->installButton()->isEnabled());
        QCOMPARE(controls->values().note, OptionalText(QStringLiteral("This build has no copy of the app.")));
        QVERIFY(scene.view->cardSection()->isHidden());
        scene.software().setBarApps({PagesFixture::barApp("nl.tavelmoor.quillmor.weather", "Weather", "2.5")});
        scene.settle();
        // Once 2.5 is on the bar the companion offers 2.6, and the card section appears.
        QCOMPARE(scene.view->detailTitle()->tag()->text(), QStringLiteral("Update 2.6"));
        QCOMPARE(controls->updateButton()->text(), QStringLiteral("Update to 2.6"));
        QVERIFY(!scene.view->cardSection()->isHidden());
        // The one update needs the APK this build lacks: Update All could only fail.
        QCOMPARE(scene.view->updateAllButton()->text(), QStringLiteral("Update All (1)"));
        QVERIFY(!scene.view->updateAllButton()->isEnabled());
    }

    // A newly chosen entry opens at its top, not at the scroll position of the one before.
    void aNewEntryOpensAtItsTop()
    {
        AppsScene scene;
        scene.connect();
        scene.software().setStoreApps({PagesFixture::storeApp("com.ex.clock", "Clock")});
        scene.view->resize(900, 200);
        scene.show();
        scene.settle();
        // The detail's column sits in the scroll area's viewport.
        auto *scroll = qobject_cast<QScrollArea *>(scene.view->detailWidget()->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // The 200-pixel height makes the detail taller than the view, so there is room to scroll.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        scene.view->list()->setCurrentIndex(scene.view->list()->listModel()->indexOf(QStringLiteral("com.ex.clock")));
        QCOMPARE(scene.view->detailKind(), AppsView::DetailKind::entry);
        QCOMPARE(bar->value(), 0);
        // The same entry read again keeps where the user scrolled to.
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        // Adding Notes rebuilds the list while Clock stays selected, which counts as the same
        // entry read again.
        scene.software().setStoreApps({PagesFixture::storeApp("com.ex.clock", "Clock"), PagesFixture::storeApp("com.ex.note", "Notes")});
        scene.settle();
        // (The list's banner may change the room the detail has; it stays as far down as it can.)
        QVERIFY(bar->value() > 0);
        QCOMPARE(bar->value(), std::min(scrolled, bar->maximum()));
    }

    void companionSettings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("line"); // empty: a section of its own
        QTest::addColumn<QString>("section");
        // Pages without settings get a single explanatory line; the others get a section whose
        // object name the test checks.
        QTest::newRow("monitor") << "monitor" << "No settings: it shows this computer as it is." << "";
        // A differently cased id and an unknown id get the same line as monitor.
        QTest::newRow("another case") << "Monitor" << "No settings: it shows this computer as it is." << "";
        QTest::newRow("outside the table") << "nosuchpage" << "No settings: it shows this computer as it is." << "";
        QTest::newRow("verse") << "verse" << "No settings. One of 98 well-known passages, picked by the day of the year." << "";
        QTest::newRow("cask") << "cask" << "" << "caskSettings";
        QTest::newRow("flights") << "flights" << "" << "flightsSettings";
        QTest::newRow("news") << "news" << "" << "headlinesSettings";
        QTest::newRow("tasks") << "tasks" << "" << "tasksSettings";
        QTest::newRow("earth") << "earth" << "" << "earthSettings";
        QTest::newRow("sky") << "sky" << "" << "skySettings";
    }
    void companionSettings()
    {
        QFETCH(QString, page);
        QFETCH(QString, line);
        QFETCH(QString, section);
        PagesFixture scene;
        // appSettings returns a widget with no parent; the unique_ptr owns and deletes it.
        std::unique_ptr<QWidget> pane(AppsView::appSettings(ModelBinding::paneContext(scene.model(), *scene.settings, page)));
        QVERIFY(pane);
        if (!line.isEmpty())
            QCOMPARE(labelTexts(pane.get()), QStringList{line});
        else
            QCOMPARE(pane->objectName(), section);
    }

    // Every catalogue page has its pane now: a page whose pane is still to come says so.
    void unregisteredPane()
    {
        PageInfo page;
        page.id = QStringLiteral("lighthouse");
        page.title = QStringLiteral("Lighthouse");
        page.paneToCome = true;
        // Keeps the added page in the catalogue until the end of the test.
        const PageCatalogue::ScopedPage added(page);
        PagesFixture scene;
        std::unique_ptr<QWidget> pane(AppsView::appSettings(ModelBinding::paneContext(scene.model(), *scene.settings, page.id)));
        QVERIFY(pane);
        QCOMPARE(labelTexts(pane.get()), QStringList{QStringLiteral("These settings are not part of this version of Quillmor yet.")});
    }

    // A page added to the catalogue by itself gets its row on the Apps page, with its title,
    // description and symbol, and its pane in the settings once it is selected.
    void addedPageShowsItsRowAndPane()
    {
        PageInfo page;
        page.id = QStringLiteral("lighthouse");
        page.title = QStringLiteral("Lighthouse");
        page.apk = QStringLiteral("QuillmorLighthouse");
        page.description = QStringLiteral("Which lights turn where.");
        page.symbol = QStringLiteral("lightbulb");
        QStringList panesFor;
        // Records the page id of each pane built, so the test can check the factory ran exactly
        // once for this page.
        page.pane = [&panesFor](const PaneContext &context) {
            panesFor << context.pageId;
            auto *pane = new QWidget;
            pane->setObjectName(QStringLiteral("lighthousePane"));
            return pane;
        };
        const PageCatalogue::ScopedPage added(page);
        AppsScene scene;
        // The row's package is the companion prefix followed by the page id.
        const QString package = QStringLiteral("nl.tavelmoor.quillmor.lighthouse");
        scene.software().setSelectedApp(package);
        scene.show();
        const LibraryRow *row = scene.row(package);
        QVERIFY(row);
        QCOMPARE(row->title, page.title);
        auto *pane = scene.view->findChild<QWidget *>(QStringLiteral("lighthousePane"));
        QVERIFY(pane);
        QVERIFY(pane->isVisible());
        QCOMPARE(panesFor, QStringList{page.id});
        QVERIFY(labelTexts(scene.view.get()).contains(page.description));
    }

    // A card's companion page shows its own pane, the one the cube's card settings show for
    // the card kind of its name, where the "not yet" line stood.
    void cardPagesShowTheirCardSettings_data()
    {
        // Five companion pages whose panes are their card settings.
        QTest::addColumn<QString>("page");
        for (const char *page : {"weather", "crypto", "calendar", "claude", "music"})
            QTest::addRow("%s", page) << page;
    }
    void cardPagesShowTheirCardSettings()
    {
        QFETCH(QString, page);
        AppsScene scene;
        DetailRouter router;
        // Binds the pages to a router before showing, which this test needs for the card settings
        // pane to appear.
        ModelBinding::bindPages(router, scene.model(), *scene.settings);
        scene.software().setSelectedApp(QStringLiteral("nl.tavelmoor.quillmor.") + page);
        scene.show();
        // Exactly one pane named "<page>Settings" is expected, and the "not yet" text must be
        // gone.
        QList<FormSection *> panes = scene.view->findChildren<FormSection *>(page + QStringLiteral("Settings"));
        QCOMPARE(panes.size(), 1);
        QVERIFY(panes.first()->isVisible());
        QVERIFY(!labelTexts(scene.view.get()).contains(AppsView::notYetText()));
    }

    void flightsStepperAndHeadlinesPicker()
    {
        PagesFixture scene;
        std::unique_ptr<QWidget> flights(AppsView::appSettings(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("flights"))));
        auto *radius = flights->findChild<QSpinBox *>(QStringLiteral("flightsRadius"));
        QVERIFY(radius);
        radius->setValue(1);
        // Down from 1 stays at 1 and up from 25 stays at 25, so the spin box is bounded to 1 to 25
        // km and writes the settings on change.
        QTest::keyClick(radius, Qt::Key_Down);
        QCOMPARE(scene.settings->flightsRadiusKm(), 1);
        radius->setValue(25);
        QTest::keyClick(radius, Qt::Key_Up);
        QCOMPARE(scene.settings->flightsRadiusKm(), 25);
        QCOMPARE(radius->text(), QStringLiteral("25 km"));

        std::unique_ptr<QWidget> news(AppsView::appSettings(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("news"))));
        auto *source = news->findChild<QComboBox *>(QStringLiteral("newsSource"));
        QVERIFY(source);
        QCOMPARE(source->count(), NewsFeed::sources().size());
        const NewsFeed::Source last = NewsFeed::sources().last();
        // Emitting activated acts like a user choosing the last entry; the settings take its id
        // and the box shows its name.
        Q_EMIT source->activated(source->count() - 1);
        QCOMPARE(scene.settings->newsSource(), last.id);
        QCOMPARE(source->currentText(), last.name);
    }

    void tasksShowsTheLinearFailureOnlyWhileThereIsOne()
    {
        PagesFixture scene;
        AppsTasksFeed feed;
        PaneContext context = ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("tasks"));
        // Gives the pane this test's feed so fail() reaches the error label.
        context.feed = &feed;
        std::unique_ptr<QWidget> tasks(AppsView::appSettings(context));
        auto *error = tasks->findChild<StatusLabel *>(QStringLiteral("linearError"));
        auto *key = tasks->findChild<CredentialRow *>(QStringLiteral("linearKey"));
        QVERIFY(error && key);
        QVERIFY(error->isHidden());
        feed.fail(QStringLiteral("Linear refused the key."));
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("Linear refused the key."));
        feed.fail(std::nullopt);
        QVERIFY(error->isHidden());
        // The tasks pane is a FormSection, whose footer tells where the key comes from and where
        // it is kept.
        const QString footer = static_cast<FormSection *>(tasks.get())->footer()->text();
        QVERIFY(footer.startsWith(QStringLiteral("Linear → Settings → Security & access → Personal API keys. Kept in ")));
        QVERIFY(footer.contains(QStringLiteral("this computer")));
    }
};

QUILLMOR_TEST(AppsPageTest)
#include "AppsPageTest.moc"
