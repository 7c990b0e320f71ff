#pragma once

#include "foundation/CancelToken.h"

#include <qcoro/qcorotask.h>

// Waits `seconds` (scaled through Timing) on the calling thread's event loop. True when the
// time ran out; false when `cancel` fired first or had fired before, also when it fires on
// another thread. For loops off the main thread, where WakeSignal is not at home.
QCoro::Task<bool> cancellableSleep(double seconds, CancelToken cancel);
