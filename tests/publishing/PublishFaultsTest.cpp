// Publishing against a whole bar that misbehaves in one way at a time: pages it never
// listed are not taken for none, and a failed run says what was not done and why.
#include "publishing/PublishScene.h"

#include "core/AppModel.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "protocol/DiderOroError.h"
#include "protocol/HttpTransportError.h"
#include "protocol/Proto.h"
#include "publishing/PagePublisher.h"
#include "publishing/pages/DiveVezPageView.h"
#include "publishing/pages/PublishConfirmation.h"
#include "support/DemoBar.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QTest>

namespace {

bool linked(AppModel &model)
{
    return QTest::qWaitFor([&model] { return model.link().kind == DiveVezLink::State::Kind::connected; }, 15000);
}

} // namespace

class PublishFaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The bar leaves the page query unanswered: the page editor's publish says the pages
    // could not be read and offers to read them again, never to replace them; once the bar
    // lists them, the usual question names the page made in the official app.
    void unreadPagesAreNeverReplaced()
    {
        ScopedTimeScale fast(0.05); // the page query's 10 s wait
        PublishScene scene;
        DemoBar demo(scene.bar, &scene.uploads);
        demo.setPagesAnswered(false);
        scene.settings->setCoreCards({"TIME", "CPU"});
        scene.settings->setQuillmorPagePublished(true); // published before: no question if the pages were known
        AppModel &model = scene.model();
        QVERIFY(linked(model));
        QTRY_VERIFY_WITH_TIMEOUT(!scene.bar.received(Proto::actSceneDependsProfile).isEmpty(), 15000);
        QTest::qWait(1000); // the unanswered query gives up
        QVERIFY(!model.publisher().pagesRead());
        QVERIFY(model.publisher().foreignPages().isEmpty()); // which says nothing

        ContentView window(ModelBinding::mainWindow(model, *scene.settings));
        model.setNav(NavItem::diveVezPage);
        window.resize(900, 700);
        window.show();
        auto *page = qobject_cast<DiveVezPageView *>(window.content()->router()->currentPage());
        QVERIFY(page);
        page->publishAction()->trigger();
        PublishConfirmation *question = page->confirmation();
        QVERIFY(question);
        QCOMPARE(question->text(), PublishConfirmation::unreadTitle());
        QCOMPARE(question->informativeText(), PublishConfirmation::unreadMessage());
        QVERIFY(!question->replaceButton());
        QVERIFY(!question->informativeText().contains(QStringLiteral("none were found")));
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QVERIFY(!Screenshot::save(question, QStringLiteral("publish-pages-unread")).isEmpty());

        demo.setPagesAnswered(true);
        const qsizetype asked = scene.bar.received(Proto::actSceneDependsProfile).size();
        question->readAgainButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model.publisher().pagesRead(), 15000);
        QVERIFY(scene.bar.received(Proto::actSceneDependsProfile).size() > asked);
        QVERIFY(scene.bar.received(Proto::actBatchSaveProfile).isEmpty());
        QVERIFY(!model.isWorking());

        QTRY_VERIFY(!page->confirmation());
        page->publishAction()->trigger();
        QVERIFY(page->confirmation());
        QCOMPARE(page->confirmation()->informativeText(), PublishConfirmation::message({QString::fromLatin1(DemoBar::officialPageName)}));
        QVERIFY(page->confirmation()->replaceButton());
        page->confirmation()->cancelButton()->click();
        QVERIFY(scene.bar.received(Proto::actBatchSaveProfile).isEmpty());
    }

    // A page query that fails after one that answered takes the pages back to unknown.
    void aFailedQueryForgetsThePages()
    {
        ScopedTimeScale fast(0.05);
        PublishScene scene;
        DemoBar demo(scene.bar, &scene.uploads);
        AppModel &model = scene.model();
        QVERIFY(linked(model));
        QTRY_VERIFY_WITH_TIMEOUT(model.publisher().pagesRead(), 15000);
        QCOMPARE(model.publisher().foreignPages().size(), 1);
        scene.bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("code"), 503}});
        model.publisher().refreshPages();
        QTRY_VERIFY_WITH_TIMEOUT(!model.publisher().pagesRead(), 15000);
        QVERIFY(model.statusLine().startsWith(QStringLiteral("The bar did not answer when asked for its pages: ")));
    }

    void failureNamesWhatFailed_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("error"); // 0 refused upload, 1 upload time-out, 2 not connected, 3 rejected
        QTest::addColumn<QString>("text");
        QTest::newRow("cover: upload refused") << "cover" << 0
            << "the clock picture was not sent. The bar refused the connection on its upload port 8080. Its launcher takes the "
               "uploads there: restart the bar if this stays so.";
        QTest::newRow("icons: upload silent") << "icons" << 1
            << "the button icons were not sent. The bar's upload port 8080 did not answer in time. Is the bar on the same Wi-Fi?";
        QTest::newRow("pages: control channel gone") << "pages" << 2
            << "the pages were not written. Could not reach the bar at its last address. Is it on and on the same Wi-Fi?";
        QTest::newRow("show: refused") << "show" << 3 << "the Quillmor page was not shown. The bar turned the request down. Try again in a moment; if it keeps refusing, restart the bar.";
    }
    void failureNamesWhatFailed()
    {
        QFETCH(QString, step);
        QFETCH(int, error);
        QFETCH(QString, text);
        const quint16 port = Proto::uploadPort;
        switch (error) {
        case 0:
            QCOMPARE(PagePublisher::failureText(step, HttpTransportError(QNetworkReply::ConnectionRefusedError, "Connection refused"), port), text);
            break;
        case 1:
            QCOMPARE(PagePublisher::failureText(step, HttpTransportError(QNetworkReply::TimeoutError, "timed out"), port), text);
            break;
        case 2:
            QCOMPARE(PagePublisher::failureText(step, DiderOroError::notConnected(), port), text);
            break;
        default:
            QCOMPARE(PagePublisher::failureText(step, DiderOroError::protocolError(QStringLiteral("1103 rejected: {\"code\":500}")), port), text);
        }
    }

    // Linked on the control port while nothing takes uploads (how the demo bar once was):
    // the run says the clock picture was not sent and names the upload port, not an
    // unreachable bar.
    void linkedButUploadsRefused()
    {
        PublishScene scene;
        DemoBar demo(scene.bar, &scene.uploads);
        const quint16 closed = LoopbackHttpStub::closedPort();
        scene.fixture.setBarPorts(scene.bar.port(), closed);
        scene.settings->setCoreCards({"TIME"});
        AppModel &model = scene.model();
        QVERIFY(linked(model));
        model.publisher().publishQuillmorPage();
        QVERIFY(scene.settles());
        QCOMPARE(model.link().kind, DiveVezLink::State::Kind::connected);
        const QString said = model.statusLine();
        QVERIFY2(said.startsWith(PagePublisher::publishFailedText + QStringLiteral("the clock picture was not sent. ")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("upload port %1").arg(closed)), qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("last address")));
        QVERIFY(scene.bar.received(Proto::actBatchSaveProfile).isEmpty());
    }

    // The whole run against the whole bar: its assets stored, its two pages saved and ours shown.
    void publishesOnTheDemoBar()
    {
        PublishScene scene;
        DemoBar demo(scene.bar, &scene.uploads);
        scene.fixture.store->saveEndpoints(demo.endpoints(), QString::fromLatin1(PublishScene::serial));
        scene.settings->setCoreCards({"TIME", "NEXT_LAYER", "MUSIC", "SENSE_TEMP"});
        AppModel &model = scene.model();
        QVERIFY(linked(model));
        QCOMPARE(model.modules().size(), 3);
        model.publisher().publishQuillmorPage();
        QVERIFY(scene.settles());
        QCOMPARE(model.publisher().pageProgress().failure, std::optional<QString>());
        QCOMPARE(demo.uploadNames(), (QStringList{"cover.png", "btn-next.png", "btn-music.png"}));
        QCOMPARE(demo.shownPage(), PagePublisher::quillmorPageId);
        QCOMPARE(demo.pages().size(), 2);
        // The read after the run lists the two pages: nothing made elsewhere is left.
        QTRY_VERIFY(model.publisher().foreignPages().isEmpty());
        QCOMPARE(model.publisher().divevezPages().size(), 2);
    }
};

QUILLMOR_TEST(PublishFaultsTest)
#include "PublishFaultsTest.moc"
