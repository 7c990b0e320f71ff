#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The default output device of this computer, behind whatever sound server runs. Every
// call may block for a moment: use it from a worker thread, never the main thread.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    struct Device {
        QString id;   // how the sound server names it
        QString name; // what a person calls it
        std::optional<int> volume; // 0...100; none without a volume control
        bool muted = false;

        friend bool operator==(const Device &, const Device &) = default;
    };

    using QObject::QObject;
    ~AudioOutput() override;

    // The default output device now; none when there is none or nobody answers.
    virtual std::optional<Device> readDefault() = 0;
    // Act on whatever device is the default when the call arrives.
    virtual bool setVolume(int level) = 0;
    virtual bool setMuted(bool muted) = 0;
    // Starts watching; changed() follows every change of the default device or its values.
    virtual void follow() = 0;

Q_SIGNALS:
    void changed();
};
