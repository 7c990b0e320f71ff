#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/CubeCardsSection.h"
#include "cube/pages/CubeMaintenanceSection.h"
#include "cube/pages/CubeSwitchingSection.h"
#include "cube/pages/CubeTwinSection.h"
#include "cube/pages/DezeRudeView.h"
#include "cube/pages/VivoWiFiSheet.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "protocol/Proto.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/DeviceStatusSection.h"
#include "views/labels/StatusLabel.h"
#include "views/labels/Tag.h"
#include "views/rows/ProgressRow.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

namespace {

QString cubePageSerial()
{
    return QString::fromLatin1(CubeScene::cubeSerial);
}

// The cube's restart writes as the fake bar saw them.
int cubePageRestartWrites(const CubeScene &scene)
{
    int writes = 0;
    for (const QJsonObject &frame : scene.bar.received(Proto::actWriteProp)) {
        const QJsonObject data = frame.value(QLatin1String("data")).toObject();
        writes += data.value(QLatin1String("propertyId")).toInteger() == 5;
    }
    return writes;
}

// The main window on the cube's page, over the scene's model.
struct CubePageScene {
    CubeScene scene;
    std::unique_ptr<ContentView> window;

    explicit CubePageScene(const QStringList &cards)
    {
        scene.chooseCards(cards);
        window = std::make_unique<ContentView>(ModelBinding::mainWindow(scene.model(), *scene.settings));
        window->resize(980, 1500);
        scene.model().setNav(NavItem::dezeRude);
        window->show();
    }
    DezeRudeView *page() const { return qobject_cast<DezeRudeView *>(window->content()->router()->currentPage()); }
    bool active() { return QTest::qWaitForWindowActive(window.get()); }
};

} // namespace

class DezeRudeViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // The router builds the page for the listed cube; it makes that cube the selected module
    // each time it comes on screen, and Ctrl+R is its refresh alone.
    void builtForTheCube()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        model.setSelectedModuleSerial(QStringLiteral("OTHER"));
        ContentView window(ModelBinding::mainWindow(model, *scene.settings));
        model.setNav(NavItem::dezeRude);
        window.show();
        auto *page = qobject_cast<DezeRudeView *>(window.content()->router()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->module().serial, cubePageSerial());
        QCOMPARE(model.selectedModuleSerial(), OptionalText(cubePageSerial()));
        QCOMPARE(page->subtitle(), QStringLiteral("Up to 6 cards, one at a time"));

        QAction *send = page->sendAction();
        QCOMPARE(page->primaryAction(), send);
        QCOMPARE(send->text(), QStringLiteral("Send to Cube"));
        QCOMPARE(send->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        QCOMPARE(send->toolTip(), QStringLiteral("Draw the cards, upload them as one package and show card 1 (Ctrl+Return)"));
        QCOMPARE(page->refreshAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QVERIFY(page->maintenanceSection()->refreshButton()->shortcut().isEmpty());
        QVERIFY(page->statusSection()->isAncestorOf(page->progressRow()));
        QCOMPARE(ProgressRow::summaryText(page->progressRow()->state()), QStringLiteral("Not sent yet."));

        // The sections top to bottom.
        const QList<QWidget *> order{page->statusSection(), page->twinSection(), page->cardsSection(),
                                     page->switchingSection(), page->maintenanceSection()};
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY(order.at(i - 1)->mapTo(page, QPoint()).y() < order.at(i)->mapTo(page, QPoint()).y());

        // The Wi-Fi sheet follows the flag, for this cube.
        model.cube().setShowingVivoWiFi(true);
        QPointer<VivoWiFiSheet> sheet = page->findChild<VivoWiFiSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->serial(), cubePageSerial());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        model.cube().setShowingVivoWiFi(false);
        QTRY_VERIFY(!sheet);

        // Away and back: a new page, the selection taken again, and a flag set before the
        // page came opens the sheet over it.
        model.setNav(NavItem::logs);
        model.setSelectedModuleSerial(QStringLiteral("OTHER"));
        model.cube().setShowingVivoWiFi(true);
        model.setNav(NavItem::dezeRude);
        QCOMPARE(model.selectedModuleSerial(), OptionalText(cubePageSerial()));
        page = qobject_cast<DezeRudeView *>(window.content()->router()->currentPage());
        QVERIFY(page);
        sheet = page->findChild<VivoWiFiSheet *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        sheet->reject();
        QVERIFY(!model.cube().showingVivoWiFi());
    }

    // Sending needs cards, no send running and no model operation.
    void sendIsDisabled_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<bool>("working");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cards") << QStringList{"weather"} << false << false << true;
        QTest::newRow("no cards") << QStringList{} << false << false << false;
        QTest::newRow("only kinds the list leaves out") << QStringList{"cpu", "crypto3"} << false << false << false;
        QTest::newRow("model working") << QStringList{"weather"} << true << false << false;
        QTest::newRow("send running") << QStringList{"weather"} << false << true << false;
    }
    void sendIsDisabled()
    {
        QFETCH(QStringList, cards);
        QFETCH(bool, working);
        QFETCH(bool, running);
        QFETCH(bool, enabled);
        CubePageScene s(cards);
        DezeRudeView *page = s.page();
        QVERIFY(page);
        std::optional<WorkHold> hold;
        if (working)
            hold = s.scene.model().holdWork();
        if (running) {
            StepProgress progress;
            progress.begin({{QStringLiteral("draw"), QStringLiteral("Draw")}});
            CubeAreaTestAccess::setCubeProgress(s.scene.cube(), progress);
        }
        QCOMPARE(page->sendAction()->isEnabled(), enabled);
        // A send that cannot start would still leave its failure in the progress.
        const StepProgress before = s.scene.cube().cubeProgress();
        page->send();
        QCOMPARE(s.scene.cube().cubeProgress() != before, enabled);
        if (enabled)
            QVERIFY(s.scene.sendSettles());
    }

    // Ctrl+Return sends; pressed again while the send runs it does nothing.
    void ctrlReturnSendsOnce()
    {
        CubePageScene s({"weather", "date"});
        QVERIFY(s.active());
        QTest::keyClick(s.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(s.scene.cube().cubeProgress().isRunning());
        QVERIFY(!s.page()->sendAction()->isEnabled());
        QTest::keyClick(s.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(s.scene.sendSettles());
        QVERIFY(s.scene.cube().cubeProgress().succeeded());
        QCOMPARE(s.scene.uploads.requests().size(), 1);
        QTRY_VERIFY(s.page()->sendAction()->isEnabled());
        QCOMPARE(ProgressRow::summaryText(s.page()->progressRow()->state()).startsWith(QStringLiteral("Sent")), true);
    }

    // Ctrl+R on the page reads the cube again.
    void ctrlRReadsTheCube()
    {
        CubePageScene s({"weather"});
        QVERIFY(s.active());
        const qsizetype before = s.scene.bar.received(Proto::actReadProp).size();
        QTest::keyClick(s.window.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(s.scene.bar.received(Proto::actReadProp).size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.scene.cube().vivoWiFi().contains(cubePageSerial()), 10000);
    }

    // "Restart Cube…" asks first; only "Restart" reaches the cube.
    void restartAsksFirst()
    {
        CubePageScene s({"weather"});
        DezeRudeView *page = s.page();
        page->maintenanceSection()->restartButton()->click();
        QPointer<QMessageBox> question = page->restartQuestion();
        QVERIFY(question);
        QCOMPARE(question->windowModality(), Qt::WindowModal);
        QCOMPARE(question->text(), QStringLiteral("Restart the cube?"));
        QCOMPARE(question->informativeText(), QStringLiteral("The cube goes dark for about 20 seconds and comes back on its current card."));
        // A second press while it is open asks nothing more.
        page->maintenanceSection()->restartButton()->click();
        QCOMPARE(page->restartQuestion(), question.data());
        CubeScene::messageButton(question, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!question);

        page->maintenanceSection()->restartButton()->click();
        question = page->restartQuestion();
        QVERIFY(question);
        QCOMPARE(question->buttonRole(CubeScene::messageButton(question, QStringLiteral("Restart"))), QMessageBox::DestructiveRole);
        CubeScene::messageButton(question, QStringLiteral("Restart"))->click();
        QTRY_VERIFY(!question);
        QTRY_COMPARE(s.scene.model().statusLine(), QStringLiteral("Restarting the cube — back in about 20 s."));
        QCOMPARE(cubePageRestartWrites(s.scene), 1);
    }

    // Removing a card can be undone and redone from the window's Edit menu, order and
    // hidden entries included.
    void removeUndoRedo()
    {
        const QStringList stored{"weather", "bogus", "crypto", "cpu", "crypto", "date"};
        CubePageScene s(stored);
        CubeCardsSection *cards = s.page()->cardsSection();
        QWidget *row = cards->row(QStringLiteral("crypto#2"));
        QVERIFY(row);
        row->findChild<RemoveMark *>()->click();
        const QStringList removed{"weather", "bogus", "cpu", "date"};
        QCOMPARE(s.scene.settings->vivoThemes(), removed);
        QUndoStack *undo = s.window->undoStack();
        QCOMPARE(undo->undoText(), QStringLiteral("Remove Crypto"));
        undo->undo();
        QCOMPARE(s.scene.settings->vivoThemes(), stored);
        QCOMPARE(cards->rows()->items(), (QStringList{"weather#1", "crypto#1", "crypto#2", "date#1"}));
        QCOMPARE(undo->redoText(), QStringLiteral("Remove Crypto"));
        undo->redo();
        QCOMPARE(s.scene.settings->vivoThemes(), removed);

        // The row menu's "Remove" does the same, after the move entries.
        QMenu *menu = cards->rows()->contextMenu(1, s.window.get());
        const QList<QAction *> items = menu->actions();
        QCOMPARE(items.constLast()->text(), QStringLiteral("Remove"));
        QVERIFY(items.value(items.size() - 2)->isSeparator());
        items.constLast()->trigger();
        delete menu;
        QCOMPARE(s.scene.settings->vivoThemes(), (QStringList{"weather", "bogus", "cpu"}));
        QCOMPARE(undo->undoText(), QStringLiteral("Remove Date"));
        undo->undo();
        undo->undo();
        QCOMPARE(s.scene.settings->vivoThemes(), stored);
    }

    // After a send of three cards: the twin shows card 1 and its row carries "Showing".
    void screenshots()
    {
        CubePageScene s({});
        s.scene.settings->setVivoPicturePath(s.scene.writePicture(64, 64, QColor(0x2a, 0x6f, 0xdb)));
        s.scene.chooseCards({"weather", "date", "picture"});
        DezeRudeView *page = s.page();
        page->send();
        QVERIFY(s.scene.sendSettles());
        QVERIFY(s.scene.cube().cubeProgress().succeeded());
        CubeCardsSection *cards = page->cardsSection();
        QTRY_VERIFY(!cards->row(QStringLiteral("weather#1"))->findChild<Tag *>(QStringLiteral("showing"))->isHidden());
        QVERIFY(page->twinSection()->tile().hasPicture);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // The finished send keeps its steps in the status section for a while.
        QCOMPARE(page->progressRow()->form(), ProgressRow::Form::steps);
        QTRY_VERIFY(page->progressRow()->findChild<QLabel *>(QStringLiteral("stepTitle"))->isVisible());
        QVERIFY(!Screenshot::save(s.window.get(), QStringLiteral("cube-page")).isEmpty());

        // Off Wi-Fi after the send: the twin says the cards never arrived.
        CubeAreaTestAccess::setVivoWiFiState(s.scene.cube(), 3);
        QVERIFY(s.scene.cube().cubePackageStale());
        QCOMPARE(page->twinSection()->tile().badge, QStringLiteral("Still the previous cards"));
        QVERIFY(!page->twinSection()->offlineWarning()->isHidden());
        QVERIFY(!page->maintenanceSection()->offlineHint()->isHidden());
        // The status section's fault came up too; its lines settle before the picture is taken.
        const QLabel *fault = page->statusSection()->faultLabel()->textLabel();
        QTRY_VERIFY(fault->isVisible() && fault->height() >= fault->heightForWidth(fault->width()));
        QVERIFY(!Screenshot::save(s.window.get(), QStringLiteral("cube-page-offline")).isEmpty());
    }
};

QUILLMOR_TEST(DezeRudeViewTest)
#include "DezeRudeViewTest.moc"
