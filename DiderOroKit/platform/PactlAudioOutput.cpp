/*
 * Reads and sets the default sound output by running pactl, and follows its changes. readDefault
 * makes two blocking runs: get-default-sink names the sink, then "list sinks" is parsed into
 * Devices and searched for that name. Volume and mute are always written to @DEFAULT_SINK@. follow
 * keeps one long-running "pactl subscribe". Each sink or server event starts a one-shot settle
 * timer, so a burst of events yields a single changed(). When the subscription ends, it is
 * restarted after a growing wait. If the server socket is missing, a QFileSystemWatcher on the
 * nearest existing folder restarts it instead. reportOnce logs only the first warning per object.
 */
#include "platform/PactlAudioOutput.h"
#include "foundation/KitLogging.h"

#include "foundation/Timing.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// A sink's volume of 100 %.
constexpr double kNormVolume = 65536.0;
// Writes go to the server's default sink by this name, so no device name from outside
// ever stands on a command line.
const QString kDefaultSink = QStringLiteral("@DEFAULT_SINK@");

// Forcing the C locale keeps pactl's labels and numbers in the fixed English form that parseSinks,
// parseVolume and isSinkEvent match.
QProcessEnvironment cLocaleEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return environment;
}

// "front-left: 32768 /  50% / -18.06 dB,   front-right: ..." → the loudest channel, 0...100.
std::optional<int> parseVolume(const QString &text)
{
    // Captures each channel's raw value, the number just before "/ NN%". Example: front-left 32768
    // / 50% and front-right 45875 / 70% give a loudest value of 45875, and 45875 × 100 / 65536 =
    // 69.9997, which rounds to 70. A channel at 98304 (150 %) is capped at 100. Text with no match
    // gives nullopt.
    static const QRegularExpression channel(QStringLiteral("(\\d+)\\s*/\\s*\\d+%"));
    std::optional<double> loudest;
    for (auto it = channel.globalMatch(text); it.hasNext();) {
        const double raw = it.next().captured(1).toDouble();
        loudest = std::max(loudest.value_or(0.0), raw);
    }
    if (!loudest)
        return std::nullopt;
    return int(std::min(100.0, std::round(*loudest * 100.0 / kNormVolume)));
}

// PulseAudio's socket, or PipeWire's PulseAudio service's, as pactl finds it by default.
QString defaultServerSocket()
{
    // When PULSE_SERVER or XDG_RUNTIME_DIR leaves the socket unknown, the result is empty, and
    // serverMayAnswer then always allows a watch.
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

// Asks the process to end, and kills it if it has not exited within half a second (scaled by
// Timing). This can block the caller for about a second.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(Timing::msecs(0.5))) {
        process.kill();
        process.waitForFinished(Timing::msecs(0.5));
    }
}
} // namespace

