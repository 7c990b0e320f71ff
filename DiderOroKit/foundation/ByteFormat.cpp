#include "foundation/ByteFormat.h"

namespace ByteFormat {

QString perSec(double bytesPerSecond)
{
    // Also catches NaN.
    const double rate = bytesPerSecond > 0 ? bytesPerSecond : 0.0;
    if (rate >= 1'000'000)
        return QString::asprintf("%.1f MB/s", rate / 1'048'576.0);
    if (rate >= 1000)
        return QString::asprintf("%.0f KB/s", rate / 1024.0);
    return QString::asprintf("%.0f B/s", rate);
}

} // namespace ByteFormat
