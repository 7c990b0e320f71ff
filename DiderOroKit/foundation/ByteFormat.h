#pragma once

#include <QString>

// Short texts for byte figures on cards.
namespace ByteFormat {

// "999 B/s", "977 KB/s", "1.4 MB/s": thresholds in powers of ten, units in powers of two.
// Negative rates show as 0 B/s.
QString perSec(double bytesPerSecond);

} // namespace ByteFormat
