#include "design/SymbolView.h"
#include "mainwindow/NoticeBanner.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/SheetPresenter.h"
#include "mainwindow/StatusStrip.h"
#include "mainwindow/WindowFixture.h"
#include "mainwindow/connect/BarChooser.h"
#include "mainwindow/connect/CertificateMismatchBanner.h"
#include "mainwindow/connect/ConnectByAddressSheet.h"
#include "mainwindow/connect/ConnectSheet.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "protocol/BarAddress.h"
#include "protocol/DiderOroError.h"
#include "settings/BarsSettingsPane.h"
#include "settings/SettingsBinding.h"
#include "settings/SettingsWindowView.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeBar.h"
#include "support/LoopbackHttpStub.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/labels/ConnectionText.h"
#include "views/labels/ElidedLabel.h"
#include "views/labels/StatusLabel.h"
#include "window/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QAbstractScrollArea>
#include <QTest>

// What a new user meets in the first minutes: the way back to the connect page, the
// outcome of each operation where it was started, a bar whose certificate changed and a
// paired-bar list that could not be read.
class FirstRunTest : public QObject
{
    Q_OBJECT

    static inline const QString kLoopback = QStringLiteral("127.0.0.1");

    // Inside `outer`, or on a page that scrolls to it (not cut off: reached by scrolling).
    static bool strictlyInside(const QWidget *inner, const QWidget *outer)
    {
        for (const QWidget *up = inner->parentWidget(); up && up != outer; up = up->parentWidget()) {
            const auto *scroll = qobject_cast<const QAbstractScrollArea *>(up);
            if (scroll && scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                return true;
        }
        const QRect rect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
        return outer->rect().contains(rect);
    }

    // A paired bar whose pin is bar A's, while the fake bar now presents bar B's certificate.
    struct MismatchScene {
        FakeBar bar{TestCertificates::barB()};
        WindowFixture f;
        MismatchScene()
        {
            f.app.setBarPorts(bar.port());
            f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), kLoopback,
                               TestCertificates::barA().fingerprint, bar.token());
        }
    };

    static QAbstractButton *destructiveButton(QMessageBox *question)
    {
        for (QAbstractButton *button : question->buttons()) {
            if (question->buttonRole(button) == QMessageBox::DestructiveRole)
                return button;
        }
        return nullptr;
    }

    // A row per page of the main window.
    static void everyPage()
    {
        QTest::addColumn<NavItem>("page");
        for (NavItem page : NavItems::all())
            QTest::newRow(qPrintable(NavItems::title(page))) << page;
    }

