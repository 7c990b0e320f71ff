#include "app/AppFixture.h"
#include "app/ServiceStart.h"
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

// A model that writes down every call the start-up makes, in order.
struct RecordingModel {
    QStringList calls;
    int layers = 1;
    const StubSettings *given = nullptr;

    void setServiceSettings(const StubSettings *settings)
    {
        given = settings;
        calls << QStringLiteral("serviceSettings");
    }
    int lastPublishedVivoLayers() const { return layers; }
    void setLastPublishedVivoLayers(int value)
    {
        layers = value;
        calls << QStringLiteral("lastPublishedVivoLayers=%1").arg(value);
    }
    void startMusicPolling(const StubSettings *s) { note(QStringLiteral("music"), s); }
    void startDailyCoverRefresh(const StubSettings *s) { note(QStringLiteral("cover"), s); }
    void startClaudeWatch(const StubSettings *s) { note(QStringLiteral("claude"), s); }
    void startBarDataServer(const StubSettings *s) { note(QStringLiteral("dataServer"), s); }
    void startPresence(const StubSettings *s) { note(QStringLiteral("presence"), s); }
    void resumeCubeRotation() { calls << QStringLiteral("cubeRotation"); }
    void setBarFirewall(bool on) { calls << (on ? QStringLiteral("firewall=on") : QStringLiteral("firewall=off")); }
    void startBarCycle(const StubSettings *s) { note(QStringLiteral("barCycle"), s); }

    void note(const QString &name, const StubSettings *settings)
    {
        calls << (settings == given ? name : name + QStringLiteral(" (other settings)"));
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
        model.layers = publishedLayers;
        StubSettings settings{settingsLayers, firewall};
        ServiceStart::run(model, settings);
        const QStringList expected{
            QStringLiteral("serviceSettings"),
            QStringLiteral("lastPublishedVivoLayers=%1").arg(layersAfter),
            QStringLiteral("music"),
            QStringLiteral("cover"),
            QStringLiteral("claude"),
            QStringLiteral("dataServer"),
            QStringLiteral("presence"),
            QStringLiteral("cubeRotation"),
            firewallCall,
            QStringLiteral("barCycle"),
        };
        QCOMPARE(model.calls, expected);
    }

    // The real delegate: models made once, the power-state observer made before the
    // services, and the settings handed to the model.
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
        QCOMPARE(model.lastPublishedVivoLayers(), 3);
        QVERIFY(model.barFirewallWanted());
        QCOMPARE(&delegate.model(), &model);
    }
};

QUILLMOR_TEST(ServiceStartTest)
#include "ServiceStartTest.moc"
