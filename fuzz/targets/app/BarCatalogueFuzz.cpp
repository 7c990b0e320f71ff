// A reply of the bar vendor's app catalogue.
#include "FuzzTarget.h"

#include "software/BarAppStore.h"

#include <exception>

QUILLMOR_FUZZ_TARGET(barcatalogue)
{
    try {
        (void)BarAppStore::entries(bytes);
    } catch (const std::exception &) {
        // Not JSON: the software area says so.
    }
}
