// "divevezs.json" as the store reads it when it is created at start-up.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "foundation/Store.h"

#include <QFileInfo>

QUILLMOR_FUZZ_TARGET(pairedbars)
{
    const QString file = fuzz::scratchFile(QStringLiteral("divevezs.json"), bytes);
    Store store(QFileInfo(file).path());
    for (const Store::PairedDiveVez &bar : store.pairedDiveVezs())
        (void)store.certPin(bar.serialNo);
}
