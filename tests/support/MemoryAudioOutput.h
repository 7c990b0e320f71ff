#pragma once

#include "platform/AudioOutput.h"

#include <QMutex>

#include <optional>

// An output device in memory: MacAudio's worker thread calls it, the test reads it.
class MemoryAudioOutput : public AudioOutput
{
    Q_OBJECT
public:
    explicit MemoryAudioOutput(std::optional<Device> device);

    std::optional<Device> readDefault() override;
    bool setVolume(int level) override;
    bool setMuted(bool muted) override;
    void follow() override {}

    std::optional<Device> device() const;

private:
    mutable QMutex m_lock;
    std::optional<Device> m_device;
};
