#include "SiteFeedHarness.h"

#include "feeds/seo/SeoSettings.h"
#include "feeds/status/StatusSettings.h"
#include "foundation/CloudStatus.h"
#include "mainwindow/Screenshot.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
// The pane in both looks, saved under the build folder for a person to look at.
void seoShots(QWidget *pane, const QString &name)
{
    pane->resize(600, pane->sizeHint().height());
    for (const auto &[look, palette] : {std::pair{"light", ViewTestLook::light()}, std::pair{"dark", ViewTestLook::dark()}}) {
        QApplication::setPalette(palette);
        pane->setPalette(palette);
        QCoreApplication::processEvents();
        QVERIFY(!Screenshot::save(pane, name + u'-' + QLatin1String(look)).isEmpty());
    }
    QApplication::setPalette(ViewTestLook::light());
    pane->setPalette(ViewTestLook::light());
}

PaneContext paneContext(SiteFeedHarness &h)
{
    return PaneContext{.pageId = QStringLiteral("seo"),
                       .settings = *h.settings,
                       .secret = [&h](const QString &name) { return h.secrets.value(name); },
                       .setSecret = [&h](const QString &name, const QString &value) { h.secrets.insert(name, value); },
                       .feed = h.feed.get()};
}

QStringList storedServices(const AppSettings &settings)
{
    QFile file(settings.folder() + QStringLiteral("/settings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    for (const QJsonValue &id : QJsonDocument::fromJson(file.readAll()).object().value("statusServices").toArray())
        ids << id.toString();
    return ids;
}
} // namespace

// The website and cloud status panes, offscreen: what they show and enable in each state
// of the feed and the settings, and pictures of each.
class SeoPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void notConnected()
    {
        SiteFeedHarness h;
        h.secrets.remove(SiteFeed::clientSecretName);
        SeoSettings pane(paneContext(h));
        pane.show();
        QVERIFY(pane.addressLabel()->isHidden());
        QVERIFY(pane.checkButton()->isEnabled());
        QCOMPARE(pane.updatedLabel()->text(), QStringLiteral("Checks as soon as SEO is on the bar."));
        QCOMPARE(pane.signInLabel()->text(), QStringLiteral("Enter the Client ID and secret first."));
        QVERIFY(!pane.connectButton()->isEnabled());
        QVERIFY(pane.cancelButton()->isHidden());
        seoShots(&pane, QStringLiteral("seo-not-connected"));

        // A word without a dot is no address; an empty field says nothing.
        pane.websiteField()->selectAll();
        QTest::keyClicks(pane.websiteField(), QStringLiteral("nodot"));
        QCOMPARE(h.settings->seoURL(), QStringLiteral("nodot"));
        QVERIFY(!pane.addressLabel()->isHidden());
        QVERIFY(!pane.checkButton()->isEnabled());
        QVERIFY(pane.updatedLabel()->isHidden());
        h.settings->setSeoURL(QString());
        QVERIFY(pane.addressLabel()->isHidden());
        QVERIFY(!pane.checkButton()->isEnabled());
    }

    // Connecting with no desktop to open the browser on: the address to copy, and Cancel.
    void connectingShowsTheAddress()
    {
        SiteFeedHarness h;
        h.browser = false;
        SeoSettings pane(paneContext(h));
        pane.show();
        QVERIFY(pane.connectButton()->isEnabled());
        QCOMPARE(pane.signInLabel()->text(), QStringLiteral("Not connected."));
        pane.connectButton()->click();
        QTRY_VERIFY(pane.addressToCopy()->isVisible());
        QVERIFY(!pane.waitingLabel()->isHidden());
        QVERIFY(!pane.cancelButton()->isHidden());
        QVERIFY(pane.connectButton()->isHidden());
        QCOMPARE(pane.addressToCopy()->text(), h.opened.first().toString(QUrl::FullyEncoded));
        QVERIFY(pane.addressToCopy()->isReadOnly());
        seoShots(&pane, QStringLiteral("seo-connecting"));
        pane.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), pane.addressToCopy()->text());
        pane.cancelButton()->click();
        QVERIFY(!pane.addressToCopy()->isVisible());
        QVERIFY(!pane.connectButton()->isHidden());
        QVERIFY(pane.googleLabel()->isHidden());
    }

    // The Cloud Console entry is a link in the look's link colour, in light and dark, and it
    // opens the credentials page through the feed's browser.
    void consoleLink()
    {
        SiteFeedHarness h;
        SeoSettings pane(paneContext(h));
        pane.show();
        QLabel *link = pane.consoleLink();
        QCOMPARE(link->textFormat(), Qt::RichText);
        QVERIFY(link->text().contains(QLatin1String(">Open Google Cloud Console</a>")));
        QVERIFY(link->text().contains(QLatin1String("href=\"https://console.cloud.google.com/apis/credentials\"")));
        QVERIFY(!link->openExternalLinks());
        // Looks whose link colours differ, so a link laid out in the old look shows.
        QPalette dark = ViewTestLook::dark();
        dark.setColor(QPalette::Link, QColor(90, 170, 255));
        QPalette light = ViewTestLook::light();
        light.setColor(QPalette::Link, QColor(0, 80, 200));
        for (const QPalette &palette : {dark, light}) {
            QApplication::setPalette(palette); // rich text takes its link colour from here
            pane.setPalette(palette);
            QCoreApplication::processEvents();
            const QImage shot = link->grab().toImage();
            const QColor wanted = palette.color(QPalette::Link);
            bool found = false;
            for (int y = 0; y < shot.height() && !found; ++y) {
                for (int x = 0; x < shot.width() && !found; ++x)
                    found = shot.pixelColor(x, y) == wanted;
            }
            QVERIFY2(found, qPrintable(wanted.name()));
        }
        QApplication::setPalette(ViewTestLook::light());
        pane.setPalette(ViewTestLook::light());
        Q_EMIT link->linkActivated(QStringLiteral("https://console.cloud.google.com/apis/credentials"));
        QCOMPARE(h.opened, QList<QUrl>{SeoSettings::consoleAddress()});
        QCOMPARE(SeoSettings::consoleAddress(), QUrl(QStringLiteral("https://console.cloud.google.com/apis/credentials")));
    }

    void connectedWithErrors()
    {
        FakeClock clock;
        SiteFeedHarness h(true);
        h.settings->setSeoURL(QStringLiteral("example.com"));
        SeoSettings pane(paneContext(h));
        pane.show();
        QCOMPARE(pane.signInLabel()->text(), QStringLiteral("Connected"));
        QVERIFY(!pane.connectAgainButton()->isHidden());
        QVERIFY(!pane.disconnectButton()->isHidden());
        // PageSpeed refuses: the key row is marked failed and the label shows the sentence.
        h.google.route(SiteFeedHarness::psiPath, LoopbackHttpStub::json(R"({"error":{"message":"API key not valid."}})", 400));
        h.site.route(QStringLiteral("/"), {500, "text/plain", "", false, {}});
        h.settings->setSeoURL(h.site.url(QStringLiteral("/")).toString());
        h.google.route(SiteFeedHarness::sitesPath, LoopbackHttpStub::json(R"({"siteEntry":[]})"));
        h.feed->start();
        QTRY_VERIFY(h.feed->gscError());
        QTRY_COMPARE(pane.pageSpeedLabel()->text(), QStringLiteral("PageSpeed Insights answered 400: API key not valid."));
        QVERIFY(!pane.pageSpeedLabel()->isHidden());
        QVERIFY(!pane.googleLabel()->isHidden());
        QVERIFY(pane.auditLabel()->isHidden()); // a 500 is still an answer
        QVERIFY(pane.updatedLabel()->text().startsWith(QLatin1String("Updated ")));
        seoShots(&pane, QStringLiteral("seo-connected-errors"));
        // A new key removes the label at once.
        h.feed->setPageSpeedKey(QStringLiteral("AIzaNew"));
        QVERIFY(pane.pageSpeedLabel()->isHidden());
        h.feed->stop();

        // Disconnect… asks first; Cancel leaves the sign-in alone.
        pane.disconnectButton()->click();
        QVERIFY(pane.disconnectQuestion());
        pane.disconnectQuestion()->reject();
        QVERIFY(h.feed->tokens());
    }

    void toggled_data()
    {
        QTest::addColumn<QStringList>("choice");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("expected");
        const QStringList defaults = CloudStatus::defaults();
        QStringList eleven = defaults;
        eleven.removeAll("zoom");
        QTest::newRow("on, into table order") << QStringList{"aws", "m365"} << "zoom" << true << QStringList{"m365", "aws", "zoom"};
        QTest::newRow("a thirteenth") << defaults << "npm" << true << defaults;
        QTest::newRow("the last one off") << QStringList{"aws"} << "aws" << false << QStringList{"aws"};
        QTest::newRow("not written as known") << eleven << "Zoom" << true << eleven;
        QTest::newRow("off when not chosen") << QStringList{"npm", "aws"} << "zoom" << false << QStringList{"aws", "npm"};
        QStringList reversed = defaults;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("refused, the stored order kept") << reversed << "npm" << true << reversed;
        QTest::newRow("twelfth in at its place") << eleven << "npm" << true << (eleven + QStringList{"npm"});
    }
    void toggled()
    {
        QFETCH(QStringList, choice);
        QFETCH(QString, id);
        QFETCH(bool, on);
        QFETCH(QStringList, expected);
        QCOMPARE(CloudStatus::toggled(choice, id, on), expected);
    }

    void knownServices()
    {
        QCOMPARE(CloudStatus::known().size(), 16);
        QStringList ids;
        for (const CloudStatus::Service &service : CloudStatus::known()) {
            ids << service.id;
            QVERIFY2(!service.host.contains(QLatin1String("://")) && service.host.contains(u'.'), qPrintable(service.host));
        }
        QCOMPARE(ids.mid(0, 12), CloudStatus::defaults());
        QCOMPARE(CloudStatus::known().at(4).host, QStringLiteral("www.google.com/appsstatus/dashboard"));
    }

    // The twelfth and the last switch are greyed out; "Default Set" only for another order
    // or another set; every flip is saved at once.
    void statusPaneRules()
    {
        QTemporaryDir folder;
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        AppSettings settings(none, folder.path());
        StatusSettings pane(PaneContext{.pageId = QStringLiteral("status"), .settings = settings});
        pane.show();
        const QList<QCheckBox *> &flips = pane.switches();
        QCOMPARE(flips.size(), 16);
        QCOMPARE(pane.counter()->text(), QStringLiteral("12 of 12"));
        QVERIFY(!pane.defaultButton()->isEnabled());
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(flips[i]->isChecked(), i < 12);
            QCOMPARE(flips[i]->isEnabled(), i < 12);
        }
        seoShots(&pane, QStringLiteral("status-12-of-12"));

        flips[8]->click(); // Zoom off
        QCOMPARE(pane.counter()->text(), QStringLiteral("11 of 12"));
        QVERIFY(flips[15]->isEnabled());
        QVERIFY(pane.defaultButton()->isEnabled());
        QCOMPARE(storedServices(settings).size(), 11);
        flips[15]->click(); // npm on, at its place
        QCOMPARE(settings.statusServices().last(), QStringLiteral("npm"));
        QCOMPARE(storedServices(settings), settings.statusServices());

        settings.setStatusServices({"aws"});
        QVERIFY(!flips[2]->isEnabled());
        QVERIFY(flips[0]->isEnabled() && flips[15]->isEnabled());

        QStringList reversed = CloudStatus::defaults();
        std::reverse(reversed.begin(), reversed.end());
        settings.setStatusServices(reversed);
        QVERIFY(pane.defaultButton()->isEnabled());
        QCOMPARE(flips[0]->isChecked(), true);
        pane.defaultButton()->click();
        QCOMPARE(storedServices(settings), CloudStatus::defaults());
        QVERIFY(!pane.defaultButton()->isEnabled());
    }
};

QUILLMOR_TEST(SeoPanesTest)
#include "SeoPanesTest.moc"
