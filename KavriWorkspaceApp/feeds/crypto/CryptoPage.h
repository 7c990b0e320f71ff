#pragma once

#include "feeds/PageInfo.h"

// The Crypto page of the bar.
namespace CryptoPage {

PageInfo info();

} // namespace CryptoPage
