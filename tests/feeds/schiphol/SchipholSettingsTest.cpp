#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholHarness.h"
#include "feeds/schiphol/SchipholSettings.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/ViewTestLook.h"
#include "views/CredentialEditor.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "design/SymbolView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>

namespace {
// The Schiphol pane over a harnessed feed; saved secrets go where the feed reads them.
struct SchipholPaneBench {
    SchipholHarness h;
    std::unique_ptr<AppSettings> settings;
    QStringList saved;
    bool inFiles = false;

    SchipholPaneBench()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, h.folder.path());
    }
    std::unique_ptr<SchipholSettings> pane()
    {
        PaneContext context{.pageId = QStringLiteral("schiphol"),
                            .settings = *settings,
                            .secret = [this](const QString &name) { return h.secrets.value(name); },
                            .setSecret =
                                [this](const QString &name, const QString &value) {
                                    saved << name;
                                    h.secrets.insert(name, value);
                                },
                            .secretsInFiles = inFiles,
                            .feed = h.feed.get()};
        return std::make_unique<SchipholSettings>(context);
    }
};

void enter(CredentialRow *row, const QString &value)
{
    row->openEditor();
    QVERIFY(row->editor());
    row->editor()->field()->setText(value);
    row->editor()->saveButton()->click();
}

// Both rows show the mark of `status`.
bool marked(const SchipholSettings &pane, CredentialStatus status)
{
    for (CredentialRow *row : {pane.idRow(), pane.keyRow()}) {
        if (row->markView()->accessibleName() != CredentialRow::mark(row->isEmpty(), true, status).label)
            return false;
    }
    return true;
}

void schipholPictures(QWidget *pane, const QString &name)
{
    pane->resize(560, pane->sizeHint().height());
    QApplication::setPalette(ViewTestLook::light());
    QVERIFY(!Screenshot::save(pane, name + QStringLiteral("-light")).isEmpty());
    QPalette dark = ViewTestLook::dark();
    dark.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff)); // as the app's dark look has it
    QApplication::setPalette(dark);
    pane->setPalette(dark);
    QCoreApplication::processEvents();
    QVERIFY(!Screenshot::save(pane, name + QStringLiteral("-dark")).isEmpty());
    QApplication::setPalette(ViewTestLook::light());
    pane->setPalette(ViewTestLook::light());
    QCoreApplication::processEvents();
}
} // namespace

