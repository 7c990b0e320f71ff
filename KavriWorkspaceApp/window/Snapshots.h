#pragma once

#include <optional>

// The documentation screenshot mode, asked for with "QUILLMOR_SNAPSHOTS" (a folder). It
// takes the process over before any window exists.
namespace Snapshots {
// The process's exit status when the screenshot mode ran; none when it was not asked for,
// and start-up goes on. The mode itself is not built yet: this always returns none.
std::optional<int> runIfRequested();
} // namespace Snapshots
