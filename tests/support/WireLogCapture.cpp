/*
 * Turns the shared wire log on and empties its ring when constructed, and turns it off when
 * destroyed.
 */
#include "support/WireLogCapture.h"

#include "foundation/WireLog.h"

namespace {
// "yyyy-MM-dd HH:mm:ss.zzz " in front of every line.
constexpr qsizetype kStampLength = 24;
}

WireLogCapture::WireLogCapture()
{
    WireLog::shared().setEnabled(true);
    WireLog::shared().clear();
}

WireLogCapture::~WireLogCapture()
{
    WireLog::shared().setEnabled(false);
}

QStringList WireLogCapture::lines() const
{
    QStringList out;
    // Each entry loses its first 24 characters: the ten-character date, a space, the
    // twelve-character time and a space.
    const QStringList ring = WireLog::shared().recent();
    for (const QString &line : ring)
        out.append(line.mid(kStampLength));
    return out;
}

QStringList WireLogCapture::lines(const QString &marker) const
{
    QStringList out;
    // With marker ">>", the line ">> {…}" becomes "{…}"; lines without the marker and its space
    // are dropped.
    const QString prefix = marker + QLatin1Char(' ');
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            out.append(line.mid(prefix.size()));
    }
    return out;
}
