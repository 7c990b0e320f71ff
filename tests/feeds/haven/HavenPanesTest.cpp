#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/haven/Geo.h"
#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenPage.h"
#include "feeds/haven/HavenPlacesPane.h"
#include "feeds/haven/HavenSettings.h"
#include "support/LoopbackHttpStub.h"
#include "support/LoopbackWebSocketStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestPictures.h"
#include "views/labels/ElidedLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
HavenPlace panePlace(const QString &id, const QString &kind = QStringLiteral("terminal"))
{
    return HavenPlace{id, id.toUpper(), kind, {1, 2, 3, 4}, std::nullopt, {}, std::nullopt};
}

std::unique_ptr<HavenPlacesPane> paneOver(const QString &folder, QStringList *revealed = nullptr)
{
    HavenPlacesPane::Seams seams;
    seams.folder = folder;
    seams.sheet.map.tileTemplate = QString();
    seams.reveal = [revealed](const QString &path) {
        if (revealed)
            revealed->append(path);
    };
    auto pane = std::make_unique<HavenPlacesPane>(seams);
    pane->show();
    return pane;
}
} // namespace

// The places list and the Haven settings, offscreen.
class HavenPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without a file: the default place, the info line, "Create haven.json"; the first change
    // writes the file and both go.
    void missingFile()
    {
        QTemporaryDir dir;
        QStringList revealed;
        auto pane = paneOver(dir.path(), &revealed);
        QCOMPARE(pane->rows()->items(), QStringList{"rotterdam"});
        QVERIFY(pane->infoLine()->isVisible());
        QCOMPARE(pane->fileButton()->text(), QStringLiteral("Create haven.json"));
        QVERIFY(!pane->removeMark(0)->isEnabled());
        QCOMPARE(pane->summaryLabel(0)->text(), QStringLiteral("Sea port · ships from 200 m · RTM, ROTTERDAM"));

        pane->editPlace(0);
        QVERIFY(pane->sheet());
        pane->sheet()->portSegment()->click();
        pane->sheet()->lengthStepper()->setValue(150);
        pane->sheet()->saveButton()->click();
        QCOMPARE(pane->summaryLabel(0)->text(), QStringLiteral("Sea port · ships from 150 m · RTM, ROTTERDAM"));
        QVERIFY(!pane->infoLine()->isVisible());
        QCOMPARE(pane->fileButton()->text(), QStringLiteral("Show haven.json"));
        QCOMPARE(HavenPlaces::load(dir.path()).places.constFirst().minLength, 150);

        pane->fileButton()->click();
        QCOMPARE(revealed, QStringList{dir.path() + QStringLiteral("/haven.json")});
    }

    // An unusable file lists the default place too, but counts as read.
    void invalidFile()
    {
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("haven.json"), R"({"places":[]})");
        auto pane = paneOver(dir.path());
        QCOMPARE(pane->rows()->items(), QStringList{"rotterdam"});
        QVERIFY(!pane->infoLine()->isVisible());
        QCOMPARE(pane->fileButton()->text(), QStringLiteral("Show haven.json"));
        // Showing it leaves it as it is.
        pane->showFile();
        QCOMPARE(Fixture::read(dir.path() + QStringLiteral("/haven.json")), QByteArray(R"({"places":[]})"));
    }

    // Adding goes to the end and stops at six; removing asks, and Cancel changes nothing.
    void addAndRemove()
    {
        QTemporaryDir dir;
        QList<HavenPlace> five;
        for (int i = 1; i <= 5; ++i)
            five.append(panePlace(QStringLiteral("p%1").arg(i)));
        QVERIFY(!HavenPlaces::save(five, dir.path()));
        auto pane = paneOver(dir.path());
        QVERIFY(pane->addButton()->isEnabled());
        pane->addPlace();
        QVERIFY(pane->sheet());
        QCOMPARE(pane->sheet()->editor().isNew(), true);
        QTest::keyClicks(pane->sheet()->nameField(), QStringLiteral("P1"));
        QTest::mouseClick(pane->sheet()->map(), Qt::LeftButton, {}, QPoint(200, 150));
        pane->sheet()->saveButton()->click();
        QCOMPARE(pane->rows()->items(), (QStringList{"p1", "p2", "p3", "p4", "p5", "p1-2"}));
        QVERIFY(!pane->addButton()->isEnabled());

        const QByteArray before = Fixture::read(pane->panel().filePath());
        pane->askToRemove(2);
        QVERIFY(pane->removal());
        QCOMPARE(pane->removal()->text(), QStringLiteral("Remove P3?"));
        pane->removal()->reject();
        QCOMPARE(Fixture::read(pane->panel().filePath()), before);
        QCOMPARE(pane->rows()->items().size(), 6);
        pane->askToRemove(2);
        for (QAbstractButton *button : pane->removal()->buttons()) {
            if (pane->removal()->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        QTRY_COMPARE(pane->rows()->items(), (QStringList{"p1", "p2", "p4", "p5", "p1-2"}));
        QVERIFY(pane->addButton()->isEnabled());

        // A move is written too.
        Q_EMIT pane->rows()->moveRequested({0}, 2);
        QCOMPARE(::HavenPlaces::load(dir.path()).places.at(1).id, QStringLiteral("p1"));
    }

    // A failed write keeps the rows and says why; the next good one clears it.
    void failedSave()
    {
        QTemporaryDir dir;
        QVERIFY(!HavenPlaces::save({panePlace(QStringLiteral("a")), panePlace(QStringLiteral("b"))}, dir.path()));
        auto pane = paneOver(dir.path());
        const QString file = pane->panel().filePath();
        QFile::remove(file);
        QVERIFY(QDir().mkdir(file)); // a folder where the file goes: no write can replace it
        Q_EMIT pane->rows()->moveRequested({0}, 2);
        QCOMPARE(pane->rows()->items(), (QStringList{"a", "b"}));
        QVERIFY(pane->errorLine()->isVisible());
        QVERIFY(pane->errorLine()->text().startsWith(QStringLiteral("Could not save: ")));
        QVERIFY(QDir().rmdir(file));
        Q_EMIT pane->rows()->moveRequested({0}, 2);
        QCOMPARE(pane->rows()->items(), (QStringList{"b", "a"}));
        QVERIFY(!pane->errorLine()->isVisible());
    }

    // The key row and the live line follow the feed: missing, saved, connected, errors, and
    // back to saved 60 s after the last message.
    void settings()
    {
        ScopedTimeScale scale(0.01);
        FakeClock clock;
        QTemporaryDir dir;
        LoopbackWebSocketStub stub;
        QString key;
        FeedContext feedContext;
        feedContext.pageId = QStringLiteral("haven");
        feedContext.secret = [&key](const QString &) { return key; };
        feedContext.pageWanted = [] { return true; };
        HavenFeed feed(feedContext, HavenFeed::Seams{stub.url(), std::nullopt, dir.path()});
        SettingsSecrets none{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        AppSettings appSettings(none, dir.path());
        PaneContext context{QStringLiteral("haven"), appSettings};
        context.secret = [&key](const QString &) { return key; };
        context.setSecret = [&key](const QString &, const QString &value) { key = value; };
        context.feed = &feed;
        HavenPlacesPane::Seams places;
        places.folder = dir.path();
        places.sheet.map.tileTemplate = QString();
        HavenSettings pane(context, places);
        pane.show();
        QCOMPARE(pane.keyRow()->title(), QStringLiteral("aisstream.io key"));
        QVERIFY(pane.keyRow()->isEmpty());
        QCOMPARE(CredentialRow::mark(true, false, HavenSettings::keyStatus(&feed)).label, QStringLiteral("Missing"));
        QCOMPARE(pane.liveLabel()->text(), QStringLiteral("Saved. Connects while Haven is on the bar."));

        key = QStringLiteral("k1");
        feed.start();
        QTRY_COMPARE(stub.subscriptions().size(), 1);
        stub.send(R"({"MessageType":"PositionReport","MetaData":{"MMSI":1,"latitude":1,"longitude":2},"Message":{"PositionReport":{}}})");
        QTRY_COMPARE(pane.liveLabel()->text(), QStringLiteral("Connected · 1 messages"));
        QCOMPARE(pane.liveLabel()->kind(), StatusKind::ok);
        QCOMPARE(HavenSettings::keyStatus(&feed), CredentialStatus::working);

        clock.advance(59);
        QTest::qWait(Timing::msecs(HavenSettings::liveSeconds) * 2);
        QCOMPARE(pane.liveLabel()->text(), QStringLiteral("Connected · 1 messages"));
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(pane.liveLabel()->text(), QStringLiteral("Saved. Connects while Haven is on the bar."),
                                  Timing::msecs(HavenSettings::liveSeconds) + 500);
        QCOMPARE(HavenSettings::keyStatus(&feed), CredentialStatus::unchecked);

        // A places error shows alone; a stream error wins over it.
        Fixture::write(dir.path(), QStringLiteral("haven.json"), "{}");
        feed.refreshPlaces();
        QTRY_VERIFY(pane.liveLabel()->text().startsWith(QStringLiteral("haven.json: ")));
        QCOMPARE(pane.liveLabel()->kind(), StatusKind::failed);
        QCOMPARE(HavenSettings::keyStatus(&feed), CredentialStatus::unchecked);
        // The changed file ended the connection; the next one is refused with a reason.
        QTRY_COMPARE_WITH_TIMEOUT(stub.subscriptions().size(), 2, 3000);
        stub.close(4000, QStringLiteral("Quota"));
        QTRY_COMPARE(pane.liveLabel()->text(), QStringLiteral("aisstream.io: Quota"));
        QCOMPARE(HavenSettings::keyStatus(&feed), CredentialStatus::failed);
        feed.stop();
    }

    // The pane and the editor as pictures, for a look by eye: with QUILLMOR_HAVEN_SHOTS set to
    // a folder, haven-settings.png, place-editor.png (tiles from a stub) and
    // place-editor-offline.png go there.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("QUILLMOR_HAVEN_SHOTS");
        if (folder.isEmpty())
            QSKIP("QUILLMOR_HAVEN_SHOTS names no folder for the pictures");
        QTemporaryDir dir;
        SettingsSecrets none{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        AppSettings appSettings(none, dir.path());
        PaneContext context{QStringLiteral("haven"), appSettings};
        context.secret = [](const QString &) { return QStringLiteral("0123456789abcdef0123"); };
        HavenPlace terminal{QStringLiteral("nijmegen"), QStringLiteral("Nijmegen"), QStringLiteral("terminal"), Geo::box(51.85, 5.86, 1),
                            Geo::box(51.85, 5.86, 20), {QStringLiteral("NIJMEGEN"), QStringLiteral("NLNIJ")}, std::nullopt};
        QVERIFY(!HavenPlaces::save({HavenPlaces::defaults().constFirst(), terminal}, dir.path()));
        HavenPlacesPane::Seams places;
        places.folder = dir.path();
        HavenSettings pane(context, places);
        pane.resize(620, 640);
        pane.show();
        QVERIFY(pane.grab().save(folder + QStringLiteral("/haven-settings.png")));

        // Tiles from a stub: one picture of water blue.
        const QByteArray png = TestPictures::png(QSize(256, 256), QColor(170, 211, 223));
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/tile.png"), LoopbackHttpStub::Answer{200, "image/png", png, false, {}});
        for (const bool online : {true, false}) {
            HavenPlaceSheet::Seams seams;
            seams.map.tileTemplate = online ? stub.url(QStringLiteral("/tile.png")).toString() + QStringLiteral("?z={z}&x={x}&y={y}") : QString();
            seams.map.cacheFolder = dir.path() + QStringLiteral("/tiles");
            HavenPlaceSheet sheet(HavenPlaces::defaults().constFirst(), false, {}, {}, seams);
            sheet.setAttribute(Qt::WA_DeleteOnClose, false);
            sheet.show();
            sheet.areaSlider()->setValue(1200);
            sheet.map()->grab();
            QTest::qWait(300);
            QVERIFY(sheet.grab().save(folder + (online ? QStringLiteral("/place-editor.png") : QStringLiteral("/place-editor-offline.png"))));
        }
    }
};

QUILLMOR_TEST(HavenPanesTest)
#include "HavenPanesTest.moc"
