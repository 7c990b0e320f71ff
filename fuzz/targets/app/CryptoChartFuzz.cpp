// CoinGecko's market chart answer as the crypto statistics read it.
#include "FuzzTarget.h"

#include "core/shared/CryptoStats.h"

QUILLMOR_FUZZ_TARGET(cryptochart)
{
    (void)CryptoStats::parseMarketChart(bytes, 1714521600000);
}
