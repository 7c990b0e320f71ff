#include "core/shared/ClaudeUsageSnapshot.h"

namespace ClaudeUsage {

QString shortTokens(qint64 tokens)
{
    if (tokens < 1000)
        return QString::number(tokens);
    // asprintf formats in the C locale: "1.2M" everywhere.
    if (tokens < 1000000)
        return QString::asprintf("%.0fK", double(tokens) / 1000.0);
    return QString::asprintf("%.1fM", double(tokens) / 1000000.0);
}

} // namespace ClaudeUsage
