// "teletekst.json", the teletext pages the bar turns through, as the page and the
// configuration read it.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "feeds/teletekst/TeletekstPages.h"

QUILLMOR_FUZZ_TARGET(teletekst)
{
    const QString path = fuzz::scratchFile(QStringLiteral("teletekst.json"), bytes);
    (void)TeletekstPages::load(path);
    (void)TeletekstPages::configSection(path);
}