// The Schiphol settings pane offscreen: its lines and marks through the feed's states.
class SchipholSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void statesFromEmptyToWorking()
    {
        FakeClock clock;
        SchipholPaneBench bench;
        auto pane = bench.pane();
        pane->show();
        QVERIFY(pane->redrawing());
        QVERIFY(pane->idRow()->isEmpty() && pane->keyRow()->isEmpty());
        QCOMPARE(pane->trafficStatus()->text(), QStringLiteral("Starts while Schiphol is on the bar."));
        QCOMPARE(pane->trafficStatus()->kind(), StatusKind::info);
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("No key: runways and traffic only."));
        QCOMPARE(pane->boardStatus()->kind(), StatusKind::info);
        QVERIFY(marked(*pane, CredentialStatus::unchecked));
        QCOMPARE(pane->timetableSection()->footer()->text(),
                 QStringLiteral("A free Public Flight API application. Kept in this computer's keyring and sent only to Schiphol."));
        QVERIFY(pane->portalLink()->text().contains(QStringLiteral(">Get a Key at developer.schiphol.nl<")));
        QVERIFY(pane->portalLink()->text().contains(QStringLiteral("href=\"https://developer.schiphol.nl\"")));
        const QString details = pane->details()->content()->findChild<QLabel *>()->text();
        QVERIFY(details.startsWith(QStringLiteral("Aircraft positions from adsb.lol (open ADS-B data, no key)")));
        QVERIFY(details.contains(QStringLiteral("come from adsbdb.com. Runways in use")));
        schipholPictures(pane.get(), "schiphol-pane-empty");

        // Only the id: saved at once, the feed told (its change signal redraws), the line unchanged.
        QSignalSpy told(bench.h.feed.get(), &Feed::changed);
        enter(pane->idRow(), QStringLiteral("  my-client-id "));
        QCOMPARE(bench.saved, QStringList({SchipholFeed::idName}));
        QCOMPARE(bench.h.secrets.value(SchipholFeed::idName), QStringLiteral("my-client-id"));
        QCOMPARE(told.count(), 1);
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("No key: runways and traffic only."));

        enter(pane->keyRow(), QStringLiteral("s3cret+key&more"));
        QCOMPARE(bench.saved, QStringList({SchipholFeed::idName, SchipholFeed::keyName}));
        QVERIFY(bench.h.feed->hasCredentials());
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("Saved. Fetched while Schiphol is on the bar."));

        // A fetch with 37 aircraft, read 12.7 s later.
        QList<QJsonObject> many;
        for (int i = 0; i < 37; ++i)
            many.append(QJsonObject{{"hex", QString::number(i)}, {"lat", 52.3}, {"lon", 4.7 + i * 0.001}});
        QJsonArray list;
        for (const QJsonObject &one : many)
            list.append(one);
        bench.h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(QJsonDocument(QJsonObject{{"ac", list}}).toJson()));
        QVERIFY(TestTask::finish(bench.h.feed->trafficPass()).done);
        clock.advanceMs(12700);
        QTRY_COMPARE_WITH_TIMEOUT(pane->trafficStatus()->text(), QStringLiteral("Live · 37 aircraft around the field · 12 s ago"), 4000);
        QCOMPARE(pane->trafficStatus()->kind(), StatusKind::ok);

        // A good board pass with 4 arrivals and 6 departures.
        bench.h.stub.route("/oauth/token", LoopbackHttpStub::json(R"({"access_token":"t"})"));
        const auto page = [](int count) {
            QJsonArray flights;
            for (int i = 0; i < count; ++i)
                flights.append(QJsonObject{{"flightName", QStringLiteral("KL%1").arg(i)},
                                           {"scheduleDateTime", QStringLiteral("2026-03-14T11:%1:00+01:00").arg(10 + i)}});
            return QJsonDocument(QJsonObject{{"flights", flights}}).toJson();
        };
        bench.h.stub.queue("/public/public-flights/v4/flights", LoopbackHttpStub::json(page(4)));
        bench.h.stub.queue("/public/public-flights/v4/flights", LoopbackHttpStub::json(page(6)));
        QVERIFY(TestTask::finish(bench.h.feed->boardPass()).done);
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("Timetable · 10 flights"));
        QCOMPARE(pane->boardStatus()->kind(), StatusKind::ok);
        QVERIFY(marked(*pane, CredentialStatus::working));
        schipholPictures(pane.get(), "schiphol-pane-working");

        // Refused: the sentence in the failed style, both marks failed.
        bench.h.stub.route("/oauth/token", LoopbackHttpStub::json("{}", 401));
        bench.h.stub.route("/public-flights/flights", LoopbackHttpStub::json("{}", 403));
        bench.h.feed->credentialsDidChange();
        QVERIFY(TestTask::finish(bench.h.feed->boardPass()).done);
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("Schiphol did not accept this ID and key."));
        QCOMPARE(pane->boardStatus()->kind(), StatusKind::failed);
        QVERIFY(marked(*pane, CredentialStatus::failed));
        schipholPictures(pane.get(), "schiphol-pane-failed");

        // The traffic's failure in its own line.
        bench.h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json("{}", 502));
        QVERIFY(TestTask::finish(bench.h.feed->trafficPass()).done);
        QCOMPARE(pane->trafficStatus()->text(), QStringLiteral("adsb.lol answered 502"));
        QCOMPARE(pane->trafficStatus()->kind(), StatusKind::failed);

        pane->hide();
        QVERIFY(!pane->redrawing());
    }

    // Stored secrets are read once at creation; removing one empties the board at once.
    void removingTheKey()
    {
        SchipholPaneBench bench;
        bench.h.secrets = {{SchipholFeed::idName, "id"}, {SchipholFeed::keyName, "key"}};
        auto pane = bench.pane();
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("Saved. Fetched while Schiphol is on the bar."));
        QVERIFY(!pane->keyRow()->isEmpty());
        pane->keyRow()->askToRemove();
        QMessageBox *question = pane->keyRow()->removalQuestion();
        QVERIFY(question);
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == u"Remove")
                button->click();
        }
        QTRY_VERIFY(pane->keyRow()->isEmpty());
        QCOMPARE(bench.h.secrets.value(SchipholFeed::keyName), QString());
        QVERIFY(!bench.h.feed->hasCredentials());
        QCOMPARE(pane->boardStatus()->text(), QStringLiteral("No key: runways and traffic only."));
    }

    void fileBackendFooter()
    {
        SchipholPaneBench bench;
        bench.inFiles = true;
        auto pane = bench.pane();
        QCOMPARE(pane->timetableSection()->footer()->text(),
                 QStringLiteral("A free Public Flight API application. Kept in a private file on this computer and sent only to Schiphol."));
    }

    void lines()
    {
        QCOMPARE(SchipholSettings::liveLine(1, 0), QStringLiteral("Live · 1 aircraft around the field · 0 s ago"));
        QCOMPARE(SchipholSettings::timetableLine(0), QStringLiteral("Timetable · 0 flights"));
    }
};

QUILLMOR_TEST(SchipholSettingsTest)
#include "SchipholSettingsTest.moc"
