/*
 * Tests MacAudio, which reads and sets the volume and mute state of the default output through an
 * AudioOutput. The tests use an in-memory output, PactlAudioOutput driven by a fake pactl script,
 * and a real PulseAudio server when one can be started. MacAudio takes a new value at once, but
 * the value reaches the output later. For that reason, checks on the output side use QTRY. The
 * fake script answers from files in the folder named by FAKE_PACTL_STATE and records its calls and
 * writes there; the tests read and count those records.
 */
#include "platform/AudioOutput.h"
#include "core/MacAudio.h"
#include "platform/PactlAudioOutput.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TreePaths.h"
#include "support/WarningCapture.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {
using Device = AudioOutput::Device;

// An output device in memory; the worker thread calls it, the test reads it.
class MemoryAudioOutput : public AudioOutput
{
    Q_OBJECT
public:
    std::optional<Device> readDefault() override
    {
        QMutexLocker lock(&m_lock);
        return m_device;
    }
    // Each level is recorded even with no device plugged; returning false then tells the caller
    // that nothing was set.
    bool setVolume(int level) override
    {
        QMutexLocker lock(&m_lock);
        m_volumes.append(level);
        if (m_device)
            m_device->volume = level;
        return m_device.has_value();
    }
    bool setMuted(bool muted) override
    {
        QMutexLocker lock(&m_lock);
        m_mutes.append(muted);
        if (m_device)
            m_device->muted = muted;
        return m_device.has_value();
    }
    void follow() override {}

    // Test side.
    void plug(std::optional<Device> device)
    {
        {
            QMutexLocker lock(&m_lock);
            m_device = std::move(device);
        }
        // The signal is emitted after the lock is released, so a receiver that calls readDefault
        // straight away does not wait on it.
        Q_EMIT changed();
    }
    QList<int> volumes() const { QMutexLocker lock(&m_lock); return m_volumes; }
    QList<bool> mutes() const { QMutexLocker lock(&m_lock); return m_mutes; }
    // The last value written; none before the first write.
    std::optional<int> lastVolume() const { QMutexLocker lock(&m_lock); return m_volumes.isEmpty() ? std::nullopt : std::optional<int>(m_volumes.last()); }
    std::optional<bool> lastMute() const { QMutexLocker lock(&m_lock); return m_mutes.isEmpty() ? std::nullopt : std::optional<bool>(m_mutes.last()); }

private:
    // Declared mutable so that the const getters can lock it.
    mutable QMutex m_lock;
    std::optional<Device> m_device;
    QList<int> m_volumes;
    QList<bool> m_mutes;
};

// The fields are id, shown name, volume (which may be absent) and mute state, as the parse checks
// below compare them.
const Device kSpeakers{QStringLiteral("builtin"), QStringLiteral("Speakers"), 50, false};
const Device kHeadphones{QStringLiteral("usb"), QStringLiteral("Headphones"), 20, true};

// Holds two sinks: the first has a description and two channels, and the second has only a name,
// is muted and is at 150% mono.
QByteArray sinkListing()
{
    return "Sink #0\n"
           "\tState: SUSPENDED\n"
           "\tName: alsa_output.analog-stereo\n"
           "\tDescription: Built-in Audio Analog Stereo\n"
           "\tMute: no\n"
           "\tVolume: front-left: 33161 /  51% / -17.7 dB,   front-right: 32375 /  49% / -18.3 dB\n"
           "\t        balance -0.02\n"
           "\tBase Volume: 65536 / 100% / 0.00 dB\n"
           "\tProperties:\n"
           "\t\tdevice.description = \"Built-in Audio Analog Stereo\"\n"
           "Sink #3\n"
           "\tName: bluez_sink.00_11\n"
           "\tMute: yes\n"
           "\tVolume: mono: 98304 / 150% / 10.57 dB\n";
}
} // namespace

class MacAudioTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesSinks()
    {
        const QList<Device> sinks = PactlAudioOutput::parseSinks(sinkListing());
        QCOMPARE(sinks.size(), 2);
        // 33161 / 65536 is 0.506: the loudest channel, rounded to the nearest step.
        QCOMPARE(sinks.at(0), (Device{QStringLiteral("alsa_output.analog-stereo"), QStringLiteral("Built-in Audio Analog Stereo"), 51, false}));
        // With no Description line the name falls back to the sink name, and 98304 / 65536 (150%)
        // is capped at 100.
        QCOMPARE(sinks.at(1), (Device{QStringLiteral("bluez_sink.00_11"), QStringLiteral("bluez_sink.00_11"), 100, true}));
        // 32375 / 65536 is 0.494, so a single channel gives 49.
        QCOMPARE(PactlAudioOutput::parseSinks("Sink #1\n\tVolume: front-left: 32375 /  49% / -18.3 dB\n").first().volume, 49);
        // With no Volume line the volume stays absent.
        QVERIFY(PactlAudioOutput::parseSinks("Sink #1\n\tName: x\n").first().volume == std::nullopt);
        // Text without a "Sink #" header yields no device.
        QVERIFY(PactlAudioOutput::parseSinks("garbage\n\n").isEmpty());
    }

    void sinkEvents_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("matters");
        QTest::newRow("sink changed") << QByteArray("Event 'change' on sink #0") << true;
        // Server events matter because they include a change of the default sink.
        QTest::newRow("default changed") << QByteArray("Event 'change' on server #4294967295") << true;
        QTest::newRow("sink added") << QByteArray("Event 'new' on sink #5") << true;
        // "sink-input" begins like "sink" but is a stream, so the match has to cover the whole
        // word.
        QTest::newRow("stream") << QByteArray("Event 'change' on sink-input #12") << false;
        QTest::newRow("client") << QByteArray("Event 'new' on client #17") << false;
    }
    void sinkEvents()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, matters);
        QCOMPARE(PactlAudioOutput::isSinkEvent(line), matters);
    }

    void setVolumeClampsAndStoresAtOnce()
    {
        auto owned = std::make_unique<MemoryAudioOutput>();
        MemoryAudioOutput *output = owned.get();
        output->plug(kSpeakers);
        MacAudio audio(std::move(owned));
        // Waits until MacAudio has read the device before changing it.
        QTRY_COMPARE(audio.name(), QStringLiteral("Speakers"));
        QVERIFY(audio.setVolume(150));
        // 150 is clamped to 100 and stored at once, before the output has seen it.
        QCOMPARE(audio.volume(), 100);
        QTRY_COMPARE(output->lastVolume(), 100);
        QVERIFY(audio.setVolume(-3));
        // Negative levels clamp to 0.
        QCOMPARE(audio.volume(), 0);
        QTRY_COMPARE(output->lastVolume(), 0);
    }

    void burstFromAnotherThreadEndsOnTheLastLevel()
    {
        auto owned = std::make_unique<MemoryAudioOutput>();
        MemoryAudioOutput *output = owned.get();
        output->plug(kSpeakers);
        MacAudio audio(std::move(owned));
        QTRY_VERIFY(audio.volume().has_value());
        std::thread barThread([&audio] {
            for (int level = 1; level <= 60; ++level)
                audio.setVolume(level);
        });
        barThread.join();
        // After sixty calls from another thread, the stored level is the last one.
        QCOMPARE(audio.volume(), 60);
        QTRY_COMPARE(output->lastVolume(), 60);
        // The output may skip levels in between but never receives more writes than there were
        // calls.
        QVERIFY(output->volumes().size() <= 60);
    }

    void toggleMuteTwiceReturns()
    {
        auto owned = std::make_unique<MemoryAudioOutput>();
        MemoryAudioOutput *output = owned.get();
        output->plug(kSpeakers);
        MacAudio audio(std::move(owned));
        QTRY_COMPARE(audio.name(), QStringLiteral("Speakers"));
        QVERIFY(audio.toggleMute());
        QVERIFY(audio.muted());
        // Starting unmuted, two toggles come back to false, and that is the last value the output
        // receives.
        QVERIFY(audio.toggleMute());
        QVERIFY(!audio.muted());
        QTRY_COMPARE(output->lastMute(), false);
    }

    void followsANewDefaultDevice()
    {
        auto owned = std::make_unique<MemoryAudioOutput>();
        MemoryAudioOutput *output = owned.get();
        output->plug(kSpeakers);
        MacAudio audio(std::move(owned));
        QTRY_COMPARE(audio.name(), QStringLiteral("Speakers"));
        QSignalSpy changed(&audio, &MacAudio::changed);
        output->plug(kHeadphones);
        // plug() emits the output's changed signal, so MacAudio reads the new default and takes
        // its name, volume and mute state.
        QTRY_COMPARE(audio.name(), QStringLiteral("Headphones"));
        QCOMPARE(audio.volume(), 20);
        QVERIFY(audio.muted());
        QVERIFY(changed.size() >= 1);
    }

    void withoutDeviceOrVolumeControlNothingIsSet()
    {
        auto owned = std::make_unique<MemoryAudioOutput>();
        MemoryAudioOutput *output = owned.get();
        MacAudio audio(std::move(owned));
        // With no device plugged, both setting calls report failure and there is no volume.
        QVERIFY(!audio.setVolume(40));
        QVERIFY(!audio.toggleMute());
        QVERIFY(!audio.volume().has_value());

        // This device has no volume control: setVolume is refused and nothing reaches the output,
        // while mute still toggles.
        output->plug(Device{QStringLiteral("hdmi"), QStringLiteral("HDMI"), std::nullopt, false});
        QTRY_COMPARE(audio.name(), QStringLiteral("HDMI"));
        QVERIFY(!audio.setVolume(40));
        QVERIFY(!audio.volume().has_value());
        QVERIFY(audio.toggleMute());
        QVERIFY(output->volumes().isEmpty());
    }

    // pactl itself, faked by a script that answers from files.
    void talksToPactl()
    {
        QTemporaryDir state;
        // The fake's files give the default sink's name, the sink listing and an events stream
        // that starts empty.
        Fixture::tree(state.path(), {{"default", "bluez_sink.00_11\n"}, {"sinks", sinkListing()}, {"events", ""}});
        const ScopedEnv env("FAKE_PACTL_STATE", state.path());
        MacAudio audio(std::make_unique<PactlAudioOutput>(TreePaths::source(QStringLiteral("tests/support/fake-pactl"))));
        // That sink has no description, so its name is the sink name.
        QTRY_COMPARE(audio.name(), QStringLiteral("bluez_sink.00_11"));
        QCOMPARE(audio.volume(), 100);
        QVERIFY(audio.muted());

        QVERIFY(audio.setVolume(40));
        QVERIFY(audio.toggleMute());
        // Volume goes as a percentage, and mute as 0 because the sink started muted.
        QTRY_COMPARE(Fixture::read(state.path() + QStringLiteral("/writes")),
                     QByteArray("set-sink-volume @DEFAULT_SINK@ 40%\nset-sink-mute @DEFAULT_SINK@ 0\n"));

        // A change of the default sink reaches us through pactl subscribe.
        Fixture::write(state.path(), QStringLiteral("default"), "alsa_output.analog-stereo\n");
        // Appending a server event to the stream makes MacAudio read the default sink again.
        appendLine(state.path() + QStringLiteral("/events"), "Event 'change' on server #4294967295");
        QTRY_COMPARE(audio.name(), QStringLiteral("Built-in Audio Analog Stereo"));
        QCOMPARE(audio.volume(), 51);
    }

    void saysOnceWhenPactlIsMissingOrNobodyAnswers_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("not installed") << false << QStringLiteral("could not be started");
        QTest::newRow("no sound server") << true << QStringLiteral("no PulseAudio or PipeWire server answers");
    }
    void saysOnceWhenPactlIsMissingOrNobodyAnswers()
    {
        QFETCH(bool, installed);
        QFETCH(QString, sentence);
        QTemporaryDir state;
        // The "down" file makes the fake answer as if no sound server were running.
        Fixture::tree(state.path(), {{"down", ""}, {"events", ""}});
        const ScopedEnv env("FAKE_PACTL_STATE", state.path());
        const QString tool = installed ? TreePaths::source(QStringLiteral("tests/support/fake-pactl")) : state.path() + QStringLiteral("/no-such-pactl");
        // ignoreMessage absorbs one warning matching the sentence for each case.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(sentence));
        {
            MacAudio audio(std::make_unique<PactlAudioOutput>(tool));
            audio.refresh();
            audio.refresh();
            // The initial read plus two refreshes make at least three reads; a missing tool leaves
            // no calls file, so that case skips the count.
            QTRY_VERIFY(installed ? Fixture::read(state.path() + QStringLiteral("/calls")).count("get-default-sink") >= 3 : true);
            QVERIFY(!audio.setVolume(30));
            // With no server, the name stays empty and setVolume is refused.
            QCOMPARE(audio.name(), QString());
        }
    }

    // With no sound server the watch ends at once; each new try waits twice as long, so an
    // idle computer without sound is not woken every 30 s for nothing.
    void aMissingServerIsWatchedForLessAndLessOften()
    {
        const ScopedTimeScale fast(0.002); // the first wait of 30 s: 60 ms, then 120, 240, 480
        QTemporaryDir state;
        Fixture::tree(state.path(), {{"down", ""}, {"events", ""}});
        const ScopedEnv env("FAKE_PACTL_STATE", state.path());
        const WarningCapture warnings; // "no server answers", once
        MacAudio audio(std::make_unique<PactlAudioOutput>(TreePaths::source(QStringLiteral("tests/support/fake-pactl"))));
        const auto watches = [&] { return Fixture::read(state.path() + QStringLiteral("/calls")).count("subscribe"); };
        QTRY_VERIFY_WITH_TIMEOUT(watches() >= 3, 5000); // at 0, 60 and 180 ms
        QTest::qWait(400); // every 60 ms that would be six more tries; with the doubling, one or two
        // Allows one or two tries beyond the three awaited above.
        QVERIFY2(watches() <= 5, QByteArray::number(watches()).constData());
    }

    // Without the server's socket nothing is run, however long it stays away: its folder is
    // watched. The socket's coming (its "pulse" folder made first) starts the watch, and the
    // device is read again.
    void aMissingSocketIsAwaitedWithoutRunningTheTool()
    {
        QTemporaryDir state;
        QTemporaryDir runtime;
        Fixture::tree(state.path(), {{"default", "bluez_sink.00_11\n"}, {"sinks", sinkListing()}, {"events", ""}});
        const ScopedEnv env("FAKE_PACTL_STATE", state.path());
        const QString socket = runtime.path() + QStringLiteral("/pulse/native");
        // The third argument is the socket path whose absence holds back the watch.
        MacAudio audio(std::make_unique<PactlAudioOutput>(TreePaths::source(QStringLiteral("tests/support/fake-pactl")), nullptr, socket));
        const auto calls = [&] { return Fixture::read(state.path() + QStringLiteral("/calls")); };
        QTRY_COMPARE(audio.name(), QStringLiteral("bluez_sink.00_11")); // the first read still asks
        QTest::qWait(300);
        // While the socket is missing, no subscribe is run.
        QCOMPARE(calls().count("subscribe"), 0);

        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("pulse")));
        QTest::qWait(100);
        // The folder alone is not enough to start the watch.
        QCOMPARE(calls().count("subscribe"), 0);
        const qsizetype readsBefore = calls().count("get-default-sink");
        Fixture::write(runtime.path(), QStringLiteral("pulse/native"), "");
        // Creating the socket file starts the watch and a fresh read of the device.
        QTRY_VERIFY_WITH_TIMEOUT(calls().count("subscribe") >= 1, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(calls().count("get-default-sink") > readsBefore, 10'000);

        // The watch follows changes as before.
        Fixture::write(state.path(), QStringLiteral("default"), "alsa_output.analog-stereo\n");
        appendLine(state.path() + QStringLiteral("/events"), "Event 'change' on server #4294967295");
        QTRY_COMPARE_WITH_TIMEOUT(audio.name(), QStringLiteral("Built-in Audio Analog Stereo"), 10'000);
    }

    // The real thing: a PulseAudio server with a null sink, when one can be started here.
    void realNullSink()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (server.isEmpty() || pactl.isEmpty())
            QSKIP("pulseaudio and pactl are not installed; the null-sink check is skipped");
        QTemporaryDir runtime;
        // The runtime folder is made private to its owner before the server uses it.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess daemon;
        QProcessEnvironment daemonEnv = QProcessEnvironment::systemEnvironment();
        daemonEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        daemonEnv.insert(QStringLiteral("HOME"), runtime.path());
        daemon.setProcessEnvironment(daemonEnv);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default setup, so only the null sink and the local socket protocol load,
        // and exit-idle-time=-1 keeps the server running while idle.
        daemon.start(server, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                              QStringLiteral("--load=module-null-sink sink_name=quillmor_test sink_properties=device.description=QuillmorTest"),
                              QStringLiteral("--load=module-native-protocol-unix")});
        const QString socket = runtime.path() + QStringLiteral("/pulse/native");
        // Points pactl, and the PactlAudioOutput started below, at this server's socket; child
        // processes inherit it.
        const ScopedEnv env("PULSE_SERVER", QStringLiteral("unix:") + socket);
        auto pactlRun = [&](const QStringList &args) {
            QProcess p;
            p.start(pactl, args);
            return p.waitForFinished(5000) && p.exitCode() == 0;
        };
        // Waits for the socket to appear or for the server to exit early.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || daemon.state() == QProcess::NotRunning, 10000);
        if (!pactlRun({QStringLiteral("info")})) {
            daemon.kill();
            daemon.waitForFinished();
            // If the server does not answer, it is stopped and the test is skipped with the first
            // 300 characters of its output.
            QSKIP(qPrintable(QStringLiteral("a PulseAudio server could not be started here: ") + QString::fromUtf8(daemon.readAll()).left(300)));
        }
        {
            MacAudio audio(std::make_unique<PactlAudioOutput>());
            QTRY_COMPARE_WITH_TIMEOUT(audio.name(), QStringLiteral("QuillmorTest"), 10000);
            QVERIFY(audio.setVolume(40));
            // A separate PactlAudioOutput reads the server itself to confirm that the write
            // arrived.
            QTRY_COMPARE(PactlAudioOutput().readDefault().value_or(Device{}).volume, 40);

            // Changes made elsewhere, and a new default device, are followed.
            QVERIFY(pactlRun({QStringLiteral("set-sink-volume"), QStringLiteral("quillmor_test"), QStringLiteral("25%")}));
            QTRY_COMPARE(audio.volume(), 25);
            QVERIFY(pactlRun({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=second"),
                              QStringLiteral("sink_properties=device.description=Second")}));
            QVERIFY(pactlRun({QStringLiteral("set-default-sink"), QStringLiteral("second")}));
            QTRY_COMPARE(audio.name(), QStringLiteral("Second"));
        }
        daemon.terminate();
        // The server is asked to stop and is killed if it is still running after five seconds.
        if (!daemon.waitForFinished(5000))
            daemon.kill();
    }

private:
    // Sets an environment variable for the life of the scope; children inherit it.
    struct ScopedEnv {
        // Records the old value and whether it was set, so that the destructor can restore it or
        // unset it; the name pointer must outlive the object.
        ScopedEnv(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
        {
            qputenv(name, value.toUtf8());
        }
        ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }
        const char *m_name;
        QByteArray m_old;
        bool m_had;
    };
    // Adds a line to the events file, which the fake script passes on as subscribe output; a
    // failed QVERIFY returns only from this helper.
    static void appendLine(const QString &path, const QByteArray &line)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(line + '\n');
    }
};

QUILLMOR_TEST(MacAudioTest)
#include "MacAudioTest.moc"
