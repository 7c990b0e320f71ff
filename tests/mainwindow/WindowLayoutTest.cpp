#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/NavItem.h"
#include "foundation/TeamsContact.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/ModuleFixture.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "design/DesignKit.h"
#include "mainwindow/StatusStrip.h"
#include "mainwindow/WindowFixture.h"
#include "software/SoftwareArea.h"
#include "support/AppModelTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "settings/LocationSummaryRow.h"
#include "software/pages/AppsView.h"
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

    // At the window's first size the settings of a companion page fit beside the list: no
    // sideways scrolling, no button cut at the right.
    void companionPaneFitsTheFirstWindowSize_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("Haven") << QStringLiteral("haven");
        QTest::newRow("Teams") << QStringLiteral("teams");
    }
    void companionPaneFitsTheFirstWindowSize()
    {
        QFETCH(QString, page);
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), std::nullopt, QString());
        TeamsContact contact;
        contact.name = QStringLiteral("Ada Lovelace");
        contact.email = QStringLiteral("ada.lovelace@analytical-engines.example");
        contact.account = QStringLiteral("me@analytical-engines.example");
        f.settings.setTeamsContacts({contact});
        ContentView &window = f.open();
        window.resize(980, 640);
        f.model().setNav(NavItem::apps);
        f.model().software().setSelectedApp(AppsView::companionPrefix + page);
        // The pane's rows are laid out over several passes of the layouts.
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            settle();
        }
        QWidget *view = f.router()->currentView();
        QVERIFY(view);
        Screenshot::save(&window, QStringLiteral("layout-apps-") + page);
        for (QScrollArea *scroll : view->findChildren<QScrollArea *>()) {
            if (scroll->isVisible())
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(page + QStringLiteral(" scrolls sideways")));
        }
        int checked = 0;
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            // Against the part of the page on screen around it.
            const QWidget *shown = button->parentWidget();
            while (shown && !qobject_cast<const QScrollArea *>(shown->parentWidget()))
                shown = shown->parentWidget();
            const QRect visible = shown ? inWindow(shown) : inWindow(view);
            const QRect at = inWindow(button);
            const QString name = button->text().isEmpty() ? button->accessibleName() : button->text();
            QVERIFY2(at.left() >= visible.left() && at.right() <= visible.right() && at.right() < window.width(),
                     qPrintable(name + QStringLiteral(" is cut off")));
            ++checked;
        }
        QVERIFY(checked > 0);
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

    // The line says what the bar, a service or a file said: its tooltip shows it as written,
    // never as markup.
    void statusLineToolTipIsPlain()
    {
        const QString line = QStringLiteral("Jira answered <b>401</b>");
        StatusStrip strip;
        strip.setSource([line] { return StatusStrip::State{line, false}; });
        QCOMPARE(strip.line()->toolTip(), DesignKit::toolTip(line));
        QVERIFY(strip.line()->toolTip() != line);
    }
};

QUILLMOR_TEST(WindowLayoutTest)
#include "WindowLayoutTest.moc"
