/*
 * Checks the music page of the cube: a MusicControls widget built from CubePages::music over a
 * CubeScene's model, showing the cube area's nowPlaying. Tests that press buttons first start a
 * PrivateBus and skip when it cannot run. They then register a FakeMprisPlayer on it and hand the
 * controls a connection from bus.connect. The fake records the transport methods it receives in
 * player.calls and serves whatever status, metadata and volume the test sets on it. Each test
 * builds its own scene, model and controls, so nothing carries over between rows.
 */
#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/MusicControls.h"
#include "mainwindow/bindings/CubePages.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class MusicControlsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test function, as QtTest calls initTestCase first.
    void initTestCase() { ViewTestLook::apply(); }

    // The lines and the play button follow the cube area's nowPlaying.
    void showsWhatPlays_data()
    {
        // The row "playing without a track" shows what the last NowPlaying field does: when it is
        // false, the lines fall back to "Nothing playing" and a blank artist, while the first
        // field alone still picks the pause symbol.
        QTest::addColumn<AppleMusic::NowPlaying>("now");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        // An empty NowPlaying gives a title of "Nothing playing" and an artist line of one space,
        // not an empty string, with the play symbol.
        QTest::newRow("nothing") << AppleMusic::NowPlaying{} << "Nothing playing" << " " << "play.fill" << "Play";
        QTest::newRow("playing") << AppleMusic::NowPlaying{true, "So What", "Miles Davis", "Kind of Blue", true} << "So What"
                                 << "Miles Davis" << "pause.fill" << "Pause";
        // Title and artist hold HTML tags and must come back unchanged; the PlainText checks below
        // make sure the labels do not render them.
        QTest::newRow("paused, markup as text") << AppleMusic::NowPlaying{false, "<b>t</b>", "<i>a</i>", "", true} << "<b>t</b>"
                                                << "<i>a</i>" << "play.fill" << "Play";
        // A player that says it plays but names no track.
        QTest::newRow("playing without a track") << AppleMusic::NowPlaying{true, "x", "y", "", false} << "Nothing playing" << " "
                                                 << "pause.fill" << "Pause";
    }
    void showsWhatPlays()
    {
        QFETCH(AppleMusic::NowPlaying, now);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        CubeScene scene;
        AppModel &model = scene.model();
        // The controls are built before setNowPlaying, so each row checks that they follow a
        // change, not just the value present at construction.
        MusicControls controls(CubePages::music(model));
        model.cube().setNowPlaying(now);
        QCOMPARE(controls.titleLabel()->text(), title);
        QCOMPARE(controls.artistLabel()->text(), artist);
        QCOMPARE(controls.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(controls.artistLabel()->textFormat(), Qt::PlainText);
        // Symbol and accessible name flip together: play.fill with "Play" when not playing,
        // pause.fill with "Pause" when playing.
        QCOMPARE(MusicControls::symbolOf(controls.playPauseButton()), symbol);
        QCOMPARE(controls.playPauseButton()->accessibleName(), label);
        QVERIFY(!controls.playPauseButton()->icon().isNull());
        // The other four buttons keep the same accessible names in every row.
        QCOMPARE(controls.previousButton()->accessibleName(), QStringLiteral("Previous track"));
        QCOMPARE(controls.nextButton()->accessibleName(), QStringLiteral("Next track"));
        QCOMPARE(controls.quieterButton()->accessibleName(), QStringLiteral("Quieter"));
        QCOMPARE(controls.louderButton()->accessibleName(), QStringLiteral("Louder"));
    }

    // A transport command reaches the player, and its new state is read back at once.
    void transportReadsTheStateBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("play/pause") << "playPause" << "PlayPause";
        QTest::newRow("next") << "next" << "Next";
        QTest::newRow("previous") << "previous" << "Previous";
    }
    void transportReadsTheStateBack()
    {
        QFETCH(QString, button);
        QFETCH(QString, call);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        // The fake starts as playing "Before" by "Artist", and the model is seeded the same way,
        // so the pause symbol checked below holds before the press.
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"),
                               FakeMprisPlayer::track(QStringLiteral("Before"), QStringLiteral("Artist")));
        QVERIFY(player.isRegistered());
        CubeScene scene;
        AppModel &model = scene.model();
        model.cube().setNowPlaying({true, QStringLiteral("Before"), QStringLiteral("Artist"), {}, true});
        MusicControls controls(CubePages::music(model));
        controls.setBus(bus.connect(QStringLiteral("music-controls")));
        QCOMPARE(MusicControls::symbolOf(controls.playPauseButton()), QStringLiteral("pause.fill"));
        // What the player reports once it has the command.
        player.setPlaybackStatus(QStringLiteral("Paused"));
        // Status and metadata change before the click, so the only way the labels can show "After"
        // is by reading the player back after the command.
        player.setMetadata(FakeMprisPlayer::track(QStringLiteral("After"), QStringLiteral("Other")));
        QToolButton *pressed = button == u"playPause" ? controls.playPauseButton()
                               : button == u"next"    ? controls.nextButton()
                                                      : controls.previousButton();
        pressed->click();
        // QTRY waits because the command and the read-back finish asynchronously over the bus;
        // afterwards calls must hold exactly the one method named in the row.
        QTRY_COMPARE(controls.titleLabel()->text(), QStringLiteral("After"));
        QCOMPARE(player.calls, QStringList{call});
        QCOMPARE(controls.artistLabel()->text(), QStringLiteral("Other"));
        QCOMPARE(MusicControls::symbolOf(controls.playPauseButton()), QStringLiteral("play.fill"));
        QCOMPARE(controls.playPauseButton()->accessibleName(), QStringLiteral("Play"));
        // The model's nowPlaying is updated too, not just the labels; the album is empty because
        // the fake track was given none.
        QCOMPARE(model.cube().nowPlaying(), (AppleMusic::NowPlaying{false, "After", "Other", "", true}));
    }

    // Quieter and louder move the player's volume by 10 and read nothing back.
    void volumeStepsLeaveTheLinesAlone()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("Song")));
        QVERIFY(player.isRegistered());
        // Starting at 0.5, one quieter gives 0.5 − 0.1 = 0.4 and two louder give 0.6; the
        // comparisons use a 1e-9 tolerance because the sums are floating point.
        player.setVolume(0.5);
        CubeScene scene;
        AppModel &model = scene.model();
        const AppleMusic::NowPlaying shown{true, QStringLiteral("Shown"), QStringLiteral("A"), {}, true};
        model.cube().setNowPlaying(shown);
        MusicControls controls(CubePages::music(model));
        controls.setBus(bus.connect(QStringLiteral("music-controls")));
        // The spy counts nowPlayingChanged, which must stay at zero because volume presses read no
        // state back.
        QSignalSpy changes(&model.cube(), &CubeArea::nowPlayingChanged);
        controls.quieterButton()->click();
        QTRY_VERIFY(qAbs(player.volume() - 0.4) < 1e-9);
        controls.louderButton()->click();
        controls.louderButton()->click();
        QTRY_VERIFY(qAbs(player.volume() - 0.6) < 1e-9);
        // The volume presses reach the player without any of the method calls the fake records.
        QVERIFY(player.calls.isEmpty());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(controls.titleLabel()->text(), QStringLiteral("Shown"));
    }

    // A press that finds no player says so under the buttons (and shows nothing playing);
    // the next press that reaches one takes the sentence away.
    void pressWithoutAPlayerSaysSo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("play") << "playPause";
        QTest::newRow("louder") << "louder";
    }
    void pressWithoutAPlayerSaysSo()
    {
        QFETCH(QString, button);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        CubeScene scene;
        AppModel &model = scene.model();
        // No player is registered on the bus yet, so the first press finds nothing; "Gone" is the
        // stale track that should be cleared.
        model.cube().setNowPlaying({true, QStringLiteral("Gone"), QStringLiteral("A"), {}, true});
        MusicControls controls(CubePages::music(model));
        controls.setBus(bus.connect(QStringLiteral("music-controls")));
        // Shown so that isVisible can become true; a hidden top-level window reports its children
        // invisible.
        controls.show();
        QToolButton *pressed = button == u"louder" ? controls.louderButton() : controls.playPauseButton();
        QVERIFY(controls.noPlayerLabel()->isHidden());
        pressed->click();
        QTRY_VERIFY(controls.noPlayerLabel()->isVisible());
        QCOMPARE(controls.noPlayerLabel()->text(),
                 QStringLiteral("No music player is running on this computer, so nothing took the press."));
        // Only the play/pause row expects the title reset to "Nothing playing"; the louder row
        // leaves the title unchecked.
        if (button == u"playPause")
            QCOMPARE(controls.titleLabel()->text(), QStringLiteral("Nothing playing"));

        // The player appears only now, so a second press of the same button reaches it and must
        // hide the sentence again.
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Paused"), FakeMprisPlayer::track(QStringLiteral("Song")));
        QVERIFY(player.isRegistered());
        pressed->click();
        QTRY_VERIFY(controls.noPlayerLabel()->isHidden());
    }

    // The player may answer after the controls are gone.
    void answerAfterTheControlsAreGone()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Paused"), FakeMprisPlayer::track(QStringLiteral("Song")));
        CubeScene scene;
        AppModel &model = scene.model();
        // Held in a unique_ptr so the controls can be destroyed right after the click, while the
        // answer is still pending.
        auto controls = std::make_unique<MusicControls>(CubePages::music(model));
        controls->setBus(bus.connect(QStringLiteral("music-controls")));
        controls->playPauseButton()->click();
        controls.reset();
        // The command still reaches the player although its sender is gone.
        QTRY_COMPARE(player.calls, QStringList{QStringLiteral("PlayPause")});
        // A 100 ms wait gives any late reply time to arrive; the model, never seeded here, must
        // still hold the default NowPlaying.
        QTest::qWait(100);
        QCOMPARE(model.cube().nowPlaying(), AppleMusic::NowPlaying{});
    }
};

// The moc output included after this line is needed because a Q_OBJECT class is declared in this
// .cpp file.
QUILLMOR_TEST(MusicControlsTest)
#include "MusicControlsTest.moc"
