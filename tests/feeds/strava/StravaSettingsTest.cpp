#include "StravaHarness.h"

#include "core/AppSettings.h"
#include "feeds/StatusTick.h"
#include "feeds/strava/StravaSettings.h"
#include "mainwindow/Screenshot.h"
#include "support/PanePictures.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/AddressToCopyRow.h"
#include "views/rows/CredentialRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
// A pane over the harness's feed.
struct PaneHarness : StravaHarness {
    SettingsSecrets none{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
    AppSettings settings{none, folder.path()};
    PaneContext context(bool inFiles = false)
    {
        return PaneContext{.pageId = QStringLiteral("strava"), .settings = settings, .secretsInFiles = inFiles, .feed = feed.get()};
    }
};

QStringList footers(QWidget *pane)
{
    QStringList texts;
    for (const FormSection *section : pane->findChildren<FormSection *>())
        texts << section->footer()->text();
    return texts;
}
} // namespace

// The Training pane, offscreen: the three connection states, the status block and its
// links, the confirmation, and pictures of each.
class StravaSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void notConnected()
    {
        PaneHarness h;
        h.make();
        StravaSettings pane(h.context());
        pane.show();
        QCOMPARE(pane.connectionLabel()->text(), QStringLiteral("Enter the Client ID and secret first."));
        QVERIFY(!pane.connectButton()->isEnabled());
        QVERIFY(pane.connectAgainButton()->isHidden());
        QVERIFY(pane.statusBlock()->isHidden());
        const QString domain = h.feed->webDomain();
        QCOMPARE(pane.apiLink()->text(), QStringLiteral("Open ") + domain + QStringLiteral("/settings/api"));
        QVERIFY(footers(&pane).contains(QStringLiteral("Kept in this computer's keyring and sent only to ") + domain + u'.'));
        PanePictures::save(&pane, QStringLiteral("strava-not-connected"));
        pane.apiLink()->click();
        QCOMPARE(h.browser.opened, QList<QUrl>{h.strava.url(QStringLiteral("/settings/api"))});

        // The client typed in: the row asks to connect.
        h.feed->setClientID(QStringLiteral("cid"));
        h.feed->setClientSecret(QStringLiteral("csecret"));
        QCOMPARE(pane.connectionLabel()->text(), QStringLiteral("Not connected."));
        QVERIFY(pane.connectButton()->isEnabled());

        StravaSettings inFiles(h.context(true));
        QVERIFY(footers(&inFiles).contains(QStringLiteral("Kept in a private file on this computer and sent only to ") + domain + u'.'));
    }

    void connecting()
    {
        PaneHarness h;
        h.storeClient();
        h.browser.user = FakeSignInBrowser::User::ignores;
        h.make();
        StravaSettings pane(h.context());
        pane.show();
        pane.connectButton()->click();
        QVERIFY(!pane.waitingLabel()->isHidden());
        QCOMPARE(pane.waitingLabel()->text(), QStringLiteral("Waiting for you to approve in the browser…"));
        QVERIFY(!pane.cancelButton()->isHidden());
        QVERIFY(pane.connectButton()->isHidden());
        QVERIFY(pane.connectionLabel()->isHidden());
        QTRY_COMPARE(h.browser.opened.size(), 1);
        PanePictures::save(&pane, QStringLiteral("strava-connecting"));
        pane.cancelButton()->click();
        QVERIFY(!h.feed->connecting());
        QVERIFY(!pane.connectButton()->isHidden());
        QVERIFY(pane.waitingLabel()->isHidden());
    }

    // No browser opens on this computer: while the sign-in waits, the pane offers Strava's
    // sign-in address to copy, and opening it by hand completes the sign-in.
    void noBrowser()
    {
        PaneHarness h;
        h.storeClient();
        QList<QUrl> tried;
        h.opener = [&tried](const QUrl &url) {
            tried.append(url);
            return false;
        };
        h.make();
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-9", "ref-9", 1773500000, R"({"id":42,"firstname":"Ada"})")));
        StravaSettings pane(h.context());
        pane.show();
        QVERIFY(pane.addressToCopy()->isHidden());
        pane.connectButton()->click();
        QCOMPARE(tried.size(), 1);
        QVERIFY(!pane.waitingLabel()->isHidden());
        QVERIFY(!pane.addressToCopy()->isHidden());
        QLineEdit *field = pane.addressToCopy()->field();
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->text(), tried.first().toString(QUrl::FullyEncoded));
        pane.addressToCopy()->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), field->text());
        PanePictures::save(&pane, QStringLiteral("strava-no-browser"));

        h.browser.open(QUrl(QGuiApplication::clipboard()->text()));
        QTRY_VERIFY(h.feed->connected());
        QVERIFY(!h.feed->connecting());
        QCOMPARE(h.feed->unopenedAddress(), std::nullopt);
        QVERIFY(pane.addressToCopy()->isHidden());
        QCOMPARE(pane.connectionLabel()->text(), QStringLiteral("Connected as Ada"));

        // Cancelled while the address shows: gone with the sign-in.
        pane.connectAgainButton()->click();
        QVERIFY(!pane.addressToCopy()->isHidden());
        pane.cancelButton()->click();
        QVERIFY(pane.addressToCopy()->isHidden());
        QCOMPARE(h.feed->unopenedAddress(), std::nullopt);
    }

    // The status block redraws itself while the pane shows, so "Updated …" moves on with
    // the clock though the feed says nothing new; a hidden pane is left alone.
    void statusTicks()
    {
        FakeClock clock;
        PaneHarness h;
        StravaFeed &feed = h.connected(86400);
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(1, Timing::now()), 200, "1,900", "1,1000"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats(), 200, "2,900", "2,1000"));
        TestTask::finish(feed.refresh());
        StravaSettings pane(h.context());
        pane.show();
        QCOMPARE(pane.updatedLabel()->text(), QStringLiteral("Updated now"));
        clock.advance(120);
        QTRY_COMPARE(pane.updatedLabel()->text(), QStringLiteral("Updated 2 minutes ago"));
        pane.hide();
        clock.advance(3600);
        QTest::qWait(Timing::msecs(3 * StatusTick::everyFiveSeconds));
        QCOMPARE(pane.updatedLabel()->text(), QStringLiteral("Updated 2 minutes ago"));
        pane.show();
        QCOMPARE(pane.updatedLabel()->text(), QStringLiteral("Updated 1 hour ago"));
    }

    void connected()
    {
        PaneHarness h;
        StravaFeed &feed = h.connected(86400);
        StravaSettings pane(h.context());
        pane.show();
        QCOMPARE(pane.connectionLabel()->text(), QStringLiteral("Connected as Ada"));
        QCOMPARE(pane.connectionLabel()->kind(), StatusKind::ok);
        QVERIFY(!pane.statusBlock()->isHidden());
        QCOMPARE(pane.updatedLabel()->text(), QStringLiteral("Reads as soon as Training is on the bar."));
        QVERIFY(pane.usageLabel()->isHidden());
        QVERIFY(pane.activityLink()->isHidden());

        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(3, Timing::now()), 200, "95,900", "100,1000"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats(), 200, "96,901", "100,1000"));
        TestTask::finish(feed.refresh());
        QVERIFY(pane.updatedLabel()->text().startsWith(QLatin1String("Updated ")));
        QCOMPARE(pane.usageLabel()->text(), QStringLiteral("API use: 96/100 in 15 min, 901/1000 today"));
        QVERIFY(!pane.activityLink()->isHidden());
        QVERIFY(pane.activityLink()->font().bold());
        QCOMPARE(pane.activityLink()->palette().color(QPalette::ButtonText), QColor(252, 82, 0));
        PanePictures::save(&pane, QStringLiteral("strava-connected"));
        pane.activityLink()->click();
        QCOMPARE(h.browser.opened.last(), h.strava.url(QStringLiteral("/activities/1000")));

        // A failure shows in the block, also while connected.
        h.strava.route(StravaPaths::activities, LoopbackHttpStub::json("{}", 503));
        TestTask::finish(feed.refresh());
        QVERIFY(!pane.errorLabel()->isHidden());
        QCOMPARE(pane.errorLabel()->text(), QStringLiteral("Strava answered 503"));
        PanePictures::save(&pane, QStringLiteral("strava-failed"));

        // Disconnect… asks first; Cancel leaves the connection alone.
        pane.disconnectButton()->click();
        QMessageBox *question = pane.disconnectQuestion();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("Disconnect Strava?"));
        QStringList titles;
        for (QAbstractButton *each : question->buttons())
            titles << each->text() + u'/' + QString::number(int(question->buttonRole(each)));
        QVERIFY(titles.contains(QStringLiteral("Disconnect/%1").arg(int(QMessageBox::DestructiveRole))));
        QVERIFY(titles.contains(QStringLiteral("Cancel/%1").arg(int(QMessageBox::RejectRole))));
        question->reject();
        QTRY_VERIFY(!pane.disconnectQuestion());
        QVERIFY(feed.connected());
    }

    void withoutFirstName()
    {
        PaneHarness h;
        h.storeClient();
        StravaTokens tokens = StravaHarness::tokens(86400);
        tokens.firstName.clear();
        h.store.saveSecret(tokens.toText(), StravaFeed::tokensName, false);
        h.make();
        StravaSettings pane(h.context());
        pane.show();
        QCOMPARE(pane.connectionLabel()->text(), QStringLiteral("Connected"));
        QVERIFY(!pane.connectAgainButton()->isHidden());
        QVERIFY(!pane.disconnectButton()->isHidden());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(StravaSettingsTest)
#include "StravaSettingsTest.moc"
