// The status report: its layout and what it must never print.
#include "maintenance/DoctorScene.h"

#include "cube/CubeArea.h"
#include "feeds/PageCatalogue.h"
#include "foundation/WireLog.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorReport.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QTest>

namespace {
// The report's lines after its first, which carries the time.
QStringList reportBody(AppModel &model, AppSettings &settings)
{
    QStringList lines = DoctorReport::text(model.doctor(), settings).split(QLatin1Char('\n'));
    const QString first = lines.takeFirst();
    if (!first.startsWith(QStringLiteral("Quillmor status report — ")))
        return {QStringLiteral("bad first line: ") + first};
    return lines;
}

const QString bindingsLine = QStringLiteral(
    "Bindings: knob turn → computer volume (Speakers, PulseAudio), knob press → play/pause in the music player; RozEzu 1 → "
    "previous cube card, 2 → next card, hold 3 → Standard page");
} // namespace

class DoctorReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_clock = std::make_unique<FakeClock>(); }
    void cleanup() { m_clock.reset(); }

    // What is empty is left out: no sections without lines, no empty output name.
    void noBarNeverRun()
    {
        WireLogCapture wire; // on, and empty
        DoctorScene scene(DoctorScene::Pairing::none);
        DoctorTestAccess::inputs(scene.model().doctor()).audioName = [] { return QString(); };
        QString noOutputName = bindingsLine;
        noOutputName.replace(QStringLiteral("(Speakers, PulseAudio)"), QStringLiteral("(PulseAudio)"));
        QCOMPARE(reportBody(scene.model(), scene.settings()),
                 (QStringList{"DiveVez -  @ -", "Bar cards: TIME, WORLD_TIME, CPU, MEMORY · published: false",
                              "Cube cards: weather · mode: timed · every 30 s", noOutputName, ""}));
    }

    void linesActivityAndWireLog()
    {
        WireLogCapture wire;
        DoctorScene scene;
        AppModel &model = scene.model();
        model.doctor().setDoctorItems({DoctorItem::make("DiveVez", "Connected", DoctorItem::State::ok, "fine"),
                                       DoctorItem::make("This computer", "Versions", DoctorItem::State::info, "Quillmor dev")});
        for (int i = 0; i < 30; ++i)
            model.say(QStringLiteral("entry %1").arg(i));
        const QStringList body = reportBody(model, scene.settings());
        QCOMPARE(body.value(0), QStringLiteral("DiveVez Desk bar \u2026" "0001 @ 127.0.x.x"));
        QCOMPARE(body.value(4), QStringLiteral("OK   [DiveVez] Connected: fine"));
        QCOMPARE(body.value(5), QStringLiteral("info [This computer] Versions: Quillmor dev"));
        QCOMPARE(body.value(6), QString());
        QCOMPARE(body.value(7), QStringLiteral("Recent activity:"));
        const QStringList activity = body.mid(8, 12);
        QCOMPARE(activity.size(), 12);
        QVERIFY2(activity.first().startsWith(QStringLiteral("  ")) && activity.first().endsWith(QStringLiteral(" entry 29")),
                 qPrintable(activity.first()));
        QVERIFY(activity.last().endsWith(QStringLiteral(" entry 18")));
        QCOMPARE(body.size(), 20); // nothing logged yet: no wire-log section

        // Five lines: all of them, indented; thirty-five: the last thirty.
        for (int i = 0; i < 35; ++i) {
            WireLog::shared().event(QStringLiteral("wire %1").arg(i));
            if (i != 4)
                continue;
            const QStringList five = reportBody(model, scene.settings()).mid(22);
            QCOMPARE(five.size(), 5);
            for (const QString &line : five)
                QVERIFY2(line.startsWith(QStringLiteral("  ")) && line.contains(QStringLiteral("wire ")), qPrintable(line));
        }
        const QStringList thirty = reportBody(model, scene.settings()).mid(22);
        QCOMPARE(thirty.size(), 30);
        QVERIFY(thirty.first().endsWith(QStringLiteral("wire 5")));
        QVERIFY(thirty.last().endsWith(QStringLiteral("wire 34")));
    }

    // Serials, addresses, tokens, network names, places and a refused password's length
    // planted in the lines, the activity and the wire log: none reaches the report.
    void nothingPrivateLeaves()
    {
        WireLogCapture wire;
        DoctorScene scene;
        scene.fixture.store->setHotspot(QString::fromLatin1(DoctorScene::serial), QStringLiteral("AndroidAP_1234"), QStringLiteral("hotspotpw"));
        scene.settings().setManualCity(QStringLiteral("Amsterdam"));
        scene.settings().setAccuWeatherKey(QStringLiteral("accu-key-777"));
        AppModel &model = scene.model();
        scene.attach({DoctorScene::module(QStringLiteral("VIVO_CUBE"), QString::fromLatin1(DoctorScene::cubeSerial))});
        CubeArea::ModuleWiFiMap wifi;
        wifi.insert(QString::fromLatin1(DoctorScene::cubeSerial), DiveVezSession::ModuleWiFi{QStringLiteral("HomeNet"), QStringLiteral("wifi-pass-9")});
        CubeAreaTestAccess::storeVivoWiFi(model.cube(), wifi);
        const QString token = scene.bar.token();
        // Every page's keys, whichever pages there are (Linear, AIS, GitHub, Jira, …).
        QStringList pageKeys;
        for (const PageInfo &page : PageCatalogue::all())
            for (const QString &name : page.secrets) {
                pageKeys << QStringLiteral("page-key-") + name;
                model.barPages().setSecret(name, pageKeys.last());
            }
        QVERIFY(pageKeys.size() >= 5);
        QStringList planted{
            QStringLiteral("Connected to \u201CHomeNet\u201D."),
            QStringLiteral("Set to the DiveVez's hotspot (AndroidAP_1234) but not connected."),
            QStringLiteral("-3°C Partly cloudy in Amsterdam"),
            QStringLiteral("cube Wi-Fi: wrong password (12 characters sent)"),
            QStringLiteral("No location or forecast. Set a city in Settings → Location & Units."),
            QStringLiteral("bar BAR00001 at 192.168.1.20 with ") + token + QStringLiteral(" and accu-key-777 and wifi-pass-9"),
        };
        // The page keys go first: the report keeps only the last activity lines, and there
        // are as many of them as the pages have secrets.
        QStringList answers;
        for (const QString &key : std::as_const(pageKeys))
            answers << QStringLiteral("a page answered with ") + key;
        planted = answers + planted;
        QList<DoctorItem> items;
        for (const QString &text : planted) {
            items << DoctorItem::make(QStringLiteral("DiveVez"), QStringLiteral("Planted"), DoctorItem::State::info, text);
            model.say(text);
            WireLog::shared().event(text);
        }
        model.doctor().setDoctorItems(items);
        const QString report = DoctorReport::text(model.doctor(), scene.settings());
        for (const QString &secret : {QStringLiteral("BAR00001"), QStringLiteral("CUBE0001"), QStringLiteral("192.168.1.20"),
                                      QStringLiteral("127.0.0.1"), token, QStringLiteral("HomeNet"), QStringLiteral("AndroidAP_1234"),
                                      QStringLiteral("Amsterdam"), QStringLiteral("(12 characters"), QStringLiteral("accu-key-777"),
                                      QStringLiteral("wifi-pass-9")}) {
            QVERIFY2(!report.contains(secret), qPrintable(secret));
        }
        for (const QString &key : std::as_const(pageKeys))
            QVERIFY2(!report.contains(key), qPrintable(key));
        QVERIFY(report.contains(QStringLiteral("Connected to \u201C<ssid>\u201D.")));
        // The program's own sentences (a line, an activity entry) name a settings pane, not a
        // place; in the wire log's line the place rule masks what follows the arrow.
        QVERIFY(report.contains(QStringLiteral("[DiveVez] Planted: No location or forecast. Set a city in Settings → Location & Units.")));
        QCOMPARE(report.count(QStringLiteral("Settings → Location & Units.")), 2);
        QVERIFY(report.contains(QStringLiteral("in <place>")));
    }

    // A feed that renews its token set writes it straight to the store, past the hub's copy:
    // the report masks the new set's tokens, which a log line carries alone.
    void renewedTokensMasked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tado") << QStringLiteral("tado-tokens");
        QTest::newRow("Netatmo") << QStringLiteral("netatmo-tokens");
        QTest::newRow("Strava") << QStringLiteral("strava-tokens");
        QTest::newRow("Google") << QStringLiteral("google-tokens");
    }
    void renewedTokensMasked()
    {
        QFETCH(QString, name);
        WireLogCapture wire;
        DoctorScene scene;
        AppModel &model = scene.model();
        model.barPages().setSecret(name, QStringLiteral(R"({"access":"first-access-1","refresh":"first-refresh-1","expiresAt":1})"));
        model.store().saveSecret(QStringLiteral(R"({"access":"renewed-access-2","refresh":"renewed-refresh-2","expiresAt":2})"), name, false);
        WireLog::shared().event(QStringLiteral("<- 401 for renewed-access-2; will refresh with renewed-refresh-2"));
        model.say(QStringLiteral("Signed in again with renewed-access-2"));

        const QString report = DoctorReport::text(model.doctor(), scene.settings());
        QVERIFY2(!report.contains(QStringLiteral("renewed-")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("<- 401 for <redacted>; will refresh with <redacted>")));
    }

private:
    std::unique_ptr<FakeClock> m_clock;
};

QUILLMOR_TEST(DoctorReportTest)
#include "DoctorReportTest.moc"
