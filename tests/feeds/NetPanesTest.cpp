#include "ConnectionHarness.h"
#include "feeds/connection/ConnectionSettings.h"
#include "feeds/traffic/TrafficSettings.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/PanePictures.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/FieldProblem.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

PaneContext netPaneContext(ConnectionHarness &h, const QString &page, Feed *feed)
{
    return PaneContext{.pageId = page,
                       .settings = *h.settings,
                       .secret = [&h](const QString &name) { return h.secrets.value(name); },
                       .setSecret = [&h](const QString &name, const QString &value) { h.secrets.insert(name, value); },
                       .feed = feed};
}
} // namespace

// The Connection and Traffic panes in their states, with pictures.
class NetPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.02); }
    void cleanup() { m_scale.reset(); }

    void connectionPane()
    {
        LoopbackHttpStub router;
        router.route(QStringLiteral("/login.cgi"), LoopbackHttpStub::json(R"({"error_status":3})"));
        ConnectionHarness h;
        h.quiet();
        h.make();
        ConnectionSettings pane(netPaneContext(h, QStringLiteral("connection"), h.feed.get()));
        pane.show();
        // "admin" without a password: nothing to try, nothing to say.
        QVERIFY(!pane.retryButton()->isEnabled());
        QVERIFY(pane.statusLabel()->isHidden());
        QVERIFY(pane.waitingNote()->isHidden());
        QCOMPARE(pane.credentialStatus(), CredentialStatus::unchecked);
        QCOMPARE(pane.addressField()->placeholderText(), QStringLiteral("The router this computer uses"));
        PanePictures::save(&pane, "connection-pane-empty");

        pane.addressField()->setText(QStringLiteral("127.0.0.1:%1").arg(router.port()));
        Q_EMIT pane.addressField()->textEdited(pane.addressField()->text());
        QCOMPARE(h.settings->routerAddress(), pane.addressField()->text());
        pane.httpsSwitch()->click();
        QCOMPARE(h.settings->routerHTTPS(), true);
        pane.httpsSwitch()->click();
        h.feed->setRouterPassword(QStringLiteral("secret "));
        QCOMPARE(h.secrets.value(ConnectionFeed::passwordName), QStringLiteral("secret "));
        QVERIFY(pane.retryButton()->isEnabled());
        QVERIFY(pane.waitingNote()->isVisible());

        h.feed->start();
        QTRY_VERIFY(h.feed->routerError());
        QVERIFY(pane.statusLabel()->isVisible());
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("The router didn't accept the user name and password."));
        QCOMPARE(pane.credentialStatus(), CredentialStatus::failed);
        PanePictures::save(&pane, "connection-pane-failed");

        // Try Again reads the router at once, keeping the sentence until the answer.
        router.route(QStringLiteral("/login.cgi"), LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        router.route(QStringLiteral("/appGet.cgi"), LoopbackHttpStub::json(R"({"productid":"RT-AX92U"})"));
        pane.retryButton()->click();
        QTRY_COMPARE(pane.statusLabel()->text(), QStringLiteral("Connected to RT-AX92U"));
        QCOMPARE(pane.credentialStatus(), CredentialStatus::working);
        PanePictures::save(&pane, "connection-pane-working");

        // Removing the user name leaves it empty, not "admin": there is no login to try.
        pane.userRow()->askToRemove();
        QMessageBox *question = pane.userRow()->removalQuestion();
        QVERIFY(question);
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == QStringLiteral("Remove"))
                button->click();
        }
        QCOMPARE(h.feed->routerUser(), QString());
        QVERIFY(pane.userRow()->isEmpty());
        QVERIFY(!pane.retryButton()->isEnabled());
    }

    // The address is saved only when the feed can use it; otherwise the pane says why beside
    // the field and the last usable address stays.
    void connectionAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // empty: usable
        QTest::newRow("address and port") << "192.168.50.1:8443" << "";
        QTest::newRow("name with a path") << "https://router.asus.com/Main_Login.asp" << "";
        QTest::newRow("empty: the gateway") << "" << "";
        QTest::newRow("port not a number") << "999.300.1.1:abc" << "The port after the colon must be a number from 1 to 65535.";
        QTest::newRow("port too large") << "192.168.50.1:65536" << "The port after the colon must be a number from 1 to 65535.";
        QTest::newRow("other scheme") << "ftp://192.168.50.1" << "Only http:// or https:// may come before the router's address.";
        QTest::newRow("space inside") << "my router" << "The router's address may hold only letters, digits, dots and hyphens.";
    }
    void connectionAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        ConnectionHarness h;
        h.settings->setRouterAddress(QStringLiteral("10.0.0.1"));
        h.make();
        ConnectionSettings pane(netPaneContext(h, QStringLiteral("connection"), h.feed.get()));
        pane.show();
        QVERIFY(pane.addressProblem()->isHidden());

        // As pasted: one edit.
        pane.addressField()->selectAll();
        if (typed.isEmpty())
            pane.addressField()->del();
        else
            pane.addressField()->insert(typed);
        QCOMPARE(pane.addressProblem()->isVisible(), !problem.isEmpty());
        QCOMPARE(pane.addressProblem()->text(), problem);
        QCOMPARE(h.settings->routerAddress(), problem.isEmpty() ? typed : QStringLiteral("10.0.0.1"));
        if (!problem.isEmpty())
            PanePictures::save(&pane, "connection-pane-bad-address");
    }

    void trafficPane()
    {
        ConnectionHarness h;
        TrafficSettings pane(netPaneContext(h, QStringLiteral("traffic"), nullptr));
        pane.show();
        QCOMPARE(pane.windowPicker()->currentText(), QStringLiteral("10 minutes"));
        pane.windowPicker()->setCurrentIndex(2);
        Q_EMIT pane.windowPicker()->activated(2);
        QCOMPARE(h.settings->trafficWindow(), 60);
        h.settings->setTrafficWindow(1);
        QCOMPARE(pane.windowPicker()->currentText(), QStringLiteral("Minute"));
        PanePictures::save(&pane, "traffic-pane");
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(NetPanesTest)
#include "NetPanesTest.moc"
