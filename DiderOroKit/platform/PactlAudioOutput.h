#pragma once

#include "platform/AudioOutput.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

class QFileSystemWatcher;
class QProcess;
class QTimer;

// The default sink of PulseAudio, or of PipeWire's PulseAudio service, through the
// `pactl` tool: one short run per question, and a long-running `pactl subscribe` for the
// changes. Lives on one worker thread.
class PactlAudioOutput : public AudioOutput
{
    Q_OBJECT
public:
    // Seconds one run of the tool may take before it is stopped.
    static constexpr double runTimeoutSeconds = 2.0;
    // Seconds before watching starts again after the sound server went away; doubled after
    // each watch that ended at once (no server at all), up to the longest wait.
    static constexpr double resubscribeSeconds = 30.0;
    static constexpr double resubscribeLongestSeconds = 480.0;
    // Events of one burst are gathered this long into one change.
    static constexpr double settleSeconds = 0.05;
    // More output than this is not a reply of pactl.
    static constexpr qsizetype maxOutputBytes = 1024 * 1024;

    // `tool` is the pactl to run; by default the one on the search path. `serverSocket` is
    // the socket without which no server can answer: while it is missing nothing is run and
    // its folder is watched instead, so a computer without sound starts no tool at all. By
    // default, with the pactl of the search path and no PULSE_SERVER, PulseAudio's socket in
    // the user's runtime folder; empty: no such socket is known and retries back off.
    explicit PactlAudioOutput(const QString &tool = QString(), QObject *parent = nullptr,
                              std::optional<QString> serverSocket = std::nullopt);
    ~PactlAudioOutput() override;

    std::optional<Device> readDefault() override;
    bool setVolume(int level) override;
    bool setMuted(bool muted) override;
    void follow() override;

    // The sinks of `pactl list sinks` (C locale), in order.
    static QList<Device> parseSinks(const QByteArray &listing);
    // Whether a line of `pactl subscribe` may change the default sink or its values.
    static bool isSinkEvent(const QByteArray &line);

private:
    struct Run {
        bool ok = false;
        QByteArray out;
    };
    Run run(const QStringList &arguments);
    void startWatching();
    // False, and the socket's folder (or the nearest folder above it) watched, while the
    // server's socket is missing.
    bool serverMayAnswer();
    void socketFolderChanged();
    void reportOnce(const QString &sentence);

    QString m_tool;
    QString m_socket;
    QFileSystemWatcher *m_socketWatch = nullptr;
    QProcess *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QTimer *m_retry = nullptr;
    QByteArray m_partialLine;
    bool m_reported = false;
    double m_resubscribeWait = resubscribeSeconds;
    qint64 m_watchStartedMs = 0; // monotonic
};
