/*
 * Keeps a snapshot of the default output device (present, name, volume, mute) under m_lock so any
 * thread can read it, while every call on the AudioOutput runs on m_thread. Reads happen at start,
 * on the output's changed signal and on refresh; each replaces the snapshot and emits changed only
 * when something differs. setVolume and toggleMute update the snapshot at once and leave a pending
 * value. scheduleWrite posts one writePending until that runs, so a burst becomes a single write,
 * and a failed write is followed by a fresh read.
 */
#include "core/MacAudio.h"
#include "core/AppLogging.h"

#include "platform/PactlAudioOutput.h"

#include <QLoggingCategory>

#include <algorithm>

MacAudio &MacAudio::shared()
{
    // Never destroyed: the bar I/O thread may read it until the very end.
    static MacAudio *const instance = new MacAudio(std::make_unique<PactlAudioOutput>());
    return *instance;
}

MacAudio::MacAudio(std::unique_ptr<AudioOutput> output, QObject *parent)
    : QObject(parent)
    , m_output(output.release())
{
    m_thread.setObjectName(QStringLiteral("quillmor.macaudio"));
    // Moved before the thread starts, so the output's signals and the lambdas queued with it as
    // context run on m_thread.
    m_output->moveToThread(&m_thread);
    connect(m_output, &AudioOutput::changed, m_output, [this] { readNow(); });
    m_thread.start();
    // Queued to m_thread: the output starts following device changes, then the first snapshot is
    // taken.
    QMetaObject::invokeMethod(m_output, [this] {
        m_output->follow();
        readNow();
    });
}

MacAudio::~MacAudio()
{
    // The output is deleted on its own thread while m_thread still runs; only then is the thread
    // stopped.
    QMetaObject::invokeMethod(m_output, [this] { delete m_output; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool MacAudio::hasDevice() const
{
    QMutexLocker lock(&m_lock);
    return m_hasDevice;
}

QString MacAudio::name() const
{
    QMutexLocker lock(&m_lock);
    return m_name;
}

std::optional<int> MacAudio::volume() const
{
    QMutexLocker lock(&m_lock);
    return m_volume;
}

bool MacAudio::muted() const
{
    QMutexLocker lock(&m_lock);
    return m_muted;
}

bool MacAudio::setVolume(int level)
{
    // Example: 130 becomes 100, -5 becomes 0.
    level = std::clamp(level, 0, 100);
    {
        QMutexLocker lock(&m_lock);
        if (!m_hasDevice || !m_volume)
            return false;
        m_volume = level;
        m_pendingVolume = level;
        scheduleWrite();
    }
    // Emitted after the lock is released, so a directly connected slot can call the getters
    // without blocking on m_lock.
    Q_EMIT changed();
    return true;
}

bool MacAudio::toggleMute()
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_hasDevice)
            return false;
        m_muted = !m_muted;
        m_pendingMute = m_muted;
        scheduleWrite();
    }
    Q_EMIT changed();
    return true;
}

void MacAudio::refresh()
{
    QMetaObject::invokeMethod(m_output, [this] { readNow(); });
}

void MacAudio::scheduleWrite()
{
    // Example: levels 40, 50 and 60 set before the worker runs post one writePending; it finds 60
    // pending and writes only that.
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(m_output, [this] { writePending(); });
}

void MacAudio::writePending()
{
    std::optional<int> volume;
    std::optional<bool> mute;
    {
        QMutexLocker lock(&m_lock);
        volume = std::exchange(m_pendingVolume, std::nullopt);
        mute = std::exchange(m_pendingMute, std::nullopt);
        // Cleared here, so a change arriving while the device is being written schedules a write
        // of its own.
        m_writeScheduled = false;
    }
    bool ok = true;
    if (volume && !m_output->setVolume(*volume)) {
        qCWarning(lcMacAudio) << "audio: the volume could not be set to" << *volume;
        ok = false;
    }
    if (mute && !m_output->setMuted(*mute)) {
        qCWarning(lcMacAudio) << "audio: mute could not be turned" << (*mute ? "on" : "off");
        ok = false;
    }
    // What the device really holds wins over what we stored in advance.
    if (!ok)
        readNow();
}

void MacAudio::readNow()
{
    const std::optional<AudioOutput::Device> device = m_output->readDefault();
    bool differs;
    {
        QMutexLocker lock(&m_lock);
        // A level or mute state still on its way to the device is what it will hold.
        const std::optional<int> volume = device && device->volume && m_pendingVolume ? m_pendingVolume
                                        : device ? device->volume : std::nullopt;
        const bool muted = device && m_pendingMute.value_or(device->muted);
        const QString name = device ? device->name : QString();
        differs = m_hasDevice != device.has_value() || m_name != name || m_volume != volume || m_muted != muted;
        m_hasDevice = device.has_value();
        m_name = name;
        m_volume = volume;
        m_muted = muted;
    }
    if (differs)
        Q_EMIT changed();
}
