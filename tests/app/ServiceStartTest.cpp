#include "app/AppFixture.h"
#include "app/ServiceStart.h"
#include "cube/CubeArea.h"
#include "hub/BarPages.h"
#include "maintenance/MaintenanceArea.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// Settings as the start-up reads them.
struct StubSettings {
    qint64 layers = 1;
    bool firewall = false;
    qint64 vivoLayerCount() const { return layers; }
    bool barFirewall() const { return firewall; }
};

// A model whose areas write down every call the start-up makes, in one list, in order.
struct RecordingModel {
    QStringList calls;
    const StubSettings *given = nullptr;

    // One area: what it is asked to start, named "area.start".
    struct Area {
        RecordingModel &model;
        QString name;
        void note(const QString &start) { model.calls << name + u'.' + start; }
    };
    struct Cube : Area {
        int layers = 1;
        int lastPublishedVivoLayers() const { return layers; }
        void setLastPublishedVivoLayers(int value)
        {
            layers = value;
            note(QStringLiteral("lastPublishedVivoLayers=%1").arg(value));
        }
        void startMusicPolling() { note(QStringLiteral("music")); }
        void resumeCubeRotation() { note(QStringLiteral("rotation")); }
    };
    struct Publisher : Area {
        void startDailyCoverRefresh() { note(QStringLiteral("cover")); }
    };
    struct Hub : Area {
        void startClaudeWatch() { note(QStringLiteral("claude")); }
        void startBarDataServer() { note(QStringLiteral("dataServer")); }
    };
    struct Maintenance : Area {
        void startPresence() { note(QStringLiteral("presence")); }
        void setBarFirewall(bool on) { note(on ? QStringLiteral("firewall=on") : QStringLiteral("firewall=off")); }
        void startBarCycle() { note(QStringLiteral("barCycle")); }
    };

    Cube cubeArea{{*this, QStringLiteral("cube")}};
    Publisher publisherArea{{*this, QStringLiteral("publisher")}};
    Hub hub{{*this, QStringLiteral("barPages")}};
    Maintenance maintenanceArea{{*this, QStringLiteral("maintenance")}};

    Cube &cube() { return cubeArea; }
    Publisher &publisher() { return publisherArea; }
    Hub &barPages() { return hub; }
    Maintenance &maintenance() { return maintenanceArea; }

    void setServiceSettings(const StubSettings *settings)
    {
        given = settings;
        calls << QStringLiteral("serviceSettings");
    }
};

} // namespace

class ServiceStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsInOrder_data()
    {
        QTest::addColumn<int>("publishedLayers");
        QTest::addColumn<qint64>("settingsLayers");
        QTest::addColumn<bool>("firewall");
        QTest::addColumn<int>("layersAfter");
        QTest::addColumn<QString>("firewallCall");
        QTest::newRow("settings ask for more layers") << 1 << qint64(3) << true << 3 << QStringLiteral("firewall=on");
        QTest::newRow("more were published") << 4 << qint64(2) << false << 4 << QStringLiteral("firewall=off");
    }

    // The firewall is told its setting whether on or off; the layer count never drops.
    void startsInOrder()
    {
        QFETCH(int, publishedLayers);
        QFETCH(qint64, settingsLayers);
        QFETCH(bool, firewall);
        QFETCH(int, layersAfter);
        QFETCH(QString, firewallCall);
        RecordingModel model;
        model.cube().layers = publishedLayers;
        StubSettings settings{settingsLayers, firewall};
        ServiceStart::run(model, settings);
        const QStringList expected{
            QStringLiteral("serviceSettings"),
            QStringLiteral("cube.lastPublishedVivoLayers=%1").arg(layersAfter),
            QStringLiteral("cube.music"),
            QStringLiteral("publisher.cover"),
            QStringLiteral("barPages.claude"),
            QStringLiteral("barPages.dataServer"),
            QStringLiteral("maintenance.presence"),
            QStringLiteral("cube.rotation"),
            QStringLiteral("maintenance.") + firewallCall,
            QStringLiteral("maintenance.barCycle"),
        };
        QCOMPARE(model.calls, expected);
    }

    // The real delegate: models made once, the power-state observer made before the
    // services, and the settings handed to the model. The Claude watch, started before the
    // data server restarts the hub, outlives that restart and any later one.
    void delegateStartsServicesOnceLaunched()
    {
        AppFixture fixture;
        AppDelegate &delegate = fixture.delegate();
        delegate.settings().setBarFirewall(true);
        delegate.settings().setVivoLayerCount(3);
        fixture.launch();
        AppModel &model = delegate.model();
        QCOMPARE(fixture.powerStateCreations, 1);
        QCOMPARE(model.serviceSettings(), &delegate.settings());
        QCOMPARE(model.cube().lastPublishedVivoLayers(), 3);
        QVERIFY(model.maintenance().barFirewallWanted());
        QCOMPARE(&delegate.model(), &model);
        QVERIFY(model.barPages().claudeWatchRunning());
        model.barPages().start();
        model.barPages().stop();
        QVERIFY(model.barPages().claudeWatchRunning());
    }
};

QUILLMOR_TEST(ServiceStartTest)
#include "ServiceStartTest.moc"