PactlAudioOutput::PactlAudioOutput(const QString &tool, QObject *parent, std::optional<QString> serverSocket)
    : AudioOutput(parent)
    , m_tool(tool.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pactl")) : tool)
    , m_socket(serverSocket ? *serverSocket : tool.isEmpty() ? defaultServerSocket() : QString())
{
}

PactlAudioOutput::~PactlAudioOutput()
{
    if (m_watcher) {
        // Disconnecting first keeps the finished handler from arming retries or touching timers
        // while the process is stopped here.
        m_watcher->disconnect(this);
        if (m_watcher->state() != QProcess::NotRunning)
            stop(*m_watcher);
    }
}

// Runs synchronously and can block for up to runTimeoutSeconds twice: once to start and once to
// finish. A missing tool, a failed start or a timeout returns an empty Run.
PactlAudioOutput::Run PactlAudioOutput::run(const QStringList &arguments)
{
    if (m_tool.isEmpty()) {
        reportOnce(QStringLiteral("audio: pactl is not installed, so this computer's volume is unknown (apt install pulseaudio-utils)"));
        return {};
    }
    QProcess process;
    process.setProgram(m_tool);
    process.setArguments(arguments);
    process.setProcessEnvironment(cLocaleEnvironment());
    process.start();
    if (!process.waitForStarted(Timing::msecs(runTimeoutSeconds))) {
        reportOnce(QStringLiteral("audio: pactl could not be started, so this computer's volume is unknown: ") + process.errorString());
        return {};
    }
    // Closing stdin means pactl never waits for input.
    process.closeWriteChannel();
    if (!process.waitForFinished(Timing::msecs(runTimeoutSeconds))) {
        stop(process);
        qCWarning(lcPactl).noquote() << QStringLiteral("audio: pactl %1 did not answer in time").arg(arguments.value(0));
        return {};
    }
    Run result;
    result.out = process.readAllStandardOutput();
    // Output over maxOutputBytes counts as failure even though it has already been read.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && result.out.size() <= maxOutputBytes;
    // Only a failed get-default-sink is reported as a missing server, because it is the first run
    // in readDefault. Stderr is cut to 200 characters.
    if (!result.ok && arguments.value(0) == QLatin1String("get-default-sink")) {
        reportOnce(QStringLiteral("audio: no PulseAudio or PipeWire server answers, so this computer's volume is unknown: ")
                   + QString::fromUtf8(process.readAllStandardError()).trimmed().left(200));
    }
    return result;
}

std::optional<AudioOutput::Device> PactlAudioOutput::readDefault()
{
    const Run name = run({QStringLiteral("get-default-sink")});
    if (!name.ok)
        return std::nullopt;
    const QString id = QString::fromUtf8(name.out).trimmed();
    const Run listing = run({QStringLiteral("list"), QStringLiteral("sinks")});
    // An empty default-sink name or a failed listing gives no device. So does a name that matches
    // no sink's Name field.
    if (id.isEmpty() || !listing.ok)
        return std::nullopt;
    for (const Device &device : parseSinks(listing.out)) {
        if (device.id == id)
            return device;
    }
    return std::nullopt;
}

bool PactlAudioOutput::setVolume(int level)
{
    // The level is clamped first: 150 is sent as "100%" and -5 as "0%".
    return run({QStringLiteral("set-sink-volume"), kDefaultSink, QString::number(std::clamp(level, 0, 100)) + QLatin1Char('%')}).ok;
}

bool PactlAudioOutput::setMuted(bool muted)
{
    return run({QStringLiteral("set-sink-mute"), kDefaultSink, muted ? QStringLiteral("1") : QStringLiteral("0")}).ok;
}

void PactlAudioOutput::follow()
{
    // follow is idempotent: the existing watcher marks it as already set up. The timers are
    // created before the watcher because the watcher's handlers use them.
    if (m_watcher)
        return;
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &AudioOutput::changed);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        startWatching();
        Q_EMIT changed(); // the server may be back with another device
    });
    m_watcher = new QProcess(this);
    m_watcher->setProcessEnvironment(cLocaleEnvironment());
    // Output arrives in arbitrary chunks. Complete lines are consumed, and the unfinished tail
    // stays in m_partialLine for the next read.
    connect(m_watcher, &QProcess::readyReadStandardOutput, this, [this] {
        m_partialLine += m_watcher->readAllStandardOutput();
        qsizetype end;
        while ((end = m_partialLine.indexOf('\n')) >= 0) {
            // A running settle timer is not restarted, so changed() fires settleSeconds after the
            // first event of a burst, and only once.
            if (isSinkEvent(m_partialLine.left(end)) && !m_settle->isActive())
                m_settle->start(Timing::msecs(settleSeconds));
            m_partialLine.remove(0, end + 1);
        }
        // An overlong tail with no newline is dropped, which keeps memory bounded.
        if (m_partialLine.size() > maxOutputBytes)
            m_partialLine.clear();
    });
    connect(m_watcher, &QProcess::finished, this, [this] {
        // The server went away or restarted; watch again later. A watch that ended at once
        // found no server: each such try waits longer, so an idle computer without sound is
        // not woken twice a minute for nothing.
        m_partialLine.clear();
        // Waits grow as r, 2r, 4r, and so on, up to resubscribeLongestSeconds, where r is
        // resubscribeSeconds. A watch that lasted at least r resets the wait to r.
        const bool ranAWhile = Timing::monotonicMs() - m_watchStartedMs >= Timing::msecs(resubscribeSeconds);
        if (ranAWhile)
            m_resubscribeWait = resubscribeSeconds;
        if (!serverMayAnswer())
            return; // the socket's coming starts the next watch
        m_retry->start(Timing::msecs(m_resubscribeWait));
        m_resubscribeWait = std::min(m_resubscribeWait * 2, resubscribeLongestSeconds);
    });
    // Only a failed start is reported here; crashes and exits are handled by finished.
    connect(m_watcher, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            reportOnce(QStringLiteral("audio: pactl could not be started, so changes of this computer's volume are not followed"));
    });
    startWatching();
}

