// "settings.json" as the settings read it at start-up.
#include "FuzzTarget.h"

#include "core/AppSettingsDocument.h"

QUILLMOR_FUZZ_TARGET(appsettings)
{
    (void)AppSettingsDocument::decode(bytes);
}
