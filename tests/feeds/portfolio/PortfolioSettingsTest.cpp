#include "feeds/portfolio/KrakenFeed.h"
#include "feeds/portfolio/PortfolioSettings.h"
#include "KrakenHarness.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace KrakenFixture;

namespace {
PaneContext paneContext(Harness &h, bool inFiles = false)
{
    return PaneContext{.pageId = QStringLiteral("portfolio"), .settings = *h.settings, .secretsInFiles = inFiles, .feed = h.feed.get()};
}

QStringList labels(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

bool rowsFailed(const PortfolioSettings &pane)
{
    return pane.keyRow()->failedLabel()->isVisible() && pane.secretRow()->failedLabel()->isVisible();
}

QStringList footers(const QWidget &pane)
{
    QStringList texts;
    for (const FormSection *section : pane.findChildren<FormSection *>()) {
        if (section->footer())
            texts.append(section->footer()->text());
    }
    return texts;
}
} // namespace

// The portfolio pane in each state of its feed, offscreen, with a picture.
class PortfolioSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void keysAndWaiting()
    {
        Harness h{QString(), QString()};
        PortfolioSettings pane(paneContext(h));
        pane.show();
        QVERIFY(pane.keyRow()->isEmpty() && pane.secretRow()->isEmpty());
        QVERIFY(pane.keyRow()->emptyLabel()->isVisible());
        QVERIFY(pane.statusLabel()->isHidden());
        QVERIFY(pane.waitingNote()->isHidden());
        QVERIFY(!pane.refreshButton()->isEnabled());

        // Entered through the row: the feed holds it (and stores it).
        h.feed->setApiKey(kKey);
        QVERIFY(!pane.keyRow()->isEmpty());
        QVERIFY(!pane.refreshButton()->isEnabled());
        QVERIFY(pane.waitingNote()->isHidden());

        h.feed->setApiSecret(kSecret);
        QVERIFY(pane.refreshButton()->isEnabled());
        QVERIFY(pane.waitingNote()->isVisible());
        QCOMPARE(pane.waitingNote()->text(), QStringLiteral("Reads as soon as Portfolio is on the bar."));
        QVERIFY(pane.statusLabel()->isHidden());
        QCOMPARE(footers(pane).first(),
                 QStringLiteral("Kept in this computer's keyring and sent only to Kraken. The bar gets the amounts and values, never the key."));
    }

    // Working, counted in coins with the time since the pass, redrawn on the tick; a failure
    // after it shows the sentence and marks both rows, the coins' line gone.
    void workingThenFailed()
    {
        FakeClock clock;
        Harness h;
        PortfolioSettings pane(paneContext(h));
        pane.resize(560, pane.sizeHint().height());
        pane.show();
        h.stub.route(kBalance, LoopbackHttpStub::json(balanceAnswer(R"("XXBT":"0.1","ZEUR":"5")")));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        h.feed->stop();
        QVERIFY(pane.statusLabel()->isVisible());
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::ok);
        QVERIFY(pane.statusLabel()->text().startsWith(QStringLiteral("1 coin · updated ")));
        clock.advance(120);
        QTRY_COMPARE(pane.statusLabel()->text(), QStringLiteral("1 coin · updated 2 minutes ago"));
        QVERIFY(!pane.keyRow()->failedLabel()->isVisible());

        h.stub.route(kBalance, LoopbackHttpStub::json(balanceAnswer(R"("XXBT":"0.1","XETH":"1","DOT":"3","ZEUR":"5")")));
        h.feed->refreshNow();
        h.feed->start();
        QTRY_VERIFY(pane.statusLabel()->text().startsWith(QStringLiteral("3 coins · updated ")));
        h.feed->stop();
        QVERIFY(!Screenshot::save(&pane, QStringLiteral("portfolio-pane-working")).isEmpty());

        h.stub.route(kBalance, LoopbackHttpStub::json(R"({"error":["EAPI:Invalid key"]})"));
        h.feed->refreshNow();
        h.feed->start();
        QTRY_COMPARE(pane.statusLabel()->text(), QStringLiteral("Kraken does not know this API key."));
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::failed);
        QVERIFY(rowsFailed(pane));
        QVERIFY(pane.waitingNote()->isHidden());
        QVERIFY(!Screenshot::save(&pane, QStringLiteral("portfolio-pane-failed")).isEmpty());
    }

    void pickers_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("defaults") << "EUR" << 10.0 << QStringList{"Everything", "EUR 1", "EUR 10", "EUR 100"} << "EUR 10";
        QTest::newRow("GBP labels") << "GBP" << 0.0 << QStringList{"Everything", "GBP 1", "GBP 10", "GBP 100"} << "Everything";
        QTest::newRow("a minimum the menu has not") << "CHF" << 25.0 << QStringList{"Everything", "CHF 1", "CHF 10", "CHF 100", "CHF 25"}
                                                     << "CHF 25";
        QTest::newRow("a fraction") << "EUR" << 0.25 << QStringList{"Everything", "EUR 1", "EUR 10", "EUR 100", "EUR 0.25"} << "EUR 0.25";
    }
    void pickers()
    {
        QFETCH(QString, currency);
        QFETCH(double, minimum);
        QFETCH(QStringList, choices);
        QFETCH(QString, chosen);
        Harness h;
        h.settings->setPortfolioCurrency(currency);
        h.settings->setPortfolioMinValue(minimum);
        PortfolioSettings pane(paneContext(h, true));
        QCOMPARE(pane.currencyPicker()->currentText(), currency);
        QCOMPARE(labels(pane.currencyPicker()), (QStringList{"EUR", "USD", "GBP", "CHF"}));
        QCOMPARE(labels(pane.minimumPicker()), choices);
        QCOMPARE(pane.minimumPicker()->currentText(), chosen);
        // Only the odd one is not offered again.
        const auto *model = qobject_cast<QStandardItemModel *>(pane.minimumPicker()->model());
        for (int i = 0; i < choices.size(); ++i)
            QCOMPARE(model->item(i)->isEnabled(), i < 4);
        QVERIFY(footers(pane).first().startsWith(QStringLiteral("Kept in a private file on this computer and sent only to Kraken.")));

        // Choosing writes the settings at once.
        pane.currencyPicker()->activated(1);
        QCOMPARE(h.settings->portfolioCurrency(), QStringLiteral("USD"));
        QCOMPARE(pane.minimumPicker()->itemText(3), QStringLiteral("USD 100"));
        pane.minimumPicker()->activated(3);
        QCOMPARE(h.settings->portfolioMinValue(), 100.0);
        QCOMPARE(pane.minimumPicker()->count(), 4);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(PortfolioSettingsTest)
#include "PortfolioSettingsTest.moc"
