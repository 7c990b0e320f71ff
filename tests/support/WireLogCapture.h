#pragma once

#include <QStringList>

// Turns the shared wire log on for the life of the object, starting from an empty ring.
// lines() gives what was logged since, without the time stamps: "-- connected …",
// ">> {…}", "<< {…}".
class WireLogCapture
{
public:
    WireLogCapture();
    ~WireLogCapture();
    WireLogCapture(const WireLogCapture &) = delete;
    WireLogCapture &operator=(const WireLogCapture &) = delete;

    QStringList lines() const;
    // The lines with this marker ("--", ">>", "<<"), marker removed.
    QStringList lines(const QString &marker) const;
};
