// What the adb tool and the bar's shell print, through every reader of it.
#include "FuzzTarget.h"

#include "core/shared/AdbOutput.h"
#include "core/shared/BarCycle.h"

QUILLMOR_FUZZ_TARGET(adboutput)
{
    const QString text = QString::fromUtf8(bytes);
    (void)AdbOutput::usbSerials(text);
    (void)AdbOutput::isPersistent(text);
    (void)AdbOutput::packageVersion(text);
    (void)AdbOutput::firewallAllowing(text);
    (void)AdbOutput::resolvedHome(text);
    (void)AdbOutput::quoted(text);
    (void)AdbOutput::number(text);
    (void)BarCycle::resumedPackage(text);
    (void)BarCycle::idleSeconds(text);
    (void)BarCycle::isAwake(text);
}
