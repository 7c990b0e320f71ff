#include "mainwindow/bindings/SoftwarePages.h"
#include "software/pages/PagesFixture.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/labels/Tag.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryList.h"
#include "views/rows/ValueRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

namespace {

DiveVezSession::AppInfo saverApp(const QString &package, const QString &name, bool system = false)
{
    DiveVezSession::AppInfo app = PagesFixture::barApp(package, name, QStringLiteral("1.0"), system);
    app.isScreensaver = true;
    return app;
}

QStringList tileNames(const QList<ScreensaversView::Tile> &tiles)
{
    QStringList names;
    for (const ScreensaversView::Tile &tile : tiles)
        names << tile.name;
    return names;
}

struct SaverScene : PagesFixture {
    SaverScene()
    {
        view.reset(static_cast<ScreensaversView *>(SoftwarePages::makeScreensavers(
            ModelBinding::PageSources{NavItem::screensavers, model(), *settings, std::nullopt})));
        view->resize(900, 700);
    }
    void show()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
    }
    std::unique_ptr<ScreensaversView> view;
};

} // namespace

class ScreensaversTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void tilesMergeAndSort()
    {
        BarAppStore::StoreApp listed = PagesFixture::storeApp("s.listed", "Aquarium");
        BarAppStore::StoreApp both = PagesFixture::storeApp("s.both", "Both listed");
        both.iconURL = QUrl(QStringLiteral("http://127.0.0.1/both.png"));
        const QList<ScreensaversView::Tile> tiles = ScreensaversView::tiles(
            {listed, both, PagesFixture::storeApp("s.upper", "Zebra"), PagesFixture::storeApp("s.accent", QStringLiteral("E\u0301clair"))},
            {saverApp("s.both", ""), saverApp("s.zed", "Zed"), saverApp("s.lower", "alpha"), saverApp("s.nameless", "")});
        // Installed first (Z before a: with case); then the rest, composed before comparing.
        QCOMPARE(tileNames(tiles), (QStringList{"Both listed", "Zed", "alpha", "s.nameless", "Aquarium", "Zebra",
                                                QStringLiteral("E\u0301clair")}));
        QCOMPARE(tiles.first().icon, both.iconURL);
        QVERIFY(tiles.first().store && tiles.first().installed);
        QCOMPARE(tiles.first().version, QStringLiteral("1.0"));
    }

    void searchTrimsSpacesNotLineBreaks()
    {
        ScreensaversView::Tile tile;
        tile.package = QStringLiteral("s.aquarium");
        tile.name = QStringLiteral("Aquarium");
        QVERIFY(ScreensaversView::passes(tile, LibraryFilter::all, QStringLiteral(" \u00A0\tQUAR\u2003"), false));
        QVERIFY(!ScreensaversView::passes(tile, LibraryFilter::all, QStringLiteral("quar\n"), false));
        QVERIFY(!ScreensaversView::passes(tile, LibraryFilter::all, QStringLiteral("s.aqua"), false));
        QVERIFY(ScreensaversView::passes(tile, LibraryFilter::all, QStringLiteral("   "), false));
        QVERIFY(!ScreensaversView::passes(tile, LibraryFilter::onBar, QString(), false));
        QVERIFY(!ScreensaversView::passes(tile, LibraryFilter::updates, QString(), false));
        QCOMPARE(ScreensaversView::emptyText(LibraryFilter::updates, QStringLiteral("  Sea "), false),
                 QStringLiteral("No screensaver matches “Sea”."));
        QCOMPARE(ScreensaversView::emptyText(LibraryFilter::updates, QString(), false), QStringLiteral("Everything is up to date."));
        QCOMPARE(ScreensaversView::emptyText(LibraryFilter::all, QString(), true), QStringLiteral("Nothing yet. Press Refresh."));
        QCOMPARE(ScreensaversView::emptyText(LibraryFilter::onBar, QString(), false), QStringLiteral("Connect to the bar first."));
    }

    void tags()
    {
        ScreensaversView::Tile tile;
        tile.store = PagesFixture::storeApp("s", "S", 20, "2.0");
        QCOMPARE(ScreensaversView::tag(tile, false, false, std::nullopt).text, QStringLiteral("Not installed"));
        tile.installed = saverApp("s", "S");
        QCOMPARE(ScreensaversView::tag(tile, false, false, std::nullopt).text, QStringLiteral("On the bar"));
        QCOMPARE(ScreensaversView::tag(tile, false, false, QStringLiteral("stale")).text, QStringLiteral("stale"));
        QCOMPARE(ScreensaversView::tag(tile, false, true, QStringLiteral("stale")).text, QStringLiteral("Update 2.0"));
        const DetailTitle::TagText inUse = ScreensaversView::tag(tile, true, true, std::nullopt);
        QCOMPARE(inUse.text, QStringLiteral("In use"));
        QCOMPARE(inUse.kind, StatusKind::ok);
    }

    void anUnknownLockTimeIsOneMoreDisabledChoice()
    {
        const QList<ScreensaversView::LockChoice> known = ScreensaversView::lockChoices(QStringLiteral("TIME_2MIN"));
        QCOMPARE(known.size(), 7);
        const QList<ScreensaversView::LockChoice> odd = ScreensaversView::lockChoices(QStringLiteral("TIME_9MIN"));
        QCOMPARE(odd.size(), 8);
        QCOMPARE(odd.last(), (ScreensaversView::LockChoice{QStringLiteral("TIME_9MIN"), false}));

        SaverScene scene;
        scene.software().setScreensaver(DiveVezSession::ScreensaverConfig{true, QStringLiteral("TIME_9MIN"), std::nullopt, std::nullopt, 2});
        scene.show();
        QComboBox *picker = scene.view->lockTimePicker();
        QCOMPARE(picker->count(), 8);
        QCOMPARE(picker->currentText(), QStringLiteral("TIME_9MIN"));
        auto *items = qobject_cast<QStandardItemModel *>(picker->model());
        QVERIFY(items);
        QVERIFY(!(items->item(7)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(picker->itemText(6), QStringLiteral("never"));
    }

    void switchAndPickerEnabling()
    {
        SaverScene scene;
        scene.show();
        // Not read yet: both held, the picker showing 5 min.
        QVERIFY(!scene.view->enabledSwitch()->isEnabled());
        QVERIFY(!scene.view->lockTimePicker()->isEnabled());
        QCOMPARE(scene.view->lockTimePicker()->currentText(), QStringLiteral("5 min"));
        QCOMPARE(scene.view->inUseRow()->value(), QStringLiteral("None"));
        // Read, naming nothing installed: the picker works, the switch waits for a screensaver.
        scene.software().setScreensaver(
            DiveVezSession::ScreensaverConfig{true, QStringLiteral("TIME_1MIN"), QStringLiteral("s.sea"), std::nullopt, 2});
        QCoreApplication::processEvents();
        QVERIFY(scene.view->lockTimePicker()->isEnabled());
        QVERIFY(!scene.view->enabledSwitch()->isEnabled());
        QCOMPARE(scene.view->settingSection()->footer()->text(), QStringLiteral("The bar starts the screensaver after 1 min without a touch."));
        scene.software().setBarApps({saverApp("s.sea", "Sea")});
        QCoreApplication::processEvents();
        QVERIFY(scene.view->enabledSwitch()->isEnabled());
        QVERIFY(scene.view->enabledSwitch()->isChecked());
        QCOMPARE(scene.view->inUseRow()->value(), QStringLiteral("Sea"));
    }

    void activeAndSystemScreensaversCannotBeRemoved()
    {
        SaverScene scene;
        scene.connect();
        scene.software().setBarApps({saverApp("s.sea", "Sea"), saverApp("s.clock", "Clock", true), saverApp("s.plain", "")});
        scene.software().setScreensaver(
            DiveVezSession::ScreensaverConfig{true, QStringLiteral("TIME_1MIN"), QStringLiteral("s.sea"), std::nullopt, 2});
        scene.show();
        // The first showing picks the active screensaver.
        QCOMPARE(scene.view->selected(), OptionalText(QStringLiteral("s.sea")));
        QCOMPARE(scene.view->detailTitle()->tag()->text(), QStringLiteral("In use"));
        QVERIFY(scene.view->installControls()->removeButton()->isHidden());
        QCOMPARE(scene.view->installControls()->values().note,
                 OptionalText(QStringLiteral("In use: choose another screensaver before removing this one.")));
        QVERIFY(scene.view->useButton()->isHidden());
        bool captionInUse = false;
        for (const LibraryListItem &item : scene.view->list()->items())
            captionInUse |= item.row.id == QLatin1String("s.sea") && item.row.caption == OptionalText(QStringLiteral("1.0 · In use"));
        QVERIFY(captionInUse);

        scene.view->select(QStringLiteral("s.clock"));
        QCOMPARE(scene.view->installControls()->values().note, OptionalText(QStringLiteral("Part of the firmware: it cannot be removed.")));
        QVERIFY(!scene.view->useButton()->isHidden());
        // Not in the catalogue: "Not listed", and only removal is offered.
        scene.view->select(QStringLiteral("s.plain"));
        QCOMPARE(scene.view->detailTitle()->title(), QStringLiteral("s.plain"));
        QVERIFY(!scene.view->detailsSection()->marketplaceRow()->isHidden());
        QVERIFY(!scene.view->installControls()->removeButton()->isHidden());
        // The question names the tile, not the bar's empty name.
        scene.view->installControls()->removeButton()->click();
        QCOMPARE(scene.view->installControls()->confirmation()->text(), QStringLiteral("Remove s.plain from the bar?"));
        scene.view->installControls()->confirmation()->reject();
        // A selection that leaves the list shows the line and is kept.
        scene.software().setBarApps({saverApp("s.sea", "Sea")});
        QCoreApplication::processEvents();
        QVERIFY(scene.view->detail()->isHidden());
        QVERIFY(scene.view->chooseLine()->isVisibleTo(scene.view.get()));
        QCOMPARE(scene.view->selected(), OptionalText(QStringLiteral("s.plain")));
    }

    void firstVisitWithEmptyListsSelectsNothing()
    {
        SaverScene scene;
        scene.show();
        QVERIFY(!scene.view->selected());
        scene.software().setStoreScreensavers({PagesFixture::storeApp("s.sea", "Sea")});
        QCoreApplication::processEvents();
        QVERIFY(!scene.view->selected());
    }
};

QUILLMOR_TEST(ScreensaversTest)
#include "ScreensaversTest.moc"
