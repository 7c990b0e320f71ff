// The vendor's latest-release document as GitHub's API answers it.
#include "FuzzTarget.h"

#include "vendor/VendorRelease.h"

#include <exception>

QUILLMOR_FUZZ_TARGET(vendorrelease)
{
    try {
        const VendorRelease::Release release = VendorRelease::parse(bytes, QStringLiteral("github.com"));
        for (const std::optional<VendorRelease::Asset> &asset : {release.launcher, release.bridge, release.ruvuzIvodFirmware}) {
            if (asset)
                (void)asset->versionCode();
        }
    } catch (const std::exception &) {
        // Not JSON or not a release: the caller says so.
    }
}
