#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "foundation/Store.h"
#include "feeds/PaneContext.h"
#include "hub/BarPages.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "support/AppModelFixture.h"
#include "support/TestMain.h"

#include <QTest>

// A settings pane reaches the hub's secrets through its context: every secret its own page
// keeps, and none of another page's.
class PaneSecretsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paneReachesItsOwnPagesSecretsOnly_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reached");
        QTest::newRow("tasks: linear") << "tasks" << "linear" << true;
        QTest::newRow("haven: aisstream") << "haven" << "aisstream" << true;
        QTest::newRow("cask: whiskystats") << "cask" << "whiskystats" << true;
        QTest::newRow("tasks: another page's key") << "tasks" << "aisstream" << false;
        QTest::newRow("weather keeps none") << "weather" << "linear" << false;
        QTest::newRow("unknown page") << "nowhere" << "linear" << false;
    }

    void paneReachesItsOwnPagesSecretsOnly()
    {
        QFETCH(QString, pageId);
        QFETCH(QString, name);
        QFETCH(bool, reached);
        AppModelFixture app;
        AppModel &model = app.makeModel();
        AppSettings settings(SettingsSecrets::fromStore(*app.store), app.folder.path() + QStringLiteral("/settings"));
        model.barPages().setSecret(name, QStringLiteral("stored"));

        const PaneContext context = ModelBinding::paneContext(model, settings, pageId);
        QCOMPARE(context.secret(name), reached ? QStringLiteral("stored") : QString());

        context.setSecret(name, QStringLiteral("typed"));
        QCOMPARE(model.barPages().secret(name), reached ? QStringLiteral("typed") : QStringLiteral("stored"));
    }
};

QUILLMOR_TEST(PaneSecretsTest)
#include "PaneSecretsTest.moc"
