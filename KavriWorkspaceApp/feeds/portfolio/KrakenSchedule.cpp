#include "feeds/portfolio/KrakenSchedule.h"

#include <algorithm>
#include <limits>

namespace KrakenSchedule {

double wait(bool hasKey, bool wanted)
{
    return hasKey && wanted ? activeWait : idleWait;
}

bool due(std::optional<qint64> loadedMs, qint64 nowMs, double age)
{
    return !loadedMs || double(nowMs - *loadedMs) >= age * 1000;
}

bool pairsDue(std::optional<qint64> loadedMs, qint64 nowMs, bool pairsEmpty)
{
    return pairsEmpty || !loadedMs || double(nowMs - *loadedMs) > pairsAge * 1000;
}

bool signalEndsWait(const QString &currency, const QString &lastCurrency)
{
    return currency != lastCurrency;
}

qint64 nextNonce(qint64 last, qint64 nowMs)
{
    const qint64 following = last == std::numeric_limits<qint64>::max() ? last : last + 1;
    return std::max(following, nowMs);
}

} // namespace KrakenSchedule
