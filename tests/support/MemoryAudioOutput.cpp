#include "support/MemoryAudioOutput.h"

MemoryAudioOutput::MemoryAudioOutput(std::optional<Device> device)
    : m_device(std::move(device))
{
}

std::optional<AudioOutput::Device> MemoryAudioOutput::readDefault()
{
    QMutexLocker lock(&m_lock);
    return m_device;
}

bool MemoryAudioOutput::setVolume(int level)
{
    QMutexLocker lock(&m_lock);
    if (!m_device || !m_device->volume)
        return false;
    m_device->volume = level;
    return true;
}

bool MemoryAudioOutput::setMuted(bool muted)
{
    QMutexLocker lock(&m_lock);
    if (!m_device)
        return false;
    m_device->muted = muted;
    return true;
}

std::optional<AudioOutput::Device> MemoryAudioOutput::device() const
{
    QMutexLocker lock(&m_lock);
    return m_device;
}
