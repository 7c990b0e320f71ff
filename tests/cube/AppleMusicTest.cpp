#include "platform/AppleMusic.h"

#include "support/FakeMprisPlayer.h"
#include "support/LoopbackHttpStub.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/TinyGif.h"
#include "support/WarningCapture.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

namespace {

using MusicPlayers = QList<std::tuple<QString, QString, QVariantMap>>;

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG signature and header that claim a huge picture, and no pixels.
QByteArray hugePngHeader(quint32 side)
{
    QByteArray ihdr("IHDR");
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    ihdr += be32(side) + be32(side) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size())));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc);
}

QStringList musicErrors()
{
    return WarningCapture::lines().filter(QStringLiteral("Music player (MPRIS) error: "));
}

} // namespace

class AppleMusicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nowPlaying_data()
    {
        QTest::addColumn<MusicPlayers>("players");
        QTest::addColumn<AppleMusic::NowPlaying>("expected");
        const QVariantMap song = FakeMprisPlayer::track(QStringLiteral("So What"), QStringList{QStringLiteral("Miles Davis")},
                                                        QStringLiteral("Kind of Blue"));
        QTest::newRow("no player") << MusicPlayers{} << AppleMusic::NowPlaying{};
        QTest::newRow("paused on a track")
            << MusicPlayers{{"vlc", "Paused", song}} << AppleMusic::NowPlaying{false, "So What", "Miles Davis", "Kind of Blue", true};
        QTest::newRow("stopped, nothing chosen") << MusicPlayers{{"vlc", "Stopped", {}}} << AppleMusic::NowPlaying{};
        QTest::newRow("the playing one of two")
            << MusicPlayers{{"alpha", "Paused", FakeMprisPlayer::track(QStringLiteral("Other"))}, {"beta", "Playing", song}}
            << AppleMusic::NowPlaying{true, "So What", "Miles Davis", "Kind of Blue", true};
        QTest::newRow("the first paused before a stopped one")
            << MusicPlayers{{"alpha", "Stopped", FakeMprisPlayer::track(QStringLiteral("Other"))}, {"beta", "Paused", song}}
            << AppleMusic::NowPlaying{false, "So What", "Miles Davis", "Kind of Blue", true};
        QTest::newRow("artists joined")
            << MusicPlayers{{"vlc", "Playing", FakeMprisPlayer::track("t", QStringList{"A", "B"})}} << AppleMusic::NowPlaying{true, "t", "A, B", "", true};
        QTest::newRow("artist as a string")
            << MusicPlayers{{"vlc", "Playing", FakeMprisPlayer::track("t", QStringLiteral("Solo"))}} << AppleMusic::NowPlaying{true, "t", "Solo", "", true};
        QTest::newRow("artist as a number")
            << MusicPlayers{{"vlc", "Playing", FakeMprisPlayer::track("t", 42)}} << AppleMusic::NowPlaying{true, "t", "", "", true};
        QTest::newRow("a title with the old separator stays whole")
            << MusicPlayers{{"vlc", "Playing", FakeMprisPlayer::track("a<|>b", QStringLiteral("c"), QStringLiteral("d"))}}
            << AppleMusic::NowPlaying{true, "a<|>b", "c", "d", true};
    }
    void nowPlaying()
    {
        QFETCH(MusicPlayers, players);
        QFETCH(AppleMusic::NowPlaying, expected);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        std::vector<std::unique_ptr<FakeMprisPlayer>> fakes;
        for (const auto &[name, status, metadata] : players) {
            fakes.push_back(std::make_unique<FakeMprisPlayer>(bus, name, status, metadata));
            QVERIFY(fakes.back()->isRegistered());
        }
        const auto outcome = TestTask::finish(AppleMusic::nowPlaying(bus.connect(QStringLiteral("music-under-test"))));
        QCOMPARE(outcome.value, std::optional(expected));
    }

    // Commands, volume and artwork all go to the player that plays.
    void everyOperationGoesToThePlayingOne()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        const QTemporaryDir dir;
        const QString art = Fixture::write(dir.path(), QStringLiteral("a.png"), pngOf(QImage(8, 8, QImage::Format_RGB32)));
        FakeMprisPlayer paused(bus, QStringLiteral("alpha"), QStringLiteral("Paused"), FakeMprisPlayer::track("x"));
        FakeMprisPlayer playing(bus, QStringLiteral("beta"), QStringLiteral("Playing"),
                                FakeMprisPlayer::track("y", {}, {}, QUrl::fromLocalFile(art).toString()));
        QVERIFY(paused.isRegistered() && playing.isRegistered());
        playing.setVolume(0.5);
        paused.setVolume(0.5);
        const QDBusConnection client = bus.connect(QStringLiteral("music-under-test"));

        AppleMusic::run(AppleMusic::nextTrackScript, client);
        QTRY_COMPARE(playing.calls, QStringList{QStringLiteral("Next")});
        TestTask::finish(AppleMusic::adjustVolume(-10, client));
        QCOMPARE(playing.volume(), 0.4);
        const auto image = TestTask::finish(AppleMusic::currentArtwork(client)).value;
        QVERIFY(image && *image);
        QCOMPARE((*image)->size(), QSize(8, 8));
        QVERIFY(paused.calls.isEmpty());
        QCOMPARE(paused.volume(), 0.5);
    }

    void volumeStaysWithinRange_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("to");
        QTest::newRow("+10 at 0.95") << 0.95 << 10 << 1.0;
        QTest::newRow("-10 at 0.05") << 0.05 << -10 << 0.0;
        QTest::newRow("+5 at 0.5") << 0.5 << 5 << 0.55;
    }
    void volumeStaysWithinRange()
    {
        QFETCH(double, from);
        QFETCH(int, step);
        QFETCH(double, to);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        player.setVolume(from);
        TestTask::finish(AppleMusic::adjustVolume(step, bus.connect(QStringLiteral("music-under-test"))));
        QVERIFY2(qAbs(player.volume() - to) < 1e-9, qPrintable(QString::number(player.volume())));
    }

    // A player that never answers costs the time-out and gives the empty value.
    void silentPlayer()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        SilentMprisPlayer silent(bus, QStringLiteral("stuck"));
        QVERIFY(silent.isRegistered());
        const ScopedTimeScale fast(0.1);
        const WarningCapture warnings;
        QElapsedTimer timer;
        timer.start();
        const auto outcome = TestTask::finish(AppleMusic::nowPlaying(bus.connect(QStringLiteral("music-under-test"))));
        QCOMPARE(outcome.value, std::optional(AppleMusic::NowPlaying{}));
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(musicErrors().size(), 1);
    }

    // What a player's art address may point at: a picture file or web address within the
    // limits; every refusal is one log line and no picture.
    void artwork_data()
    {
        QTest::addColumn<QString>("address");  // "@stub/<path>" for the stub, "@dir/<name>" for the folder
        QTest::addColumn<bool>("picture");
        QTest::newRow("a PNG file") << "@file/art.png" << true;
        QTest::newRow("a PNG from the web") << "@stub/art.png" << true;
        QTest::newRow("/dev/zero") << "file:///dev/zero" << false;
        QTest::newRow("a FIFO") << "@file/fifo" << false;
        QTest::newRow("a folder") << "@file/" << false;
        QTest::newRow("a 30000 x 30000 header") << "@file/huge.png" << false;
        QTest::newRow("a huge header from the web") << "@stub/huge.png" << false;
        QTest::newRow("404") << "@stub/missing.png" << false;
        QTest::newRow("9 MiB") << "@stub/big.png" << false;
        QTest::newRow("held") << "@stub/held.png" << false;
        QTest::newRow("trickled past the time-out") << "@stub/trickled.png" << false;
        QTest::newRow("redirect to ftp") << "@stub/to-ftp" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/art.png" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
    }
    void artwork()
    {
        QFETCH(QString, address);
        QFETCH(bool, picture);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        const ScopedTimeScale fast(0.2);  // 100 ms for the bus, 1 s for the web
        const QTemporaryDir dir;
        const QByteArray png = pngOf(QImage(16, 12, QImage::Format_RGB32));
        Fixture::write(dir.path(), QStringLiteral("art.png"), png);
        Fixture::write(dir.path(), QStringLiteral("huge.png"), hugePngHeader(30000));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/art.png"), {200, "image/png", png, false, {}});
        stub.route(QStringLiteral("/huge.png"), {200, "image/png", hugePngHeader(30000), false, {}});
        stub.route(QStringLiteral("/missing.png"), {404, "text/plain", "no", false, {}});
        stub.route(QStringLiteral("/big.png"), {200, "image/png", QByteArray(9 * 1024 * 1024, 'x'), false, {}});
        stub.route(QStringLiteral("/held.png"), {200, "image/png", png, true, {}});
        // A byte every 40 ms: never quiet for the 1 s time-out, whole only after it.
        LoopbackHttpStub::Answer trickled{200, "image/png", png, false, {}};
        trickled.trickle = 1;
        trickled.trickleMs = 40;
        stub.route(QStringLiteral("/trickled.png"), trickled);
        stub.route(QStringLiteral("/to-ftp"), {302, "text/plain", "", false, {{"Location", "ftp://127.0.0.1/art.png"}}});
        if (address.startsWith(u"@file/"))
            address = QUrl::fromLocalFile(dir.filePath(address.mid(6))).toString();
        else if (address.startsWith(u"@stub/"))
            address = stub.url(address.mid(5)).toString();

        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"), FakeMprisPlayer::track("t", {}, {}, address));
        QVERIFY(player.isRegistered());
        QNetworkAccessManager network;
        const WarningCapture warnings;
        const auto outcome = TestTask::finish(AppleMusic::currentArtwork(bus.connect(QStringLiteral("music-under-test")), &network));
        QVERIFY(outcome.done);
        QVERIFY2(outcome.value->has_value() == picture, qPrintable(musicErrors().join(u'\n')));
        if (picture)
            QCOMPARE((*outcome.value)->size(), QSize(16, 12));
        QCOMPARE(musicErrors().size(), picture ? 0 : 1);
    }

    // A GIF's decoder allocates its whole canvas, whatever its frames say.
    void gifCanvasCounts_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("small screen") << QSize(2, 2) << QString();
        QTest::newRow("tall screen, 1 x 1 frame") << QSize(1273, 10924) << QStringLiteral("the picture is 1273 x 10924 pixels");
        QTest::newRow("wide screen") << QSize(8193, 1) << QStringLiteral("the picture is 8193 x 1 pixels");
        QTest::newRow("within the sides, past the canvas cap") << QSize(1273, 8108) << QStringLiteral("the picture is 1273 x 8108 pixels");
    }
    void gifCanvasCounts()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, refusal);
        const AppleMusic::ArtworkRead read = AppleMusic::decodeArtwork(TinyGif::make(screen));
        QCOMPARE(read.refusal, refusal);
        QCOMPARE(read.image.has_value(), refusal.isEmpty());
        if (read.image)
            QCOMPARE(read.image->size(), screen);
    }

    // The last address's picture is kept: asking again reads nothing.
    void artworkIsKept()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/kept.png"), {200, "image/png", pngOf(QImage(4, 4, QImage::Format_RGB32)), false, {}});
        FakeMprisPlayer player(bus, QStringLiteral("vlc"), QStringLiteral("Playing"),
                               FakeMprisPlayer::track("t", {}, {}, stub.url(QStringLiteral("/kept.png")).toString()));
        QVERIFY(player.isRegistered());
        const QDBusConnection client = bus.connect(QStringLiteral("music-under-test"));
        for (int ask = 0; ask < 3; ++ask)
            QVERIFY(TestTask::finish(AppleMusic::currentArtwork(client)).value->has_value());
        QCOMPARE(stub.requests(QStringLiteral("/kept.png")), 1);
    }
};

QUILLMOR_TEST(AppleMusicTest)
#include "AppleMusicTest.moc"
