#include "cube/AppleMusic.h"

#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QMutex>
#include <QTest>

namespace {

// A media player on the test's own bus.
class FakePlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
public:
    QStringList calls;

public Q_SLOTS:
    void PlayPause() { calls.append(QStringLiteral("PlayPause")); }
    void Next() { calls.append(QStringLiteral("Next")); }
    void Previous() { calls.append(QStringLiteral("Previous")); }
};

// The warnings logged while in scope.
class WarningCapture
{
public:
    WarningCapture()
    {
        {
            QMutexLocker lock(&s_lock);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines()
    {
        QMutexLocker lock(&s_lock);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtWarningMsg)
            return;
        QMutexLocker lock(&s_lock);
        s_lines.append(message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_lock;
    static inline QStringList s_lines;
};

} // namespace

class MusicPlayerCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        FakePlayer player;
        QDBusConnection service = bus.connect(QStringLiteral("fake-player"));
        QVERIFY(service.registerService(QStringLiteral("org.mpris.MediaPlayer2.fakeplayer")));
        QVERIFY(service.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player, QDBusConnection::ExportAllSlots));

        AppleMusic::run(script, bus.connect(QStringLiteral("music-under-test")));
        QTRY_COMPARE(player.calls, QStringList{method});
    }

    void failuresAreLogged_data()
    {
        QTest::addColumn<bool>("busRuns");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no player on the bus") << true << AppleMusic::nextTrackScript << "AppleMusic script error: no media player is running";
        QTest::newRow("no bus at all") << false << AppleMusic::nextTrackScript << "AppleMusic script error: there is no session bus";
        QTest::newRow("a command the player does not have")
            << true << QStringLiteral("tell application \"Music\" to quit") << "AppleMusic script error: the player does not know this command";
    }
    void failuresAreLogged()
    {
        QFETCH(bool, busRuns);
        QFETCH(QString, script);
        QFETCH(QString, logged);
        PrivateBus bus;
        if (busRuns && !bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        const WarningCapture warnings;
        AppleMusic::run(script, busRuns ? bus.connect(QStringLiteral("music-under-test")) : QDBusConnection(QStringLiteral("not-connected")));
        QTRY_COMPARE(warnings.lines(), QStringList{logged});
    }
};

QUILLMOR_TEST(MusicPlayerCommandTest)
#include "MusicPlayerCommandTest.moc"
