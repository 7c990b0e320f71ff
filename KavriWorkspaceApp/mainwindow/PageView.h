#pragma once

// PageView lives in views/ with the other shared widgets. This name stays for the Apps page,
// which moves with the companion pages' restructure and takes the new name then.
#include "views/PageView.h"