private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // With no bar paired, whatever page was chosen, the connect form is one press away in
    // the Bars settings; the bar chooser beside the pages only says "No DiveVez".
    void connectFormStaysReachable_data()
    {
        everyPage();
    }

    void connectFormStaysReachable()
    {
        QFETCH(NavItem, page);
        ScopedTimeScale fast(0.01);
        WindowFixture f;
        ContentView &window = f.open();
        f.model().setNav(page);
        BarChooser *chooser = f.sidebar()->chooser();
        QVERIFY(!chooser->isInteractive());
        QTest::mouseClick(chooser, Qt::LeftButton);
        QCOMPARE(f.model().nav(), page);

        SettingsWindowView settings(SettingsBinding::panes(f.model(), f.settings));
        auto *bars = qobject_cast<BarsSettingsPane *>(settings.pane(SettingsTab::bars));
        QVERIFY(bars);
        bars->addButton()->click();
        const QPointer<ConnectSheet> sheet = window.sheets()->connectSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->view()->title()->text(), QStringLiteral("Add a DiveVez"));
    }

    // The sentence of each failing operation shows in the window with the Activity panel
    // hidden: in the status strip, with the failure's symbol, and in the connect form.
    void failuresShowWhereTheUserActed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("scan finds nothing")
            << "scan" << "No DiveVezs found. Make sure the bar and this computer are on the same Wi-Fi, then look again.";
        QTest::newRow("probe unanswered")
            << "probe" << "No answer from 127.0.0.1 — added it anyway. Press Pair to try.";
        QTest::newRow("address refused")
            << "refused" << *BarAddress::refusal(QStringLiteral("999.1.1.1"));
        QTest::newRow("pairing refused") << "pair" << "Pairing did not complete: The DiveVez refused the pairing (code 403: busy).";
    }

    void failuresShowWhereTheUserActed()
    {
        QFETCH(QString, operation);
        QFETCH(QString, sentence);
        // Pairing meets the bar's own time-outs (10 s to connect): at a fifth they leave a
        // handshake on a busy machine room, at a hundredth they would not.
        ScopedTimeScale fast(operation == u"pair" ? 0.2 : 0.01);
        FakeBar bar;
        WindowFixture f;
        f.app.setBarPorts(bar.port());
        f.app.aimDiscoveryAt(LoopbackHttpStub::closedPort());
        ContentView &window = f.open();
        AppModel &model = f.model();
        QTRY_VERIFY(!model.isScanning()); // the view's own first scan
        model.setShowActivity(false);
        QVERIFY(!window.content()->inspector()->isPanelShown());

        if (operation == u"scan") {
            f.inlineConnect()->scanButton()->click();
        } else if (operation == u"probe") {
            model.addDiveVez(kLoopback);
        } else if (operation == u"refused") {
            model.addDiveVez(QStringLiteral("999.1.1.1"));
            QVERIFY(model.discovered().isEmpty());
            QVERIFY(model.paired().isEmpty());
        } else {
            AppModelTestAccess::setDiscovered(model, {DiveVez(QStringLiteral("SER0001"), QString(), kLoopback, QStringLiteral("Kitchen"), 7431)});
            f.inlineConnect()->pairButtons().first()->click();
            QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
            bar.rejectPairing(403, QStringLiteral("busy"));
        }
        QTRY_COMPARE(model.lastFailure(), std::optional<QString>(sentence));
        StatusStrip *strip = window.statusStrip();
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->line()->text(), sentence);
        QVERIFY(strip->failureSymbol()->isVisible());
        QTRY_VERIFY(f.inlineConnect()->failureNote()->isVisible());
        QCOMPARE(f.inlineConnect()->failureNote()->text(), sentence);
        if (operation == u"probe")
            Screenshot::save(&window, QStringLiteral("connect-page-with-error"));

        // The next operation starts clean.
        f.inlineConnect()->scanButton()->click();
        QVERIFY(!model.lastFailure());
        QVERIFY(!strip->failureSymbol()->isVisible());
        QVERIFY(!f.inlineConnect()->failureNote()->isVisible());
    }

    // The sheet refuses what is no address with one sentence; the model lists nothing.
    void addressSheetRefuses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Accepted addresses are probed: loopback only.
        QTest::newRow("IPv4") << " 127.0.0.1\t" << true;
        QTest::newRow("host name") << "divevez-desk.local" << true;
        QTest::newRow("IPv6") << "fe80::1" << true;
        QTest::newRow("out of range") << "999.1.1.1" << false;
        QTest::newRow("inner space") << "divevez desk" << false;
        QTest::newRow("5000 characters") << QString(5000, u'a') << false;
    }

    void addressSheetRefuses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        ScopedTimeScale fast(0.01);
        WindowFixture f;
        f.app.aimDiscoveryAt(LoopbackHttpStub::closedPort());
        ContentView &window = f.open();
        AppModel &model = f.model();
        QTRY_VERIFY(!model.isScanning());
        model.setShowingAddIP(true);
        ConnectByAddressSheet *sheet = window.sheets()->addressSheet();
        QVERIFY(sheet);
        QSignalSpy asked(sheet, &ConnectByAddressSheet::connectRequested);
        sheet->addressField()->setText(typed);
        sheet->connectButton()->click();
        QCOMPARE(asked.size(), accepted ? 1 : 0);
        QCOMPARE(sheet->refusalLabel()->isVisible(), !accepted);
        if (!accepted) {
            QCOMPARE(sheet->refusalLabel()->text(), *BarAddress::refusal(typed.trimmed()));
            QVERIFY(model.showingAddIP());
            QVERIFY(model.discovered().isEmpty());
            // The sentence fits the sheet, whatever was typed.
            QVERIFY(sheet->width() <= 380);
            sheet->addressField()->setText(QStringLiteral("192.168.1.50"));
            QVERIFY(!sheet->refusalLabel()->isVisible());
        }
    }

    // A bar added by address that never answered is listed for this run only: nothing of
    // it is stored, so the next start does not show it.
    void unansweredAddressIsNotKept()
    {
        ScopedTimeScale fast(0.01);
        AppModelFixture app;
        app.aimDiscoveryAt(LoopbackHttpStub::closedPort());
        AppModel &model = app.makeModel();
        model.addDiveVez(QStringLiteral("bar-that-sleeps.lan"));
        QTRY_COMPARE(model.discovered().size(), 1);
        QCOMPARE(model.discovered().first().name, QStringLiteral("bar-that-sleeps.lan"));
        QVERIFY(model.paired().isEmpty());
        QVERIFY(app.store->pairedDiveVezs().isEmpty());
        QVERIFY(!QFile::exists(app.store->fileURL()));
    }

    // A bar whose certificate changed: the window says so instead of "Reconnecting…"
    // forever, the link asks only slowly, and pairing again (after a question) replaces
    // the pin once the user approves on the bar; Cancel keeps everything.
    void certificateChangedAndPairedAgain()
    {
        ScopedTimeScale fast(0.05);
        MismatchScene scene;
        FakeBar &bar = scene.bar;
        WindowFixture &f = scene.f;
        ContentView &window = f.open();
        AppModel &model = f.model();
        const QString mismatch = DiderOroError::certPinMismatch(TestCertificates::barB().fingerprint, TestCertificates::barA().fingerprint).message();
        QStringList said;
        // Ends before `said` does: the scene's end waits for work that may still speak.
        QObject sayListener;
        connect(&model, &AppModel::statusLineChanged, &sayListener, [&said, &model] { said << model.statusLine(); });
        QTRY_VERIFY(model.link().certMismatch);
        CertificateMismatchBanner *banner = window.certificateMismatch();
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->sentence()->text(), mismatch);
        // Said once as the state begins (the page shown may say its own failure after it).
        QTRY_COMPARE(std::count_if(said.cbegin(), said.cend(), [&mismatch](const QString &line) { return line.startsWith(mismatch); }), 1);
        QCOMPARE(f.sidebar()->chooser()->connectionText()->textLabel()->text(), QStringLiteral("Certificate changed"));
        Screenshot::save(&window, QStringLiteral("certificate-changed"));
        // The link does not ask again within three of the quick waits' first step, at this
        // scale: one handshake of the link's, one of the page shown reading the bar's pages and
        // one of its device status section reading the bar's state.
        QTest::qWait(150);
        QVERIFY2(bar.handshakeFailures() <= 3, qPrintable(QString::number(bar.handshakeFailures())));

        // Cancel keeps the pin.
        banner->pairAgainButton()->click();
        QTRY_VERIFY(banner->question());
        banner->question()->button(QMessageBox::Cancel)->click();
        QTRY_VERIFY(!banner->question());
        QVERIFY(!model.pairingPrompt());
        QCOMPARE(f.app.store->certPin(QStringLiteral("SER0001")), TestCertificates::barA().fingerprint);

        banner->pairAgainButton()->click();
        QTRY_VERIFY(banner->question());
        QAbstractButton *confirm = destructiveButton(banner->question());
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Pair Again"));
        confirm->click();
        QVERIFY(model.pairingPrompt());
        QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
        bar.approvePairing(bar.token());
        QTRY_COMPARE(f.app.store->certPin(QStringLiteral("SER0001")), TestCertificates::barB().fingerprint);
        QTRY_COMPARE(model.link(), DiveVezLink::State::connected());
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(model.paired().size(), 1);
    }

    void certificateChangedAndForgotten()
    {
        ScopedTimeScale fast(0.05);
        MismatchScene scene;
        WindowFixture &f = scene.f;
        ContentView &window = f.open();
        AppModel &model = f.model();
        CertificateMismatchBanner *banner = window.certificateMismatch();
        QTRY_VERIFY(banner->isVisible());
        banner->forgetButton()->click();
        QTRY_VERIFY(banner->question());
        QCOMPARE(banner->question()->text(), QStringLiteral("Forget Kitchen?"));
        destructiveButton(banner->question())->click();
        QTRY_VERIFY(model.paired().isEmpty());
        QVERIFY(!f.app.store->certPin(QStringLiteral("SER0001")));
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(model.link(), DiveVezLink::State::stopped());
    }

    // A paired-bar list that cannot be decoded is copied aside as the store reads it, and
    // the window tells once which file and where its copy is.
    void unreadablePairedListIsTold()
    {
        ScopedTimeScale fast(0.01);
        QTemporaryDir lost;
        const QString folder = lost.path();
        QFile file(folder + QStringLiteral("/divevezs.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"diveVezs\":[{\"serialNo\":");
        file.close();
        WindowFixture f;
        Store broken(folder, f.app.secrets);
        f.app.overrides.store = &broken;
        ContentView &window = f.open();
        const QStringList copies = QDir(folder).entryList({QStringLiteral("divevezs.json.unreadable-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        NoticeBanner *notice = window.notices();
        QVERIFY(notice->isVisible());
        const QString text = notice->notice()->text();
        QVERIFY2(text.contains(file.fileName()) && text.contains(folder + u'/' + copies.first()), qPrintable(text));
        QCOMPARE(f.model().notices().size(), 1);
        Screenshot::save(&window, QStringLiteral("first-start-unreadable-list"));
        notice->dismissButton()->click();
        QVERIFY(!notice->isVisible());
        QVERIFY(f.model().notices().isEmpty());
    }

    // The Activity panel narrows the page; no page's text is cut off at its edge.
    void activityPanelNarrowsThePage_data()
    {
        everyPage();
    }

    void activityPanelNarrowsThePage()
    {
        QFETCH(NavItem, page);
        ScopedTimeScale fast(0.01);
        WindowFixture f;
        f.app.addPairedBar(QStringLiteral("SER0001"), QStringLiteral("Kitchen"), kLoopback, std::nullopt, QString());
        ContentView &window = f.open();
        // The narrowest window leaves the page least room.
        window.resize(MainWindowLayout::kMinimumSize);
        f.model().setNav(page);
        f.model().setShowActivity(true);
        QTRY_VERIFY(window.content()->inspector()->isPanelShown());
        QTest::qWait(20);
        QWidget *detail = f.router();
        QStringList cut;
        for (QWidget *part : detail->findChildren<QWidget *>()) {
            if (!(qobject_cast<QLabel *>(part) || qobject_cast<QAbstractButton *>(part)) || !part->isVisible())
                continue;
            const auto *label = qobject_cast<QLabel *>(part);
            // A line that does not wrap is cut when it gets less than its text needs.
            const bool squeezed = label && !label->wordWrap() && label->width() < label->minimumSizeHint().width();
            if (squeezed || !strictlyInside(part, detail))
                cut << part->metaObject()->className() + (u' ' + part->objectName()) + (label ? u' ' + label->text() : QString());
        }
        if (page == NavItem::diveVezPage)
            Screenshot::save(&window, QStringLiteral("narrow-with-activity"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        QCOMPARE(window.width(), MainWindowLayout::kMinimumSize.width());
        if (page == NavItem::overview)
            Screenshot::save(&window, QStringLiteral("page-with-activity"));
    }

    // The first window opens at one size; a later one at the size the user left.
    void windowSizeIsStableAndRestored()
    {
        ScopedTimeScale fast(0.01);
        WindowFixture f;
        {
            ContentView first(ModelBinding::mainWindow(f.app.makeModel(), f.settings));
            QCOMPARE(first.size(), ContentView::defaultSize);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            Screenshot::save(&first, QStringLiteral("first-start"));
            first.resize(1111, 700);
        }
        ContentView second(ModelBinding::mainWindow(f.model(), f.settings));
        QCOMPARE(second.size(), QSize(1111, 700));
    }

    // The "&" of "Location & Units" is shown, not taken as a mnemonic.
    void settingsWindowTabs()
    {
        SettingsWindowFixture sources;
        SettingsWindow::open(SettingsTab::location);
        SettingsWindow *settings = SettingsWindow::instance();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const int index = int(SettingsTabs::all().indexOf(SettingsTab::location));
        QCOMPARE(settings->tabs()->tabText(index), QStringLiteral("Location && Units"));
        Screenshot::save(settings, QStringLiteral("settings-window"));
        delete settings;
    }
};

QUILLMOR_TEST(FirstRunTest)
#include "FirstRunTest.moc"
