// The user-defaults file as start-up meets it: checked, and opened by QSettings only when
// it reads as what Qt writes.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "foundation/DefaultsFile.h"

#include <QSettings>

QUILLMOR_FUZZ_TARGET(defaultsfile)
{
    const QString file = fuzz::scratchFile(QStringLiteral("KavriWorkspaceMac.conf"), bytes);
    if (DefaultsFile::setAsideIfUnreadable(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        (void)settings.value(key);
}
