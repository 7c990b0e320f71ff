#include "app/AppDelegate.h"
#include "app/AppFixture.h"
#include "app/SingleInstance.h"
#include "core/AppModel.h"
#include "maintenance/MaintenanceArea.h"
#include "support/AppModelTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

class LifetimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppFixture::forgetPresence(); }

    // Closing the last window leaves Quillmor running; only quitting ends it.
    void closingTheLastWindowDoesNotQuit()
    {
        AppFixture fixture;
        fixture.launch();
        QWidget *main = MainWindow::find();
        QVERIFY(main && main->isVisible());
        constexpr int stillRunning = 42;
        QTimer::singleShot(0, main, [main] { main->close(); });
        QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(stillRunning); });
        QCOMPARE(QCoreApplication::exec(), stillRunning);
        QVERIFY(!MainWindow::find());
    }

    // A second launch finds the first, which brings its main window forward, even when
    // it started at login with no window.
    void secondLaunchRaisesTheFirst()
    {
        AppFixture fixture;
        AppFixture::storePresence(QStringLiteral("menuBar"));
        KavriWorkspaceApp &app = fixture.launch({QStringLiteral("--login-item")});
        QVERIFY(!MainWindow::find());

        const QString socket = fixture.settingsFolder.filePath(QStringLiteral("instance"));
        SingleInstance first(socket);
        QVERIFY(first.claim());
        app.answerLaterLaunches(first);
        SingleInstance second(socket);
        QVERIFY(!second.claim());
        // A bar found already: the window built under the stretched time below starts no
        // scan of its own, which would outlast the test.
        AppModelTestAccess::setDiscovered(fixture.delegate().model(), {DiveVez(QStringLiteral("SER0001"), QStringLiteral("3.2"),
                                                                               QStringLiteral("127.0.0.1"), QStringLiteral("Kitchen"), 7431)});
        // Both instances share this one thread here, so the second's wait for an answer also
        // covers the first building its window: on a loaded machine that takes a while.
        ScopedTimeScale patient(6);
        std::optional<bool> delivered;
        second.askFirstToRaise([&delivered](bool ok) { delivered = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(delivered.has_value(), 40000);
        QVERIFY(*delivered);
        QTRY_VERIFY_WITH_TIMEOUT(MainWindow::find() && MainWindow::find()->isVisible(), 15000);
    }

    // At the end the presence log reader is stopped and secrets still waiting to be
    // written reach the secret store.
    void terminationStopsTheReaderAndWritesSecrets()
    {
        AppFixture fixture;
        fixture.launch();
        AppModel &model = fixture.delegate().model();
        QProcess reader;
        reader.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(reader.waitForStarted());
        model.maintenance().setPresenceLog(&reader);
        model.store().saveSecret(QStringLiteral("typed-key"), QStringLiteral("linear"), true);

        fixture.delegate().willTerminate();
        QVERIFY(reader.waitForFinished(5000));
        QCOMPARE(reader.exitStatus(), QProcess::CrashExit); // ended by its signal
        QCOMPARE(model.maintenance().presenceLog(), nullptr);
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QCOMPARE(fixture.models.secrets->peek(Store::account(QStringLiteral("linear"))), QStringLiteral("typed-key"));
    }
};

QUILLMOR_TEST(LifetimeTest)
#include "LifetimeTest.moc"
