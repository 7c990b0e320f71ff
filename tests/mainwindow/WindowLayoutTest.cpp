#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/NavItem.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/ModuleFixture.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "mainwindow/StatusStrip.h"
#include "mainwindow/WindowFixture.h"
#include "software/SoftwareArea.h"
#include "support/AppModelTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "settings/LocationSummaryRow.h"
#include "views/labels/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// Where a widget sits in the window.
QRect inWindow(const QWidget *widget)
{
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
} // namespace

// Rules of the main window's layout that hold on every page.
class WindowLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // The sidebar stands in the same place, at the same size, whichever page is shown.
    void sidebarStaysPut()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        ContentView &window = f.open();
        AppModelTestAccess::setModules(f.model(), ModuleFixture::modules({"VIVO_CUBE:cube-1", "KNOB_KEY:knob-1", "SENSE_CUBE:sense-1"}));
        f.model().setNav(NavItem::overview);
        settle();
        const QRect first = inWindow(f.sidebar());
        for (NavItem nav : NavItems::all()) {
            f.model().setNav(nav);
            settle();
            Screenshot::save(&window, QStringLiteral("layout-") + NavItems::rawValue(nav));
            QCOMPARE(window.windowTitle(), NavItems::title(nav));
            QVERIFY2(inWindow(f.sidebar()) == first,
                     qPrintable(NavItems::rawValue(nav) + QStringLiteral(": sidebar at %1,%2 %3×%4")
                                                              .arg(inWindow(f.sidebar()).x())
                                                              .arg(inWindow(f.sidebar()).y())
                                                              .arg(f.sidebar()->width())
                                                              .arg(f.sidebar()->height())));
        }
    }

    // With the Activity panel open, the DiveVez page fits its width: no sideways scrolling,
    // and every button of it inside what is shown.
    void activityPanelLeavesTheDiveVezPageWhole()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        ContentView &window = f.open();
        f.model().setNav(NavItem::diveVezPage);
        f.model().setShowActivity(true);
        QTRY_VERIFY(window.content()->inspector()->isPanelShown());
        settle();
        QWidget *page = f.router()->currentView();
        QVERIFY(page);
        Screenshot::save(&window, QStringLiteral("layout-diveVezPage-activity"));
        for (QScrollArea *scroll : page->findChildren<QScrollArea *>()) {
            if (scroll->isVisible())
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), "the page scrolls sideways");
        }
        const QRect shown = inWindow(page);
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            QVERIFY2(shown.contains(inWindow(button)), qPrintable(button->text() + QStringLiteral(" is cut off")));
        }
    }

    // A long city name on the Apps page (the weather app's settings) is cut short, and
    // Change… stays inside the window.
    void longCityKeepsChangeInTheWindow()
    {
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        const QString city = QStringLiteral("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch ") + QString(120, u'w');
        f.settings.setLocationMode(AppSettings::LocationMode::manual);
        f.settings.setManualCity(city);
        ContentView &window = f.open();
        f.model().setNav(NavItem::apps);
        f.model().software().setSelectedApp(QStringLiteral("nl.tavelmoor.quillmor.weather"));
        settle();
        LocationSummaryRow *row = nullptr;
        for (LocationSummaryRow *candidate : window.findChildren<LocationSummaryRow *>()) {
            if (candidate->isVisible())
                row = candidate;
        }
        QVERIFY(row);
        Screenshot::save(&window, QStringLiteral("layout-apps-long-city"));
        QCOMPARE(row->summaryLabel()->text(), city);
        QVERIFY(window.rect().contains(inWindow(row->changeButton())));
        QVERIFY(inWindow(row->changeButton()).right() < window.width() - 8);
        QVERIFY(row->summaryLabel()->width() < row->summaryLabel()->fontMetrics().horizontalAdvance(city));
    }

    // The status line is cut after a whole word, its ellipsis right after it.
    void statusLineIsCutAfterAWord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("room"); // as wide as this text
        QTest::addColumn<QString>("shown");
        const QString geoclue = QStringLiteral("GeoClue gave none: Quillmor uses the location set in Settings.");
        QTest::newRow("fits") << geoclue << geoclue << geoclue;
        QTest::newRow("room ends inside a word") << geoclue << QStringLiteral("GeoClue gave non") << QStringLiteral("GeoClue gave…");
        QTest::newRow("punctuation before the cut") << geoclue << QStringLiteral("GeoClue gave none: Qu") << QStringLiteral("GeoClue gave none…");
        QTest::newRow("not even the first word") << geoclue << QStringLiteral("GeoCl") << QStringLiteral("…");
    }
    void statusLineIsCutAfterAWord()
    {
        QFETCH(QString, line);
        QFETCH(QString, room);
        QFETCH(QString, shown);
        StatusStrip strip;
        strip.setSource([line] { return StatusStrip::State{line, false}; });
        ElidedLabel *label = strip.line();
        label->resize(label->fontMetrics().horizontalAdvance(room), label->height());
        QCOMPARE(label->shownText(), shown);
        QCOMPARE(label->toolTip(), line);
    }
};

QUILLMOR_TEST(WindowLayoutTest)
#include "WindowLayoutTest.moc"
