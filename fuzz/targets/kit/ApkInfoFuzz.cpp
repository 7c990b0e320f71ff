// The compiled manifest of an APK, as unzip hands it over.
#include "FuzzTarget.h"

#include "vendor/ApkInfo.h"

#include <exception>

QUILLMOR_FUZZ_TARGET(apkinfo)
{
    try {
        (void)ApkInfo::parseManifest(bytes);
    } catch (const std::exception &) {
        // A manifest that cannot be read fails with a sentence; the caller shows it.
    }
}
