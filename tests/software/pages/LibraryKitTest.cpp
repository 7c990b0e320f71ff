/*
 * Unit-tests the library page's parts one at a time, with no bar connected. It covers filter raw
 * values and titles, how a row's flags pick its mark and accessible label, and the list's
 * selection and spinner. It also covers the install, firmware and Update All controls, the error
 * section, the detail title and how StateView folds refreshes. Data-driven tests pair a `_data`
 * slot, which adds columns and rows, with a slot of the same name that reads them through QFETCH.
 * Most tests first check a static function that computes a look or a button set, then build the
 * widget and check that it shows the same result.
 */
#include "software/pages/PagesFixture.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/FilterBar.h"
#include "views/StateView.h"
#include "views/labels/StatusLabel.h"
#include "views/labels/Tag.h"
#include "views/library/DetailTitle.h"
#include "views/library/FirmwareControls.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryErrorSection.h"
#include "views/library/LibraryFilter.h"
#include "views/library/LibraryFilterBar.h"
#include "views/library/LibraryList.h"
#include "views/library/LibraryListModel.h"
#include "views/library/LibraryRow.h"
#include "views/library/LibraryRowDelegate.h"
#include "views/library/UpdateAllButton.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Button = InstallControls::Button;
// QTest::addColumn and QFETCH need a registered metatype, so Values and the button list are
// declared here before any data slot uses them.
Q_DECLARE_METATYPE(InstallControls::Values)
Q_DECLARE_METATYPE(QList<InstallControls::Button>)

class LibraryKitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Applies the shared test look once before any test runs, so widgets measure and draw the same
    // way in every run.
    void initTestCase() { ViewTestLook::apply(); }

    void filterRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        // The enum is stored as an int so that -1 can stand for "no filter". One QCOMPARE can then
        // print both sides.
        QTest::addColumn<int>("filter"); // -1: none
        QTest::newRow("all") << "all" << int(LibraryFilter::all);
        QTest::newRow("onBar") << "onBar" << int(LibraryFilter::onBar);
        QTest::newRow("updates") << "updates" << int(LibraryFilter::updates);
        // Only exact raw values match. A case difference, a menu title, a leading space and empty
        // text all give no filter.
        QTest::newRow("other case") << "onbar" << -1;
        QTest::newRow("menu title") << "On the Bar" << -1;
        QTest::newRow("padded") << " all" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void filterRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, filter);
        const std::optional<LibraryFilter> found = LibraryFilters::fromRawValue(raw);
        // Maps an empty result to -1, so one compare covers both the found and the not-found rows.
        QCOMPARE(found ? int(*found) : -1, filter);
        // Round trip: each accepted raw value comes back unchanged from rawValue, e.g. "onBar"
        // gives LibraryFilter::onBar, which gives "onBar".
        if (found)
            QCOMPARE(LibraryFilters::rawValue(*found), raw);
    }

    void filterMenuOrderAndTitles()
    {
        QStringList titles;
        for (const LibraryFilter filter : LibraryFilters::all())
            titles << LibraryFilters::title(filter);
        // The order of LibraryFilters::all() is the menu order, so the titles are compared as an
        // ordered list.
        QCOMPARE(titles, (QStringList{"All", "On the Bar", "Updates"}));
        LibraryFilterBar bar;
        QCOMPARE(bar.filterBar()->searchField() != nullptr, true);
        // With no connection, the refresh button starts disabled and its tooltip says why.
        QVERIFY(!bar.filterBar()->refreshButton()->isEnabled());
        QCOMPARE(bar.filterBar()->refreshButton()->toolTip(), QStringLiteral("Connect to the bar first."));
        bar.setConnected(true);
        QVERIFY(bar.filterBar()->refreshButton()->isEnabled());
        // Once connected, the tooltip ends with the shortcut instead of the reason.
        QVERIFY(bar.filterBar()->refreshButton()->toolTip().endsWith(QStringLiteral("(Ctrl+R)")));
        bar.setConnected(false); // reconnecting, connecting and stopped look the same here
        QVERIFY(!bar.filterBar()->refreshButton()->isEnabled());
    }

    void rowLabelsAndMarks_data()
    {
        // OptionalText lets a row tell "no caption" apart from an empty caption, and the "empty
        // caption is kept" row depends on that.
        QTest::addColumn<OptionalText>("caption");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("label");
        // The rows below pin down the precedence. Busy beats update, installed and check.
        // Installed beats check.
        QTest::newRow("plain") << OptionalText() << false << false << false << false << int(LibraryRow::Mark::none) << "Clock";
        QTest::newRow("installed with caption") << OptionalText("1.2") << true << false << false << false
                                                << int(LibraryRow::Mark::installed) << "Clock, 1.2, on the bar";
        // With every flag set, busy decides both the mark and the label. The label drops the
        // caption and any bar text: "Clock, working".
        QTest::newRow("busy wins") << OptionalText() << true << true << true << true << int(LibraryRow::Mark::busy)
                                   << "Clock, working";
        // Update alone still puts "on the bar" in the label although installed is false.
        QTest::newRow("update without installed") << OptionalText() << false << false << true << false
                                                  << int(LibraryRow::Mark::update) << "Clock, on the bar, update available";
        // An empty caption is not dropped. It adds ", " with nothing after it, giving "Clock, ".
        QTest::newRow("empty caption is kept") << OptionalText("") << false << false << false << false
                                               << int(LibraryRow::Mark::none) << "Clock, ";
        // The label takes the check's second text, in lower case, not its title: "Clock, on the
        // cube".
        QTest::newRow("check") << OptionalText() << false << false << false << true << int(LibraryRow::Mark::check)
                               << "Clock, on the cube";
        // With installed and checked both set, the installed mark wins and the label says "on the
        // bar" rather than the check's text.
        QTest::newRow("installed over check") << OptionalText() << true << false << false << true
                                              << int(LibraryRow::Mark::installed) << "Clock, on the bar";
    }
    void rowLabelsAndMarks()
    {
        QFETCH(OptionalText, caption);
        QFETCH(bool, installed);
        QFETCH(bool, busy);
        QFETCH(bool, update);
        QFETCH(bool, checked);
        QFETCH(int, mark);
        QFETCH(QString, label);
        // Arguments in order are id, name, caption, installed, busy and update. The last two are
        // left empty in every case here.
        LibraryRow row{QStringLiteral("a.b"), QStringLiteral("Clock"), caption, installed, busy, update, std::nullopt, {}};
        // The check is set after construction, so one constructor call serves both the checked and
        // the unchecked rows.
        if (checked)
            row.check = LibraryRow::Check{QStringLiteral("On the cube"), QStringLiteral("on the cube")};
        QCOMPARE(int(row.mark()), mark);
        QCOMPARE(row.accessibleLabel(), label);
        LibraryListModel model;
        model.setItems({LibraryListItem::of(row)});
        // The model serves the row's own accessibleLabel under Qt::AccessibleTextRole, so
        // assistive tools read the same text.
        QCOMPARE(model.index(0).data(Qt::AccessibleTextRole).toString(), row.accessibleLabel());
    }

    void markTips()
    {
        QCOMPARE(LibraryRowDelegate::markTip(LibraryRow::Mark::update), QStringLiteral("Update available"));
        QCOMPARE(LibraryRowDelegate::markTip(LibraryRow::Mark::installed), QStringLiteral("On the bar and up to date"));
        // The busy mark has no tip; its text is empty.
        QVERIFY(LibraryRowDelegate::markTip(LibraryRow::Mark::busy).isEmpty());
    }

    // Headers and lines cannot be chosen; unchanged lines do not reset the model; the
    // selection stays on its id; the spinner turns only while a row is busy and shown.
    void listKeepsSelectionAndSpinsOnlyWhenBusy()
    {
        LibraryList list;
        // Counts model resets to prove that an unchanged item list does not rebuild the model.
        QSignalSpy resets(list.listModel(), &QAbstractItemModel::modelReset);
        // Builds a row whose id and name are both `id`, not installed and with no update; only
        // busy varies.
        const auto row = [](const QString &id, bool busy) {
            return LibraryListItem::of({id, id, std::nullopt, false, busy, false, std::nullopt, {}});
        };
        const QList<LibraryListItem> items{LibraryListItem::header("Section"), row("a", false), row("b", false),
                                           LibraryListItem::line("Nothing")};
        // setItems returns whether the items changed. It is true the first time and false for an
        // identical list, so there is only one reset.
        QVERIFY(list.setItems(items));
        QVERIFY(!list.setItems(items));
        QCOMPARE(resets.size(), 1);
        // The header at position 0 and the text line at position 3 cannot be selected, so only
        // real rows can become current.
        QCOMPARE(list.listModel()->flags(list.listModel()->index(0)) & Qt::ItemIsSelectable, Qt::NoItemFlags);
        QCOMPARE(list.listModel()->flags(list.listModel()->index(3)) & Qt::ItemIsSelectable, Qt::NoItemFlags);

        QSignalSpy chosen(&list, &LibraryList::rowChosen);
        // Selecting by id finds "b" at position 2, because the header takes position 0.
        list.setSelectedId(QStringLiteral("b"));
        QCOMPARE(list.currentIndex().row(), 2);
        QCOMPARE(chosen.size(), 0); // the page's own choice is not echoed
        // "x" is inserted ahead of "b", moving it from 2 to 3. The current index follows the id,
        // not the position.
        list.setItems({LibraryListItem::header("Section"), row("x", false), row("a", false), row("b", true)});
        QCOMPARE(list.currentIndex().row(), 3);
        // Row "b" is busy, but the list has not been shown yet, so the spinner stays off.
        QVERIFY(!list.isSpinning()); // not on screen
        list.show();
        // Waits until the window is exposed, because spinning also depends on the list being on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.isSpinning());
        // No row is busy any more, so the spinner stops even while the list is shown.
        list.setItems({LibraryListItem::header("Section"), row("a", false), row("b", false)});
        QVERIFY(!list.isSpinning());
        // Changing the current index from outside the page is reported once as rowChosen, carrying
        // the row's id.
        list.setCurrentIndex(list.listModel()->index(1));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("a"));
        // A selected row that leaves the list stays the page's selection.
        list.setItems({LibraryListItem::header("Section"), row("b", false)});
        // The id that left the list stays as selectedId, while no index is current.
        QCOMPARE(list.selectedId(), std::optional<QString>(QStringLiteral("a")));
        QVERIFY(!list.currentIndex().isValid());
    }

    void installButtons_data()
    {
        QTest::addColumn<InstallControls::Values>("values");
        QTest::addColumn<QList<Button>>("buttons");
        // canInstall is always true here, so only the four arguments change the button set.
        const auto values = [](bool installed, std::optional<QString> updateTo, bool canRemove, bool busy) {
            InstallControls::Values v;
            v.name = QStringLiteral("Clock");
            v.installed = installed;
            v.updateTo = updateTo;
            v.canRemove = canRemove;
            v.busy = busy;
            v.canInstall = true;
            return v;
        };
        // When the app is not installed, only install is offered, whatever updateTo and canRemove
        // hold.
        QTest::newRow("not installed") << values(false, QStringLiteral("2"), true, false) << QList<Button>{Button::install};
        QTest::newRow("update and remove") << values(true, QStringLiteral("2"), true, false)
                                           << QList<Button>{Button::update, Button::remove};
        QTest::newRow("update only") << values(true, QStringLiteral("2"), false, false) << QList<Button>{Button::update};
        QTest::newRow("remove only") << values(true, std::nullopt, true, false) << QList<Button>{Button::remove};
        QTest::newRow("nothing") << values(true, std::nullopt, false, false) << QList<Button>{};
        // Busy hides every button, even with canRemove true.
        QTest::newRow("busy, not installed") << values(false, std::nullopt, true, true) << QList<Button>{};
    }
    void installButtons()
    {
        QFETCH(InstallControls::Values, values);
        QFETCH(QList<Button>, buttons);
        // The static buttons() is the rule, and the widget below must show exactly those buttons.
        QCOMPARE(InstallControls::buttons(values), buttons);
        InstallControls controls;
        // A note is added only for the widget; buttons() was already checked without one.
        values.note = QStringLiteral("A note");
        // Both callbacks are empty, because this test only reads visibility and text.
        controls.setValues(values, {}, {});
        QCOMPARE(!controls.installButton()->isHidden(), buttons.contains(Button::install));
        QCOMPARE(!controls.updateButton()->isHidden(), buttons.contains(Button::update));
        QCOMPARE(!controls.removeButton()->isHidden(), buttons.contains(Button::remove));
        QCOMPARE(!controls.busyLabel()->isHidden(), values.busy);
        QVERIFY(!controls.noteLabel()->isHidden()); // the note shows whatever the buttons
        // The update button's text is "Update to " plus the target, e.g. "2" gives "Update to 2".
        if (values.updateTo)
            QCOMPARE(controls.updateButton()->text(), QStringLiteral("Update to ") + *values.updateTo);
    }

    void installEnablingFollowsCanInstallNotRemove()
    {
        InstallControls controls;
        InstallControls::Values values;
        values.installed = true;
        values.updateTo = QStringLiteral("3");
        values.canRemove = true;
        // canInstall false disables update, but remove stays enabled: its enabling does not follow
        // canInstall.
        values.canInstall = false;
        controls.setValues(values, {}, {});
        QVERIFY(!controls.updateButton()->isEnabled());
        QVERIFY(controls.removeButton()->isEnabled());
    }

    void removalAsksFirst()
    {
        // The host owns the controls through Qt parenting and deletes them when the scope ends.
        // Showing the host gives the question a window.
        QWidget host;
        auto *controls = new InstallControls(&host);
        InstallControls::Values values;
        values.name = QStringLiteral("Clock");
        values.installed = true;
        values.canRemove = true;
        int removed = 0;
        // The removal callback only counts how often it runs.
        controls->setValues(values, {}, [&removed] { ++removed; });
        host.show();
        // The first pass cancels and the second confirms. Only the confirmed pass may call the
        // callback, so the count ends at 1.
        for (const QString &answer : {QStringLiteral("Cancel"), QStringLiteral("Remove")}) {
            controls->removeButton()->click();
            QMessageBox *box = controls->confirmation();
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Remove Clock from the bar?"));
            QCOMPARE(box->informativeText(), QStringLiteral("The app is uninstalled from the bar. You can install it again later."));
            // Plain text format keeps an app name from being read as markup in the question.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            PagesFixture::press(box, answer);
            // Polls until the box is gone, so the next pass opens a fresh one.
            QTRY_VERIFY(!controls->confirmation());
        }
        QCOMPARE(removed, 1);
    }

    void turnOnActsTurnOffAsks()
    {
        QWidget host;
        auto *controls = new FirmwareControls(&host);
        QList<bool> calls;
        FirmwareControls::Values values;
        values.name = QStringLiteral("Gallery");
        values.isOn = false;
        // The callback records each requested state in order: true for on, false for off.
        controls->setValues(values, [&calls](bool on) { calls << on; });
        host.show();
        // While the app is off, only turn-on is offered.
        QVERIFY(controls->turnOffButton()->isHidden());
        controls->turnOnButton()->click();
        // Turning on runs at once with true and opens no question.
        QCOMPARE(calls, QList<bool>{true});
        QVERIFY(!controls->confirmation());

        values.isOn = true;
        // setValues is called again so the controls switch to the on state and offer turn-off.
        controls->setValues(values, [&calls](bool on) { calls << on; });
        controls->turnOffButton()->click();
        QCOMPARE(controls->confirmation()->text(), QStringLiteral("Turn off Gallery?"));
        PagesFixture::press(controls->confirmation(), QStringLiteral("Cancel"));
        QTRY_VERIFY(!controls->confirmation());
        // Cancel adds nothing; the list still holds only the earlier true.
        QCOMPARE(calls.size(), 1);
        controls->turnOffButton()->click();
        PagesFixture::press(controls->confirmation(), QStringLiteral("Turn Off"));
        // Confirming adds false, so the calls read true, then false.
        QCOMPARE(calls, (QList<bool>{true, false}));

        values.busy = true;
        // With busy set, both toggles hide and the busy label shows. The callback stays empty
        // because nothing is clicked.
        controls->setValues(values, {});
        QVERIFY(controls->turnOffButton()->isHidden() && controls->turnOnButton()->isHidden());
        QVERIFY(!controls->busyLabel()->isHidden());
    }

    void updateAllLook_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("installable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        // The tip for a build that has nothing to update the apps with.
        const QString noCopy = QStringLiteral("This build has no copy of the Quillmor apps to update them with.");
        // Precedence as tested: busy first, then a zero count, then not installable. For example,
        // count 0 and not installable give "Everything is up to date". The count appears in
        // parentheses only above zero, even while busy.
        QTest::newRow("three") << 3 << false << true << "Update All (3)" << true << "Install the newer versions one after another.";
        QTest::newRow("none") << 0 << false << true << "Update All" << false << "Everything is up to date.";
        QTest::newRow("busy") << 2 << true << true << "Update All (2)" << false << "Waiting for the current install to finish.";
        QTest::newRow("busy, none") << 0 << true << true << "Update All" << false << "Waiting for the current install to finish.";
        QTest::newRow("only what this build cannot install") << 1 << false << false << "Update All (1)" << false << noCopy;
        QTest::newRow("busy beats no copy") << 1 << true << false << "Update All (1)" << false
                                            << "Waiting for the current install to finish.";
        QTest::newRow("none, no copy") << 0 << false << false << "Update All" << false << "Everything is up to date.";
    }
    void updateAllLook()
    {
        QFETCH(int, count);
        QFETCH(bool, busy);
        QFETCH(bool, installable);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        // look() is the pure rule. The button below must match its title and enabled state; the
        // tooltip is checked only on the look.
        const UpdateAllButton::Look look = UpdateAllButton::look(count, busy, installable);
        QCOMPARE(look.title, title);
        QCOMPARE(look.enabled, enabled);
        QCOMPARE(look.toolTip, tip);
        UpdateAllButton action;
        action.setCount(count, busy, installable);
        QCOMPARE(action.text(), look.title);
        QCOMPARE(action.isEnabled(), look.enabled);
    }

    void errorSectionTexts()
    {
        const std::optional<QString> store = QStringLiteral("The catalogue failed.");
        const std::optional<QString> bar = QStringLiteral("Companion failed.");
        // The store error is always kept. The bar error is added only when the last flag is true.
        QCOMPARE(LibraryErrorSection::texts(store, bar, false), QStringList{*store});
        QCOMPARE(LibraryErrorSection::texts(store, bar, true), (QStringList{*store, *bar}));
        // A store error that is present but empty still counts as one text. An absent bar error
        // adds nothing, even with the flag on.
        QCOMPARE(LibraryErrorSection::texts(QString(), std::nullopt, true), QStringList{QString()});
        LibraryErrorSection section;
        // An empty list hides the whole section.
        section.setTexts({});
        QVERIFY(section.isHidden());
        section.setTexts({QStringLiteral("<b>bold</b>")});
        QVERIFY(!section.isHidden());
        // Texts are kept as given, markup included.
        QCOMPARE(section.shownTexts(), QStringList{QStringLiteral("<b>bold</b>")});
    }

    void detailTitleHidesAnEmptyVersion()
    {
        DetailTitle title;
        // An empty version hides the version label just as a missing version would, while the tag
        // still shows.
        title.setValues(QStringLiteral("Clock"), QString(), DetailTitle::TagText{QStringLiteral("On the bar"), StatusKind::ok});
        QVERIFY(title.versionLabel()->isHidden());
        QVERIFY(!title.tag()->isHidden());
        // Without tag text, the tag widget hides too.
        title.setValues(QStringLiteral("Clock"), std::nullopt, std::nullopt);
        QVERIFY(title.versionLabel()->isHidden() && title.tag()->isHidden());
        title.setValues(QStringLiteral("Clock"), QStringLiteral("1.0"), std::nullopt);
        QVERIFY(!title.versionLabel()->isHidden());
    }

    // A burst of changes (an install's progress) reads and draws a page's state once a pass.
    void scheduledRefreshesFoldABurst()
    {
        QObject view;
        int reads = 0;
        int runs = 0;
        // Setting the source reads and runs once right away, so runs is already 1 before any
        // refresh is scheduled.
        StateView<int> state(&view, [&runs] { ++runs; });
        state.setSource([&reads] { return ++reads; });
        QCOMPARE(runs, 1);
        // 400 requests within one pass queue a single refresh. Nothing runs until the event loop
        // turns.
        for (int i = 0; i < 400; ++i)
            state.scheduleRefresh();
        QCOMPARE(runs, 1);
        QCoreApplication::processEvents();
        // One event-loop pass after the burst: runs goes from 1 to 2, and the state holds the
        // second read, 2.
        QCOMPARE(runs, 2);
        QCOMPARE(state.state(), 2);
        state.scheduleRefresh();
        QCoreApplication::processEvents();
        // A later single request makes its own pass, the third run with the third read, so reads
        // and runs stay in step.
        QCOMPARE(runs, 3);
        QCOMPARE(reads, 3);
    }
};

QUILLMOR_TEST(LibraryKitTest)
#include "LibraryKitTest.moc"