// Returns true when the socket is unknown or present. Otherwise it watches the nearest existing
// folder on the socket's path. Example: with $XDG_RUNTIME_DIR/pulse missing, it watches
// $XDG_RUNTIME_DIR. Only one folder is watched at a time, and it is replaced when the nearest
// folder changes.
bool PactlAudioOutput::serverMayAnswer()
{
    if (m_socket.isEmpty() || QFileInfo::exists(m_socket))
        return true;
    if (!m_socketWatch) {
        m_socketWatch = new QFileSystemWatcher(this);
        connect(m_socketWatch, &QFileSystemWatcher::directoryChanged, this, &PactlAudioOutput::socketFolderChanged);
    }
    // The nearest folder that exists: the runtime folder until "pulse" is made in it.
    QDir folder = QFileInfo(m_socket).dir();
    // Climbs toward the root until a folder exists. The loop also stops at the root or when cdUp
    // fails.
    while (!folder.exists() && !folder.isRoot() && folder.cdUp()) {
    }
    if (!m_socketWatch->directories().contains(folder.absolutePath())) {
        if (!m_socketWatch->directories().isEmpty())
            m_socketWatch->removePaths(m_socketWatch->directories());
        m_socketWatch->addPath(folder.absolutePath());
    }
    return false;
}

void PactlAudioOutput::socketFolderChanged()
{
    // When a folder on the path appears, serverMayAnswer moves the watch down to it and keeps
    // waiting. When the socket itself appears, the watch is dropped, the backoff is reset, and a
    // subscription starts.
    if (!serverMayAnswer())
        return; // a folder on the way was made, or something else changed: still waiting
    m_socketWatch->removePaths(m_socketWatch->directories());
    m_resubscribeWait = resubscribeSeconds;
    startWatching();
    Q_EMIT changed(); // a server came
}

void PactlAudioOutput::startWatching()
{
    // Does nothing when pactl is missing, a subscription is already running, or the socket is
    // absent; in the last case serverMayAnswer has already set up the folder watch.
    if (m_tool.isEmpty() || m_watcher->state() != QProcess::NotRunning || !serverMayAnswer())
        return;
    m_watcher->setProgram(m_tool);
    m_watcher->setArguments({QStringLiteral("subscribe")});
    // The start time lets the finished handler tell a watch that lasted from one that died at
    // once.
    m_watchStartedMs = Timing::monotonicMs();
    m_watcher->start(QIODevice::ReadOnly);
}

void PactlAudioOutput::reportOnce(const QString &sentence)
{
    // One flag covers every message, so only the first problem of any kind is logged.
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcPactl).noquote() << sentence;
}

// Lines before the first "Sink #" header are ignored. Each field is assigned to the most recent
// sink by its label after trimming. Only the first Volume line of a sink is kept, and only a Mute
// value of "yes" counts as muted. A sink without a Description is named by its id.
QList<AudioOutput::Device> PactlAudioOutput::parseSinks(const QByteArray &listing)
{
    QList<Device> sinks;
    const QList<QByteArray> lines = listing.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        if (line.startsWith(QLatin1String("Sink #"))) {
            sinks.append(Device{});
            continue;
        }
        if (sinks.isEmpty())
            continue;
        Device &sink = sinks.last();
        const QString field = line.trimmed();
        auto valueOf = [&field](const char *label) { return field.mid(qsizetype(qstrlen(label))).trimmed(); };
        if (field.startsWith(QLatin1String("Name:"))) {
            sink.id = valueOf("Name:");
        } else if (field.startsWith(QLatin1String("Description:"))) {
            sink.name = valueOf("Description:");
        } else if (field.startsWith(QLatin1String("Mute:"))) {
            sink.muted = valueOf("Mute:") == QLatin1String("yes");
        } else if (field.startsWith(QLatin1String("Volume:")) && !sink.volume) {
            sink.volume = parseVolume(valueOf("Volume:"));
        }
    }
    for (Device &sink : sinks) {
        if (sink.name.isEmpty())
            sink.name = sink.id;
    }
    return sinks;
}

bool PactlAudioOutput::isSinkEvent(const QByteArray &line)
{
    // Example: "Event 'change' on sink #57" matches. "Event 'change' on sink-input #3" does not,
    // because "sink" must be followed by " #".
    static const QRegularExpression event(QStringLiteral("^Event '(new|change|remove)' on (sink|server) #"));
    return event.match(QString::fromUtf8(line)).hasMatch();
}
