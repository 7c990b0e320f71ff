// Every page of the main window against the demo bar, the whole bar that scripts/try-by-hand
// also runs: each shows the bar's own data, and each is pictured light and dark (in
// "screenshots" beside the test program) for a person to look at.
#include "app/snapshots/SnapshotRunner.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/WindowFixture.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "support/DemoBar.h"
#include "support/FakeAdb.h"
#include "support/FakeBar.h"
#include "support/FakeBarUploads.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/PageView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

namespace {

// Every text the page shows: labels, buttons and the rows of its lists.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(root))
            texts << button->text();
    }
    for (const QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *model = view->model();
        if (!model || !view->isVisibleTo(root))
            continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->index(row, column).data().toString();
        }
    }
    return texts;
}

bool showsText(const QWidget *root, const QString &needle)
{
    const QStringList texts = shownTexts(root);
    return std::any_of(texts.cbegin(), texts.cend(), [&needle](const QString &text) { return text.contains(needle); });
}

// The main window over a model whose selected bar is the demo bar, linked, with its
// modules from the last search and its debug bridge.
struct DemoScene {
    FakeBar bar;
    FakeBarUploads uploads;
    DemoBar demo{bar, &uploads};
    FakeAdb adb;
    WindowFixture f;

    DemoScene()
    {
        const QString serial = QString::fromLatin1(DemoBar::serial);
        DemoBar::serveBridge(adb, FakeBar::host());
        f.app.setBarPorts(bar.port(), uploads.port());
        f.app.addPairedBar(serial, QString::fromLatin1(DemoBar::name), FakeBar::host(), bar.identity().fingerprint, bar.token());
        f.app.store->saveEndpoints(demo.endpoints(), serial);
        f.app.overrides.maintenance.adbCandidates = {adb.path()};
        f.app.overrides.software.adbCandidates = {adb.path()};
    }

    // The bar and its bridge have answered what the page asked, and nothing more came for
    // half a second.
    bool settles()
    {
        qsizetype seen = -1;
        QElapsedTimer quiet;
        return QTest::qWaitFor([this, &seen, &quiet] {
            const qsizetype now = bar.receivedLines().size() + adb.calls().size();
            if (now != seen) {
                seen = now;
                quiet.start();
            }
            return quiet.elapsed() >= kQuietMs;
        }, 20000);
    }
    static constexpr qint64 kQuietMs = 500;
};

} // namespace

class DemoBarPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void cleanup() { ViewTestLook::apply(); }

    void everyPageShowsTheBar_data()
    {
        QTest::addColumn<NavItem>("page");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("shown"); // a text of the demo bar's that the page shows
        QTest::newRow("Overview") << NavItem::overview << "overview" << DemoBar::name;
        QTest::newRow("DiveVez page") << NavItem::diveVezPage << "divevez" << "Cards on the Quillmor page";
        QTest::newRow("DezeRude") << NavItem::dezeRude << "dezerude" << "Demo Wi-Fi · connected";
        QTest::newRow("Controls") << NavItem::controls << "controls" << "DaziRov";
        QTest::newRow("RuvuzIvod") << NavItem::ruvuzIvod << "ruvuzivod" << "21.4";
        QTest::newRow("Bar System") << NavItem::barSystem << "barsystem" << DemoBar::version;
        QTest::newRow("Apps") << NavItem::apps << "apps" << "Notes";
        QTest::newRow("Cube Cards") << NavItem::cubeCards << "cubecards" << "Date";
        QTest::newRow("Screensavers") << NavItem::screensavers << "screensavers" << "Waves";
        QTest::newRow("Logs") << NavItem::logs << "logs" << "The Diagnostic Log Is Off";
    }
    void everyPageShowsTheBar()
    {
        QFETCH(NavItem, page);
        QFETCH(QString, slug);
        QFETCH(QString, shown);
        DemoScene scene;
        ContentView &window = scene.f.open();
        window.resize(1100, 760);
        AppModel &model = scene.f.model();
        QTRY_COMPARE_WITH_TIMEOUT(model.link().kind, DiveVezLink::State::Kind::connected, 15000);
        model.setNav(page);
        QCOMPARE(scene.f.router()->currentRoute().shows, DetailRouter::Shows::page);
        PageView *view = scene.f.router()->currentPage();
        QVERIFY(view);
        QVERIFY(scene.settles());
        // Then everything read again, as Ctrl+R does on the pages that have it.
        if (QAction *refresh = view->refreshAction(); refresh && refresh->isEnabled()) {
            refresh->trigger();
            QVERIFY(scene.settles());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(view, shown), qPrintable(shownTexts(view).join(QStringLiteral(" | "))), 15000);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(SnapshotRunner::passPalette(dark)); // the documentation pictures' looks
            QTest::qWait(0); // the palette reaches every widget
            const QString name = QStringLiteral("demo-%1-%2").arg(slug, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            QVERIFY(!Screenshot::save(&window, name).isEmpty());
        }
    }
};

QUILLMOR_TEST(DemoBarPagesTest)
#include "DemoBarPagesTest.moc"
