#include "feeds/books/BooksFeed.h"
#include "feeds/books/BooksSettings.h"
#include "BooksHarness.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace BooksFixture;

namespace {
PaneContext booksPaneContext(BooksHarness &h, bool inFiles = false)
{
    return PaneContext{.pageId = QStringLiteral("books"), .settings = *h.settings, .secretsInFiles = inFiles, .feed = h.feed.get()};
}

// The pane in both looks, saved under the build folder for a person to look at.
void booksShots(QWidget *pane, const QString &name)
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
} // namespace

// The books pane in each state of its feed, offscreen, with pictures.
class BooksSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    // No token: nothing to show, nothing to refresh; a pasted token shows the waiting line.
    void emptyThenWaiting()
    {
        BooksHarness h{QString()};
        BooksSettings pane(booksPaneContext(h));
        pane.show();
        QVERIFY(pane.tokenRow()->isEmpty());
        QVERIFY(pane.statusLabel()->isHidden());
        QVERIFY(pane.waitingNote()->isHidden());
        QVERIFY(!pane.refreshButton()->isEnabled());
        h.feed->setToken(QStringLiteral("tok-1"));
        QVERIFY(pane.waitingNote()->isVisible());
        QCOMPARE(pane.waitingNote()->text(), QStringLiteral("Reads as soon as Books is on the bar."));
        QVERIFY(pane.refreshButton()->isEnabled());
        const QStringList footers = [&pane] {
            QStringList texts;
            for (const FormSection *section : pane.findChildren<FormSection *>())
                texts.append(section->footer() ? section->footer()->text() : QString());
            return texts;
        }();
        QVERIFY(footers.first().startsWith(QStringLiteral("Kept in this computer's keyring and sent only to e-Boekhouden.")));
    }

    // A success reads the company and the age, kept current while shown; a later failure
    // shows the failure although an update is known; Refresh Now clears a refusal.
    void successThenFailure()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC));
        BooksHarness h;
        BooksSettings pane(booksPaneContext(h, true));
        pane.show();
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::ok);
        QVERIFY(pane.statusLabel()->text().startsWith(QStringLiteral("Tavelmoor BV · updated ")));
        clock.advance(120);
        QTRY_COMPARE(pane.statusLabel()->text(), QStringLiteral("Tavelmoor BV · updated 2 minutes ago"));
        QVERIFY(!pane.tokenRow()->failedLabel()->isVisible());
        booksShots(&pane, QStringLiteral("books-pane-working"));

        h.stub.route(kSession, LoopbackHttpStub::json(R"({"code":"API_SESSION_004","title":"Access token has expired"})", 401));
        h.stub.respond(kBalances, [](const LoopbackHttpStub::Request &) { return LoopbackHttpStub::json("{}", 401); });
        h.nextPass();
        QTRY_VERIFY(h.feed->rejected());
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::failed);
        QVERIFY(pane.statusLabel()->text().startsWith(QStringLiteral("e-Boekhouden didn't accept the API token")));
        QVERIFY(pane.tokenRow()->failedLabel()->isVisible());
        booksShots(&pane, QStringLiteral("books-pane-failed"));

        const int signIns = h.stub.requests(kSession);
        pane.refreshButton()->click();
        QVERIFY(!h.feed->rejected());
        QTRY_VERIFY(h.stub.requests(kSession) > signIns);
    }

    void updatedLine()
    {
        QCOMPARE(BooksSettings::updatedLine(QStringLiteral("Acme"), QStringLiteral("now")), QStringLiteral("Acme · updated now"));
        QCOMPARE(BooksSettings::updatedLine(std::nullopt, QStringLiteral("now")), QStringLiteral("updated now"));
    }

    // The switch writes the setting; the card carries it at once.
    void hideSwitch()
    {
        BooksHarness h;
        BooksSettings pane(booksPaneContext(h));
        QVERIFY(!pane.hideSwitch()->isChecked());
        pane.hideSwitch()->click();
        QVERIFY(h.settings->booksHide());
        QVERIFY(h.feed->snapshot().value("hide").toBool());
        h.settings->setBooksHide(false);
        QVERIFY(!pane.hideSwitch()->isChecked());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(BooksSettingsTest)
#include "BooksSettingsTest.moc"
