#include "mainwindow/connect/ConnectByAddressSheet.h"
#include "mainwindow/connect/ConnectView.h"
#include "mainwindow/connect/CountdownRing.h"
#include "mainwindow/connect/PairingSheet.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
DiveVez found(const QString &serial, const QString &name, const QString &ip = QStringLiteral("127.0.0.1"))
{
    return DiveVez(serial, QStringLiteral("1.0"), ip, name, 7431);
}

Store::PairedDiveVez paired(const QString &serial)
{
    Store::PairedDiveVez b;
    b.serialNo = serial;
    b.name = QStringLiteral("renamed ") + serial;
    return b;
}
} // namespace

// The connect form, the pairing countdown and the address sheet as views of plain state.
class ConnectViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    // Only the serial decides whether a found bar is paired already.
    void listsOnlyUnpairedBars()
    {
        ConnectView::State state;
        state.discovered = {found("A", "Alpha"), found("B", ""), found("C", "Gamma", "127.0.0.3")};
        state.paired = {paired("B")};
        ConnectView view(false);
        view.setSource([&] { return state; });
        QCOMPARE(view.listedBars().size(), 2);
        QCOMPARE(view.listedBars()[0].serialNo, QStringLiteral("A"));
        QCOMPARE(view.listedBars()[1].serialNo, QStringLiteral("C"));
        QCOMPARE(view.scanButton()->text(), QStringLiteral("Look Again"));

        // A bar without a name shows its serial.
        state.paired = {};
        view.refresh();
        const QList<QLabel *> labels = view.pairButtons()[1]->parentWidget()->findChildren<QLabel *>();
        QCOMPARE(labels[0]->text(), QStringLiteral("B"));
        QCOMPARE(labels[1]->text(), QStringLiteral("127.0.0.1"));

        QSignalSpy pair(&view, &ConnectView::pairRequested);
        view.pairButtons()[2]->click();
        QCOMPARE(pair.size(), 1);
        QCOMPARE(pair.first().first().value<DiveVez>().serialNo, QStringLiteral("C"));

        // While a pairing runs, no Pair button works.
        state.isWorking = true;
        view.refresh();
        for (QPushButton *button : view.pairButtons())
            QVERIFY(!button->isEnabled());
    }

    void scanRowShowsProgressOverEightSeconds()
    {
        FakeClock clock;
        ConnectView::State state;
        ConnectView view(true);
        view.setSource([&] { return state; });
        QCOMPARE(view.scanButton()->text(), QStringLiteral("Look for DiveVezs"));
        QSignalSpy scan(&view, &ConnectView::scanRequested);
        view.scanButton()->click();
        QCOMPARE(scan.size(), 1);

        state.isScanning = true;
        state.scanStartedAt = clock.now();
        view.refresh();
        QVERIFY(!view.scanButton()->isVisibleTo(&view));
        QVERIFY(view.scanProgressBar()->isVisibleTo(&view));
        QCOMPARE(view.scanProgressBar()->value(), 0);
        clock.advanceMs(4000);
        view.refresh();
        QCOMPARE(view.scanProgressBar()->value(), view.scanProgressBar()->maximum() / 2);
        clock.advance(5);
        view.refresh();
        QCOMPARE(view.scanProgressBar()->value(), view.scanProgressBar()->maximum());
        QCOMPARE(ConnectView::scanProgress(clock.now().addSecs(-8), clock.now()), 1.0);
        QCOMPARE(ConnectView::scanProgress(clock.now().addSecs(-600), clock.now()), 1.0);
        QCOMPARE(ConnectView::scanProgress(clock.now().addSecs(5), clock.now()), 0.0);
    }

    void allPairedNote_data()
    {
        QTest::addColumn<bool>("asSheet");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("anyPaired");
        QTest::addColumn<bool>("unpairedFound");
        QTest::addColumn<bool>("shows");
        QTest::newRow("sheet, nothing found, one paired") << true << false << true << false << true;
        QTest::newRow("inline never") << false << false << true << false << false;
        QTest::newRow("while scanning") << true << true << true << false << false;
        QTest::newRow("nothing paired") << true << false << false << false << false;
        QTest::newRow("an unpaired bar listed") << true << false << true << true << false;
    }

    void allPairedNote()
    {
        QFETCH(bool, asSheet);
        QFETCH(bool, scanning);
        QFETCH(bool, anyPaired);
        QFETCH(bool, unpairedFound);
        QFETCH(bool, shows);
        ConnectView::State state;
        state.isScanning = scanning;
        if (scanning)
            state.scanStartedAt = QDateTime::currentDateTime();
        state.discovered = {found("P", "Paired one")};
        if (unpairedFound)
            state.discovered << found("N", "New one");
        if (anyPaired)
            state.paired = {paired("P")};
        ConnectView view(asSheet);
        view.setSource([&] { return state; });
        QCOMPARE(ConnectView::showsAllPaired(state, asSheet), shows);
        QCOMPARE(view.allPairedNote()->isVisibleTo(&view), shows);
        QCOMPARE(view.allPairedNote()->text(), QStringLiteral("All DiveVezs found so far are already paired."));
        QCOMPARE(view.title()->text(), asSheet ? QStringLiteral("Add a DiveVez") : QStringLiteral("Connect Your DiveVez"));
        QCOMPARE(view.doneButton() != nullptr, asSheet);
    }

    // Coming on screen starts a scan only when nothing was found and none runs.
    void scansWhenItComesOnScreen()
    {
        ConnectView::State state;
        ConnectView view(false);
        view.setSource([&] { return state; });
        QSignalSpy scan(&view, &ConnectView::scanRequested);
        view.show();
        QCOMPARE(scan.size(), 1);
        view.hide();
        state.isScanning = true;
        view.show();
        QCOMPARE(scan.size(), 1);
        view.hide();
        state.isScanning = false;
        state.discovered = {found("A", "Alpha")};
        view.show();
        QCOMPARE(scan.size(), 1);
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("msGone");
        QTest::addColumn<int>("left");
        QTest::newRow("start") << qint64(0) << 30;
        QTest::newRow("first second") << qint64(999) << 30;
        QTest::newRow("one second") << qint64(1000) << 29;
        QTest::newRow("29.9 s") << qint64(29'900) << 1;
        QTest::newRow("30 s") << qint64(30'000) << 0;
        QTest::newRow("long after") << qint64(95'000) << 0;
        QTest::newRow("clock went back") << qint64(-5'000) << 30;
    }

    void countdown()
    {
        QFETCH(qint64, msGone);
        QFETCH(int, left);
        FakeClock clock;
        PairingSheet::State state{QStringLiteral("Tap Approve on “Kitchen” within 30 seconds…"), clock.now()};
        clock.advanceMs(msGone);
        QCOMPARE(PairingSheet::remaining(*state.pairingStartedAt, clock.now()), left);
        PairingSheet sheet;
        sheet.setSource([&] { return state; });
        QCOMPARE(sheet.ring()->remaining(), left);
        QCOMPARE(sheet.ring()->accessibleName(), QString::number(left) + " seconds left");
        QCOMPARE(sheet.prompt()->text(), *state.pairingPrompt);
    }

    // The sheet redraws by itself and cannot be sent away while the attempt runs.
    void pairingSheetStaysUntilTheModelEndsIt()
    {
        ScopedTimeScale fast(0.01);
        FakeClock clock;
        PairingSheet::State state{QStringLiteral("Tap Approve on “A” within 30 seconds…"), std::nullopt};
        QWidget window;
        window.show();
        PairingSheet sheet(&window);
        sheet.setSource([&] { return state; });
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QVERIFY(sheet.spinner()->isVisible());

        state.pairingStartedAt = clock.now();
        sheet.refresh();
        QVERIFY(sheet.ring()->isVisible());
        clock.advance(12);
        QTRY_COMPARE(sheet.ring()->remaining(), 18);

        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.close();
        QVERIFY(sheet.isVisible());
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.finish();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(finished.size(), 1);
    }

    void addressSheet_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces and tabs") << " \t  " << false;
        QTest::newRow("address") << "192.168.1.50" << true;
        QTest::newRow("padded") << "  127.0.0.1 " << true;
        QTest::newRow("host name") << "bar.local" << true;
        QTest::newRow("line break counts") << "\n" << true;
    }

    void addressSheet()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QCOMPARE(ConnectByAddressSheet::canConnect(typed), enabled);
        ConnectByAddressSheet sheet;
        QCOMPARE(sheet.addressField()->text(), QString());
        QCOMPARE(sheet.addressField()->placeholderText(), QStringLiteral("192.168.1.50"));
        QVERIFY(!sheet.connectButton()->isEnabled());
        if (typed.contains('\n'))
            return;  // a line edit takes no line break; the rule above still holds
        sheet.addressField()->setText(typed);
        QCOMPARE(sheet.connectButton()->isEnabled(), enabled);
        if (!enabled)
            return;
        QSignalSpy connect(&sheet, &ConnectByAddressSheet::connectRequested);
        sheet.show();
        QTest::keyClick(sheet.addressField(), Qt::Key_Return);
        QCOMPARE(connect.size(), 1);
        QCOMPARE(connect.first().first().toString(), typed);  // exactly as typed
        QVERIFY(sheet.isVisible());                           // the model closes it
    }
};

QUILLMOR_TEST(ConnectViewsTest)
#include "ConnectViewsTest.moc"
