/*
 * Checks that the music-script runner turns each known script into the matching MPRIS method call
 * on a fake player on a private D-Bus. It also checks that each kind of failure is logged as
 * exactly one warning. Cases that need the private bus are skipped with its reason when it cannot
 * start.
 */
#include "platform/AppleMusic.h"

#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"
#include "support/WarningCapture.h"

#include <QDBusConnection>
#include <QTest>

class MusicPlayerCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a script constant with the one method name the fake player should record.
    void commandsReachThePlayer_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("method");
        QTest::newRow("play or pause") << AppleMusic::playPauseScript << "PlayPause";
        QTest::newRow("next track") << AppleMusic::nextTrackScript << "Next";
        QTest::newRow("previous track") << AppleMusic::previousTrackScript << "Previous";
    }
    void commandsReachThePlayer()
    {
        QFETCH(QString, script);
        QFETCH(QString, method);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeMprisPlayer player(bus, QStringLiteral("fakeplayer"));
        QVERIFY(player.isRegistered());

        AppleMusic::run(script, bus.connect(QStringLiteral("music-under-test")));
        // Polls until the player has recorded exactly this one call, since the call arrives over
        // the bus after run returns.
        QTRY_COMPARE(player.calls, QStringList{method});
    }

    void failuresAreLogged_data()
    {
        QTest::addColumn<bool>("busRuns");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no player on the bus") << true << AppleMusic::nextTrackScript << "Music player (MPRIS) error: no media player is running";
        QTest::newRow("no bus at all") << false << AppleMusic::nextTrackScript << "Music player (MPRIS) error: there is no session bus";
        QTest::newRow("a command the player does not have")
            << true << QStringLiteral("tell application \"Music\" to quit") << "Music player (MPRIS) error: the player does not know this command";
    }
    void failuresAreLogged()
    {
        QFETCH(bool, busRuns);
        QFETCH(QString, script);
        QFETCH(QString, logged);
        PrivateBus bus;
        // The no-bus row runs even when the private bus cannot start, because it never uses it.
        if (busRuns && !bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        const WarningCapture warnings;
        // A QDBusConnection made only from a name is not connected, which gives the no-session-bus
        // case.
        AppleMusic::run(script, busRuns ? bus.connect(QStringLiteral("music-under-test")) : QDBusConnection(QStringLiteral("not-connected")));
        // Exactly one warning line must appear, with exactly this text.
        QTRY_COMPARE(warnings.lines(), QStringList{logged});
    }
};

QUILLMOR_TEST(MusicPlayerCommandTest)
#include "MusicPlayerCommandTest.moc"
