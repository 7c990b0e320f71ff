#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class AudioOutput;

// The one controller of this computer's default output device: its name, its volume on a
// 0...100 scale and whether it is muted, kept current as the device or its values change.
// The values are read under a lock from any thread: the bar's volume pushes are answered
// from the bar I/O thread without waiting for the main thread. Talking to the sound server
// happens on a worker thread of its own.
class MacAudio : public QObject
{
    Q_OBJECT
public:
    // Created on first use with the PulseAudio/PipeWire output; lives to the end.
    static MacAudio &shared();

    explicit MacAudio(std::unique_ptr<AudioOutput> output, QObject *parent = nullptr);
    ~MacAudio() override;

    // Any thread. No device: no sound server answers (or it has no output at all).
    bool hasDevice() const;
    QString name() const;
    std::optional<int> volume() const; // none when unknown or without a volume control
    bool muted() const;

    // Any thread; returns at once. The level is clamped to 0...100 and stored at once;
    // the device follows a moment later (a burst of levels becomes one write of the
    // last). False when there is no device or it has no volume control.
    bool setVolume(int level);
    // Inverts the mute state the same way; false when there is no device.
    bool toggleMute();
    // Reads name, volume and mute again.
    void refresh();

Q_SIGNALS:
    // The values changed; delivered on the receiver's thread.
    void changed();

private:
    void readNow();       // worker thread
    void writePending();  // worker thread
    void scheduleWrite(); // under m_lock

    QThread m_thread;
    AudioOutput *m_output = nullptr; // lives on m_thread; deleted there

    mutable QMutex m_lock; // guards the fields below
    bool m_hasDevice = false;
    QString m_name;
    std::optional<int> m_volume;
    bool m_muted = false;
    std::optional<int> m_pendingVolume;
    std::optional<bool> m_pendingMute;
    bool m_writeScheduled = false;
};
