#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "mainwindow/Screenshot.h"
#include "feeds/weather/WeatherArea.h"
#include "settings/LocationSettingsPane.h"
#include "settings/SettingsBinding.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/labels/StatusLabel.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kSearch = QStringLiteral("/v1/search");

// A Location pane bound to a weather area whose place services are a loopback stub.
struct LocationBench {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    AppSettings settings{SettingsSecrets{[] { return std::optional<QString>(); },
                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::nowhere; }},
                         folder.path()};
    AreaContext context;
    WeatherArea weather{context, seams()};
    LocationSettingsPane pane{settings, QByteArrayLiteral("Europe/Amsterdam")};

    LocationBench()
    {
        SettingsBinding::bindLocation(pane, weather, settings);
        pane.show();
        pane.cityIChoose()->click();
    }
    WeatherArea::Seams seams()
    {
        const QUrl base = stub.url(QString());
        return {{}, base, base, base, base};
    }
};
} // namespace

class LocationPaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A coordinate that cannot be used is said beside its field while it is typed; an empty
    // field or a usable number says nothing.
    void coordinatesOutOfRange_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<bool>("latNote");
        QTest::addColumn<bool>("lonNote");
        QTest::newRow("empty") << "" << "" << false << false;
        QTest::newRow("usable, decimal comma") << "52,09" << "-4.9" << false << false;
        QTest::newRow("the edges") << "-90" << "180" << false << false;
        QTest::newRow("letters") << "abc" << "" << true << false;
        QTest::newRow("longitude too large") << "" << "999" << false << true;
        QTest::newRow("latitude past the pole") << "90.5" << "-180.01" << true << true;
        QTest::newRow("a trailing blank") << "52.37 " << "4.9" << true << false;
    }

    void coordinatesOutOfRange()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(bool, latNote);
        QFETCH(bool, lonNote);
        LocationBench bench;
        QTest::keyClicks(bench.pane.latitudeField(), lat);
        QTest::keyClicks(bench.pane.longitudeField(), lon);
        QCOMPARE(bench.settings.manualLat(), lat); // kept as typed all the same
        QCOMPARE(bench.pane.latitudeNote()->isVisible(), latNote);
        QCOMPARE(bench.pane.longitudeNote()->isVisible(), lonNote);
        if (latNote)
            QVERIFY(bench.pane.latitudeNote()->text().contains(QStringLiteral("from −90 to 90")));
        if (lonNote)
            QVERIFY(bench.pane.longitudeNote()->text().contains(QStringLiteral("from −180 to 180")));
    }

    // Once the typing rests, the city is looked up as the weather looks it up, and the pane
    // says what was found, that nothing was, or that the service could not be asked.
    void typedCitySaysWhatWasFound_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("said");
        QTest::newRow("found") << 200 << QByteArray(R"({"results":[{"name":"Utrecht","latitude":52.09,"longitude":5.12}]})")
                               << true << "Found Utrecht (52.09, 5.12).";
        QTest::newRow("nothing found") << 200 << QByteArray(R"({"results":[]})") << false
                                       << "No place called “Utrech” was found. Check the spelling, or type its latitude and longitude.";
    }

    void typedCitySaysWhatWasFound()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, found);
        QFETCH(QString, said);
        ScopedTimeScale fast(0.05);
        LocationBench bench;
        bench.stub.route(kSearch, {status, "application/json", answer, false, {}});
        QTest::keyClicks(bench.pane.cityField(), found ? QStringLiteral("Utrecht") : QStringLiteral("Utrech"));
        QTRY_COMPARE(bench.pane.placeNote()->text(), said);
        QVERIFY(bench.pane.placeNote()->isVisible());
        QCOMPARE(bench.pane.placeNote()->kind(), found ? StatusKind::ok : StatusKind::failed);
        QCOMPARE(bench.stub.requests(kSearch), 1); // one lookup for the whole word
        QTest::keyClicks(bench.pane.latitudeField(), QStringLiteral("abc"));
        bench.pane.resize(520, 480);
        QTRY_VERIFY(bench.pane.placeNote()->isVisible()); // the lookup after the latitude answers from what it kept
        Screenshot::save(&bench.pane, QStringLiteral("location-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // Usable coordinates need no lookup.
    void coordinatesNeedNoLookup()
    {
        ScopedTimeScale fast(0.05);
        LocationBench bench;
        QTest::keyClicks(bench.pane.latitudeField(), QStringLiteral("52.09"));
        QTest::keyClicks(bench.pane.longitudeField(), QStringLiteral("5.12"));
        QTest::keyClicks(bench.pane.cityField(), QStringLiteral("Home"));
        QTest::qWait(150);
        QCOMPARE(bench.stub.requests(kSearch), 0);
        QVERIFY(!bench.pane.placeNote()->isVisible());
    }
};

QUILLMOR_TEST(LocationPaneTest)
#include "LocationPaneTest.moc"
