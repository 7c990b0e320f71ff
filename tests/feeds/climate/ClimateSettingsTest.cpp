#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/climate/ClimateFeed.h"
#include "feeds/climate/ClimateSettings.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "ClimateHarness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The pane over a harness feed, with the settings it is built with.
struct ClimatePane {
    ClimateHarness h;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ClimateSettings> pane;

    ClimateFeed &make(bool secretsInFiles = false)
    {
        ClimateFeed &feed = h.feed ? *h.feed : h.make();
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, h.folder.path());
        pane = std::make_unique<ClimateSettings>(PaneContext{.pageId = QStringLiteral("climate"),
                                                             .settings = *settings,
                                                             .secretsInFiles = secretsInFiles,
                                                             .feed = &feed});
        pane->show();
        return feed;
    }
    void picture(const QString &name)
    {
        pane->resize(560, pane->sizeHint().height());
        QCoreApplication::processEvents();
        QVERIFY(!Screenshot::save(pane.get(), name).isEmpty());
    }
};
} // namespace

// The Climate pane in the states a user meets, with pictures.
class ClimateSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    // The feed's 20-s request time-out is a second: loopback answers make it under load.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void notConnected()
    {
        ClimatePane p;
        p.h.store.saveSecret(QStringLiteral("cid"), ClimateFeed::netatmoClientIDName, false);
        p.make();
        ClimateSettings &pane = *p.pane;
        QCOMPARE(pane.tadoStatus()->text(), QStringLiteral("Not connected."));
        QCOMPARE(pane.tadoButton()->text(), QStringLiteral("Connect tado"));
        QVERIFY(pane.tadoFailure()->isHidden());
        QVERIFY(pane.callsNote()->isHidden());
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Enter the Client ID and secret first."));
        QVERIFY(!pane.netatmoButton()->isEnabled());
        pane.tokenField()->setText(QStringLiteral("token"));
        QVERIFY(!pane.useButton()->isEnabled()); // no secret yet
        QVERIFY(!pane.refreshButton()->isEnabled());
        QCOMPARE(pane.readingNote()->text(), QStringLiteral("Reads as soon as Climate is on the bar."));
        QVERIFY(pane.tokenDisclosure()->isVisible());
        QVERIFY(pane.findChild<FormSection *>()->footer()->text().contains(QLatin1String("this computer's keyring")));
        p.picture(QStringLiteral("climate-settings-not-connected"));

        // With both filled in: a token of blanks leaves "Use" off, one with blanks around it is
        // handed on and the field emptied.
        p.h.feed->setNetatmoClientSecret(QStringLiteral("cs"));
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Not connected."));
        QVERIFY(pane.netatmoButton()->isEnabled());
        pane.tokenField()->setText(QStringLiteral(" \t "));
        QVERIFY(!pane.useButton()->isEnabled());
        pane.tokenField()->setText(QStringLiteral(" pasted "));
        QVERIFY(pane.useButton()->isEnabled());
        pane.useButton()->click();
        QVERIFY(pane.tokenField()->text().isEmpty());
        QCOMPARE(p.h.feed->netatmoTokens()->refresh, QStringLiteral("pasted"));
        QVERIFY(pane.tokenDisclosure()->isHidden());
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Connected"));
        QVERIFY(pane.refreshButton()->isEnabled());
    }

    void waitingForACode()
    {
        ClimatePane p;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(
            "{\"device_code\":\"d\",\"user_code\":\"WXYZ-1234\",\"verification_uri_complete\":\"https://login.tado.test/device?code=WXYZ-1234\",\"interval\":5}");
        held.hold = true;
        p.h.tado.route(ClimatePaths::device, held);
        p.h.tado.route(QStringLiteral("/oauth2/token"), LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400));
        ClimateFeed &feed = p.make(true);
        p.pane->tadoButton()->click();
        QVERIFY(feed.tadoConnecting());
        QCOMPARE(p.pane->tadoBusy()->text(), QStringLiteral("Asking tado…"));
        QVERIFY(p.pane->tadoLink()->isHidden());
        QCOMPARE(p.pane->tadoButton()->text(), QStringLiteral("Cancel"));
        QTRY_COMPARE(p.h.tado.requests(ClimatePaths::device), 1);
        p.h.tado.release(ClimatePaths::device);
        QTRY_COMPARE(p.pane->tadoBusy()->text(), QStringLiteral("Approve code WXYZ-1234 in the browser…"));
        QVERIFY(p.pane->tadoLink()->isVisible());
        QVERIFY(p.pane->tadoLink()->text().contains(QLatin1String("Open Page")));
        QVERIFY(p.pane->findChild<FormSection *>()->footer()->text().contains(QLatin1String("a private file on this computer")));
        p.picture(QStringLiteral("climate-settings-waiting"));
        p.pane->tadoButton()->click();
        QVERIFY(!feed.tadoConnecting());
        QCOMPARE(p.pane->tadoStatus()->text(), QStringLiteral("Not connected."));
    }

    void bothConnectedWithANetatmoError()
    {
        FakeClock clock;
        ClimatePane p;
        p.h.storeTado(400000);
        p.h.storeNetatmo(400000);
        LoopbackHttpStub::Answer state = LoopbackHttpStub::json(R"({"setting":{"power":"ON","temperature":{"celsius":21}}})");
        state.headers = {{"RateLimit", "r=87;t=3600"}};
        p.h.tado.route(ClimateHarness::zonePath + QStringLiteral("/state"), state);
        p.h.netatmo.route(QStringLiteral("/api/getstationsdata"), LoopbackHttpStub::json("{}", 403));
        ClimateFeed &feed = p.make();
        feed.start();
        QTRY_VERIFY(feed.heating());
        QTRY_VERIFY(feed.netatmoError());
        ClimateSettings &pane = *p.pane;
        QCOMPARE(pane.tadoStatus()->text(), QStringLiteral("Connected · Home"));
        QCOMPARE(pane.tadoButton()->text(), QStringLiteral("Disconnect…"));
        QCOMPARE(pane.callsNote()->text(), QStringLiteral("87 tado calls left today."));
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Connected"));
        QVERIFY(pane.netatmoFailure()->isVisible());
        QCOMPARE(pane.netatmoFailure()->text(), QStringLiteral("Netatmo refused the access. Quillmor tries again in a few minutes."));
        QVERIFY(pane.tokenDisclosure()->isHidden());
        QVERIFY(pane.refreshButton()->isEnabled());
        QCOMPARE(pane.readingNote()->text(), QStringLiteral("Updated now"));
        p.picture(QStringLiteral("climate-settings-connected"));

        // The reading line moves on by itself.
        clock.advance(120);
        QTRY_COMPARE(pane.readingNote()->text(), QStringLiteral("Updated 2 minutes ago"));

        // Cancelling the question leaves tado connected; confirming disconnects.
        pane.tadoButton()->click();
        QVERIFY(pane.question());
        QCOMPARE(pane.question()->informativeText(), QStringLiteral("Quillmor forgets the sign-in on this computer. The heating can no longer be set from the bar."));
        for (QAbstractButton *button : pane.question()->buttons()) {
            if (button->text() == QLatin1String("Cancel"))
                button->click();
        }
        QVERIFY(feed.tadoConnected());
        pane.tadoButton()->click();
        QTRY_VERIFY(pane.question());
        for (QAbstractButton *button : pane.question()->buttons()) {
            if (button->text() == QLatin1String("Disconnect"))
                button->click();
        }
        QVERIFY(!feed.tadoConnected());
        QCOMPARE(pane.tadoStatus()->text(), QStringLiteral("Not connected."));
    }

    // The Netatmo question: cancelling keeps the station; confirming forgets the access but
    // keeps the app's client id and secret, so Connect works again at once.
    void netatmoDisconnectQuestion()
    {
        ClimatePane p;
        p.h.storeNetatmo(400000);
        p.h.netatmo.route(QStringLiteral("/api/getstationsdata"), LoopbackHttpStub::json(netatmoStations()));
        p.h.netatmo.route(QStringLiteral("/api/getmeasure"), LoopbackHttpStub::json(R"({"body":{}})"));
        ClimateFeed &feed = p.make();
        feed.start();
        QTRY_COMPARE(feed.stationName(), OptionalText("Home"));
        ClimateSettings &pane = *p.pane;
        QTRY_COMPARE(pane.netatmoStatus()->text(), QStringLiteral("Connected · Home"));
        QCOMPARE(pane.netatmoButton()->text(), QStringLiteral("Disconnect…"));

        pane.netatmoButton()->click();
        QVERIFY(pane.question());
        QCOMPARE(pane.question()->text(), QStringLiteral("Disconnect Netatmo?"));
        QCOMPARE(pane.question()->informativeText(),
                 QStringLiteral("Quillmor forgets the access on this computer. Remove it fully at my.netatmo.com → Settings → Third-party apps."));
        pressButton(pane.question(), QStringLiteral("Cancel"));
        QVERIFY(feed.netatmoConnected());
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Connected · Home"));
        QVERIFY(p.h.stored(ClimateFeed::netatmoTokensName));

        pane.netatmoButton()->click();
        QTRY_VERIFY(pane.question());
        pressButton(pane.question(), QStringLiteral("Disconnect"));
        QVERIFY(!feed.netatmoConnected());
        QCOMPARE(feed.stationName(), std::nullopt);
        QCOMPARE(p.h.stored(ClimateFeed::netatmoTokensName), std::nullopt);
        QCOMPARE(pane.netatmoStatus()->text(), QStringLiteral("Not connected."));
        QCOMPARE(pane.netatmoButton()->text(), QStringLiteral("Connect Netatmo"));
        QVERIFY(pane.netatmoButton()->isEnabled());
        QVERIFY(pane.tokenDisclosure()->isVisible());
        QVERIFY(!pane.refreshButton()->isEnabled());
        QCOMPARE(feed.netatmoClientID(), QStringLiteral("cid"));
        QCOMPARE(feed.netatmoClientSecret(), QStringLiteral("cs"));
    }

private:
    static void pressButton(QMessageBox *question, const QString &title)
    {
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == title)
                button->click();
        }
    }

    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ClimateSettingsTest)
#include "ClimateSettingsTest.moc"
