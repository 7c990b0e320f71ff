#pragma once

#include <QObject>
#include <QString>

// What this computer says about sleep, sleeping displays and the session lock. One
// implementation listens to the system; tests drive their own.
class PowerEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PowerEvents() override;

    // Begins listening. Every answer arrives later as a signal; nothing here waits.
    virtual void start() = 0;

Q_SIGNALS:
    // The lock state found at start, before any change was seen.
    void lockedAtStart(bool locked);
    void sleepChanged(bool asleep);
    void screensChanged(bool asleep);
    void lockChanged(bool locked);
    // A source is missing; the state it would have given stays "awake and unlocked".
    void unavailable(const QString &sentence);
};
