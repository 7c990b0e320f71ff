#include "publishing/PagePublisher.h"
#include "publishing/PublishScene.h"

#include "core/AppModel.h"
#include "protocol/Proto.h"
#include "software/SoftwareArea.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QTest>

namespace {

const QJsonArray kTwoForeignPages{PublishScene::page("default", "Standard Mode"), PublishScene::page("w1", "Work"),
                                  PublishScene::page("w2", "Games")};

QJsonArray publishApps()
{
    return QJsonArray{QJsonObject{{QStringLiteral("packageName"), QStringLiteral("com.x.notes")}, {QStringLiteral("appName"), QStringLiteral("Notes")},
                                  {QStringLiteral("allowProfile"), true}}};
}

StepProgress::State publishStepState(const StepProgress &progress, const QString &id)
{
    for (const StepProgress::Step &step : progress.steps) {
        if (step.id == id)
            return step.state;
    }
    return StepProgress::State::pending;
}

// The model is linked and has read the bar's pages after connecting.
bool publishSceneLinkedAndRead(PublishScene &scene)
{
    return QTest::qWaitFor([&scene] {
        return scene.model().link().kind == DiveVezLink::State::Kind::connected && !scene.bar.received(Proto::actSceneDependsProfile).isEmpty();
    }, 15000);
}

} // namespace

class PublishRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void publishes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<bool>("placeKnown");
        QTest::addColumn<bool>("weatherUp");
        QTest::addColumn<QString>("sentKey"); // empty: act 1010 not sent
        QTest::addColumn<QString>("said");

        QTest::newRow("trimmed key, imperial, weather") << "  k3y-abc \n" << true << true << true << "k3y-abc"
                                                        << "The bar shows the Quillmor page: 5 cards · weather for Utrecht. ✓";
        QTest::newRow("key of spaces, no place") << " \t\n" << false << false << true << QString()
                                                 << "The bar shows the Quillmor page: 5 cards. ✓";
        QTest::newRow("weather service down") << QString() << false << true << false << QString()
                                              << "The bar shows the Quillmor page: 5 cards · weather for Utrecht. ✓";
    }
    void publishes()
    {
        QFETCH(QString, key);
        QFETCH(bool, imperial);
        QFETCH(bool, placeKnown);
        QFETCH(bool, weatherUp);
        QFETCH(QString, sentKey);
        QFETCH(QString, said);

        PublishScene scene;
        scene.serveBar(kTwoForeignPages, publishApps());
        scene.serveWeather(weatherUp);
        scene.settings->setCoreCards({"TIME", "WEATHER", "NEXT_LAYER", "MUSIC", "SENSE_TEMP", "APP:com.x.notes", "NOPE"});
        scene.settings->setAccuWeatherKey(key);
        scene.settings->setUnits(imperial ? AppSettings::Units::imperial : AppSettings::Units::metric);
        if (!placeKnown) {
            scene.settings->setManualCity(QString());
            scene.settings->setManualLat(QString());
            scene.settings->setManualLon(QString());
        }
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));
        model.publisher().refreshPages();
        QTRY_COMPARE(model.software().barApps().size(), 1);
        WireLogCapture wire;

        model.publisher().publishQuillmorPage();
        QVERIFY(model.isWorking());
        QVERIFY(scene.settles());

        QCOMPARE(model.statusLine(), said);
        const StepProgress progress = model.publisher().pageProgress();
        QVERIFY(progress.succeeded());
        QCOMPARE(progress.steps.at(2).note, QStringLiteral("5 cards"));
        QString problem;
        QCOMPARE(scene.uploadedAssets(&problem), (QStringList{"cover.png", "btn-next.png", "btn-music.png"}));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QList<QJsonObject> keys = scene.bar.received(Proto::actIntegratedConfigSet);
        QCOMPARE(keys.size(), sentKey.isEmpty() ? 0 : 1);
        if (!sentKey.isEmpty()) {
            const QJsonObject config = keys.first().value(QLatin1String("data")).toObject().value(QLatin1String("config")).toObject();
            QCOMPARE(config.value(QLatin1String("apiKey")).toString(), sentKey);
            QCOMPARE(config.value(QLatin1String("metric")).toBool(), !imperial);
            for (const QString &line : wire.lines())
                QVERIFY2(!line.contains(sentKey), qPrintable(line));
        }

        const QJsonArray pages = scene.savedPages();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("default"));
        const QJsonObject ours = pages.at(1).toObject();
        QCOMPARE(ours.value(QLatin1String("id")).toString(), QStringLiteral("quillmor.page"));
        const QJsonArray widgets = ours.value(QLatin1String("widget")).toArray();
        QCOMPARE(widgets.size(), 5); // no sense cube, one unknown id
        QCOMPARE(widgets.at(4).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Notes"));
        const QJsonObject weather = widgets.at(1).toObject().value(QLatin1String("param")).toObject();
        QCOMPARE(weather.value(QLatin1String("lat")).toString(), placeKnown ? QStringLiteral("52.0900") : QString());

        const QList<QJsonObject> switches = scene.bar.received(Proto::actTriggerProfileChange);
        QCOMPARE(switches.last().value(QLatin1String("data")).toString(), QStringLiteral("quillmor.page"));
        QCOMPARE(model.publisher().currentPageId(), std::optional<QString>(QStringLiteral("quillmor.page")));
        QVERIFY(scene.settings->quillmorPagePublished());
        QVERIFY(model.publisher().lastPagePublishedAt().has_value());
        // The lists are read again after the run.
        QTRY_VERIFY(wire.lines("--").filter(QStringLiteral("pages: ")).size() == 1);
    }

    void redrawsAPageTheBarShows()
    {
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode"), PublishScene::page("quillmor.page", "Quillmor")});
        scene.settings->setCoreCards({"CPU"});
        AppModel &model = scene.model();
        // After connecting, the bar is switched to our page: it shows it now.
        QTRY_COMPARE(model.publisher().currentPageId(), std::optional<QString>(QStringLiteral("quillmor.page")));
        int switchesBefore = scene.bar.received(Proto::actTriggerProfileChange).size();
        // The first switch (to the standard page) is refused; the second alone decides.
        int seen = 0;
        scene.bar.on(Proto::actTriggerProfileChange, [&seen](FakeBarConnection &connection, const QJsonObject &frame) {
            connection.reply(frame, {{QStringLiteral("code"), ++seen == 1 ? 500 : 200}});
        });
        model.publisher().publishQuillmorPage();
        QVERIFY(scene.settles());
        QVERIFY(model.publisher().pageProgress().succeeded());
        QStringList targets;
        const QList<QJsonObject> switches = scene.bar.received(Proto::actTriggerProfileChange);
        for (qsizetype i = switchesBefore; i < switches.size(); ++i)
            targets << switches.at(i).value(QLatin1String("data")).toString();
        QCOMPARE(targets, (QStringList{"default", "quillmor.page"}));
        QCOMPARE(model.statusLine(), QStringLiteral("The bar shows the Quillmor page: 1 cards · weather for Utrecht. ✓"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("failing"); // 0 cover upload, 1 icon upload, 2 save, 3 switch
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("uploads");
        QTest::newRow("cover upload refused") << 0 << "cover" << 1;
        QTest::newRow("first icon refused") << 1 << "icons" << 2;
        QTest::newRow("pages refused") << 2 << "pages" << 3;
        QTest::newRow("switch refused") << 3 << "show" << 3;
    }
    void failures()
    {
        QFETCH(int, failing);
        QFETCH(QString, step);
        QFETCH(int, uploads);

        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode")});
        scene.settings->setCoreCards({"TIME"});
        if (failing == 0)
            scene.uploads.queueReplies({{500, "refused"}});
        if (failing == 1)
            scene.uploads.queueReplies({{200, R"({"code":200})"}, {500, "refused"}});
        if (failing == 2)
            scene.bar.answer(Proto::actBatchSaveProfile, {{QStringLiteral("code"), 500}});
        if (failing == 3)
            scene.bar.answer(Proto::actTriggerProfileChange, {{QStringLiteral("code"), 500}});
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));

        model.publisher().publishQuillmorPage();
        QVERIFY(scene.settles());
        const StepProgress progress = model.publisher().pageProgress();
        QCOMPARE(publishStepState(progress, step), StepProgress::State::failed);
        QVERIFY(progress.failure.has_value());
        QCOMPARE(model.statusLine(), PagePublisher::publishFailedText + *progress.failure);
        bool after = false;
        for (const StepProgress::Step &s : progress.steps) {
            if (after)
                QCOMPARE(s.state, StepProgress::State::pending);
            after = after || s.id == step;
        }
        QCOMPARE(scene.uploads.requests().size(), uploads);
        QVERIFY(!scene.settings->quillmorPagePublished());
        QVERIFY(!model.publisher().lastPagePublishedAt().has_value());
        QVERIFY(!model.publisher().currentPageId().has_value());
    }

    void oneRunAtATime()
    {
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode")});
        // The save is held until the test lets it through.
        QList<std::pair<QPointer<FakeBarConnection>, QJsonObject>> held;
        scene.bar.on(Proto::actBatchSaveProfile, [&held](FakeBarConnection &connection, const QJsonObject &frame) {
            held.append({QPointer<FakeBarConnection>(&connection), frame});
        });
        scene.settings->setCoreCards({"TIME"});
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));

        model.publisher().publishQuillmorPage();
        QTRY_COMPARE(held.size(), 1);
        const StepProgress running = model.publisher().pageProgress();
        model.publisher().publishQuillmorPage();
        QCOMPARE(model.publisher().pageProgress(), running);
        // Another operation's hold ending mid-run leaves the model busy: no second run.
        model.holdWork().release();
        QVERIFY(model.isWorking());
        model.publisher().publishQuillmorPage();
        QCOMPARE(model.publisher().pageProgress(), running);

        held.first().first->reply(held.first().second);
        QVERIFY(scene.settles());
        QVERIFY(model.publisher().pageProgress().succeeded());
        QCOMPARE(scene.uploads.requests().size(), 3);
        QCOMPARE(scene.bar.received(Proto::actBatchSaveProfile).size(), 1);
    }

    void withoutABar()
    {
        AppModelFixture fixture;
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets{[] { return std::optional<QString>(); },
                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                             folder.path());
        settings.setCoreCards({"TIME"});
        AppModel &model = fixture.makeModel();
        model.setServiceSettings(&settings);
        model.publisher().publishQuillmorPage();
        QVERIFY(!model.isWorking());
        const StepProgress progress = model.publisher().pageProgress();
        QCOMPARE(progress.failure, std::optional<QString>(QStringLiteral("Pair a DiveVez first.")));
        QCOMPARE(progress.steps.size(), 1); // the record's own mark for a failure before any step
        QCOMPARE(progress.steps.first().state, StepProgress::State::failed);
    }

    void refreshKeepsAppsWhenTheirListFails()
    {
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode"), PublishScene::page("w1", "Work")}, publishApps());
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));
        model.publisher().refreshPages();
        QTRY_COMPARE(model.software().barApps().size(), 1);

        scene.bar.answer(Proto::actGetDiveVezConfig, {{QStringLiteral("code"), 500}});
        scene.bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("data"), QJsonArray{PublishScene::page("w2", "Games")}}});
        WireLogCapture wire;
        const QString statusBefore = model.statusLine();
        model.publisher().refreshPages();
        QTRY_COMPARE(wire.lines("--").filter(QStringLiteral("pages: ")), QStringList{QStringLiteral("pages: Games [w2]")});
        QCOMPARE(model.publisher().divevezPages().size(), 1);
        QCOMPARE(model.software().barApps().size(), 1);
        QCOMPARE(model.statusLine(), statusBefore);

        scene.bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("code"), 500}});
        model.publisher().refreshPages();
        QTRY_VERIFY(model.statusLine().startsWith(QStringLiteral("The bar did not answer when asked for its pages: ")));
        QCOMPARE(model.publisher().divevezPages().size(), 1);
    }

    void everyConnectionShowsThePage()
    {
        ScopedTimeScale quick(0.05);
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode"), PublishScene::page("quillmor.page", "Quillmor")});
        AppModel &model = scene.model();
        QTRY_COMPARE_WITH_TIMEOUT(scene.bar.received(Proto::actTriggerProfileChange).size(), 1, 15000);
        for (int reconnect = 2; reconnect <= 5; ++reconnect) {
            QTRY_VERIFY_WITH_TIMEOUT(model.link().kind == DiveVezLink::State::Kind::connected, 15000);
            scene.bar.closeConnections();
            QTRY_COMPARE_WITH_TIMEOUT(scene.bar.received(Proto::actTriggerProfileChange).size(), reconnect, 15000);
        }
        QCOMPARE(scene.bar.received(Proto::actSceneDependsProfile).size(), 5);
        QCOMPARE(model.publisher().currentPageId(), std::optional<QString>(QStringLiteral("quillmor.page")));
    }

    void hourlyCover()
    {
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode")});
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));
        {
            ScopedTimeScale quick(0.0001); // an hour is 0.36 s
            model.publisher().startDailyCoverRefresh();
            QVERIFY(model.publisher().coverRefreshRunning());
            QTest::qWait(1200); // three passes and more, while unpublished
            QCOMPARE(scene.uploads.requests().size(), 0);
        }
        // Once published, a restarted loop makes its first pass at once, and only one loop runs.
        scene.settings->setQuillmorPagePublished(true);
        model.publisher().startDailyCoverRefresh();
        QTRY_COMPARE_WITH_TIMEOUT(scene.uploads.requests().size(), 1, 10000);
        QTRY_COMPARE(model.statusLine(), QStringLiteral("Clock picture updated on the bar."));
        QVERIFY(model.publisher().lastCoverRefreshAt().has_value());
        QString problem;
        QCOMPARE(scene.uploadedAssets(&problem), QStringList{QStringLiteral("cover.png")});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTest::qWait(1000);
        QCOMPARE(scene.uploads.requests().size(), 1);

        model.publisher().stop();
        QVERIFY(!model.publisher().coverRefreshRunning());
    }

    void coverUploadRefused()
    {
        PublishScene scene;
        scene.serveBar({PublishScene::page("default", "Standard Mode")});
        scene.uploads.setReply(500, "nope");
        AppModel &model = scene.model();
        QVERIFY(publishSceneLinkedAndRead(scene));
        model.publisher().refreshQuillmorCover();
        QTRY_VERIFY(model.statusLine().startsWith(QStringLiteral("Could not update the clock picture: ")));
        QVERIFY(!model.publisher().lastCoverRefreshAt().has_value());
    }
};

QUILLMOR_TEST(PublishRunTest)
#include "PublishRunTest.moc"
