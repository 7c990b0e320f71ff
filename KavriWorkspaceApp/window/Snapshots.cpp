#include "window/Snapshots.h"

namespace Snapshots {

std::optional<int> runIfRequested()
{
    return std::nullopt;
}

} // namespace Snapshots
