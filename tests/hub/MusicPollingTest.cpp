#include "cube/CubeArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The cube area's music polling against a fake player on a bus of the test's own, with the
// bar's fetch ages, idleness and the window's page set by the test.
struct MusicBench {
    PrivateBus bus;
    std::unique_ptr<FakeMprisPlayer> player;
    QDBusConnection connection = QDBusConnection(QString());
    QTemporaryDir folder;
    AppSettings settings{SettingsSecrets{[] { return std::optional<QString>(); },
                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                         folder.path()};
    AreaContext context = [this] {
        AreaContext c;
        c.settings = &settings;
        return c;
    }();
    CubeArea cube{context};
    std::optional<double> musicAge;
    std::optional<double> homeAge;
    bool idle = false;
    bool cubeCardsShown = false;

    bool ready()
    {
        if (!bus.isRunning())
            return false;
        player = std::make_unique<FakeMprisPlayer>(bus, QStringLiteral("polltest"), QStringLiteral("Playing"),
                                                   FakeMprisPlayer::track(QStringLiteral("Song"), QStringLiteral("Band")));
        connection = bus.connect(QStringLiteral("poller"));
        settings.setVivoThemes({QStringLiteral("weather")});
        CubeArea::MusicSources sources;
        sources.secondsSinceHit = [this](const QString &page) {
            return page == QLatin1String("music") ? musicAge : page == QLatin1String("home") ? homeAge : std::nullopt;
        };
        sources.idle = [this] { return idle; };
        sources.showingCubeCards = [this] { return cubeCardsShown; };
        sources.nowPlaying = [this] { return AppleMusic::nowPlaying(connection); };
        cube.setMusicSources(std::move(sources));
        if (!player->isRegistered())
            return false;
        // How many reads of the player's properties one question makes.
        TestTask::finish(AppleMusic::nowPlaying(connection));
        perQuestion = std::max(1, player->statusReads);
        player->statusReads = 0;
        return true;
    }
    int perQuestion = 1;
    // The questions asked of the player.
    int reads() const { return player->statusReads / perQuestion; }
    // Reads during `ms` of real time.
    int readsDuring(int ms)
    {
        const int before = reads();
        QTest::qWait(ms);
        return reads() - before;
    }
};

} // namespace

class MusicPollingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rhythms()
    {
        ScopedTimeScale fast(0.1); // 3 s → 300 ms, 30 s → 3 s, 60 s → 6 s; the player's answer 50 ms
        MusicBench bench;
        if (!bench.ready())
            QSKIP("no private bus");
        QSignalSpy changes(&bench.cube, &CubeArea::nowPlayingChanged);
        bench.cube.startMusicPolling();
        bench.cube.startMusicPolling(); // one loop only

        // Nothing fresh, nothing wanted: no question at all.
        QCOMPARE(bench.readsDuring(300), 0);

        // The bar fetched the music page: a poke wakes it, then every 3 s.
        bench.musicAge = 1;
        bench.cube.musicWake().signal();
        const int polled = bench.readsDuring(1000);
        QVERIFY2(polled >= 3 && polled <= 5, qPrintable(QString::number(polled)));
        // Equal answers are assigned once.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(bench.cube.nowPlaying().title, QStringLiteral("Song"));

        // 60 s after the fetch it stops; with the home page fresh, one per 30 s.
        bench.musicAge = 60;
        bench.homeAge = 100;
        QCOMPARE(bench.readsDuring(2000), 1);
        bench.homeAge.reset();
        QTest::qWait(1500); // the rest of the 30-s wait
        QCOMPARE(bench.readsDuring(2500), 0);
    }

    void idleAndTheCubeCards()
    {
        ScopedTimeScale fast(0.1);
        MusicBench bench;
        if (!bench.ready())
            QSKIP("no private bus");
        // A music card on the cube wants music, but not while the session is locked.
        bench.settings.setVivoThemes({QStringLiteral("music")});
        bench.idle = true;
        bench.cube.startMusicPolling();
        QCOMPARE(bench.readsDuring(300), 0);
        QVERIFY(!bench.cube.musicWanted());
        bench.idle = false;
        QVERIFY(bench.cube.musicWanted());

        // The cube cards page on the music kind wakes it at once.
        bench.settings.setVivoThemes({QStringLiteral("weather")});
        bench.cubeCardsShown = true;
        QCOMPARE(bench.readsDuring(200), 0);
        bench.cube.setSelectedAddon(Theme::music);
        QTRY_VERIFY_WITH_TIMEOUT(bench.reads() >= 2, 700);
        // Without settings, the cube's last package names the card.
        bench.cubeCardsShown = false;
        bench.context.settings = nullptr;
        QVERIFY(!bench.cube.musicWanted());
        bench.cube.setVivoLayerNames({QStringLiteral("Music")});
        QVERIFY(bench.cube.musicWanted());
    }
};

QUILLMOR_TEST(MusicPollingTest)
#include "MusicPollingTest.moc"
