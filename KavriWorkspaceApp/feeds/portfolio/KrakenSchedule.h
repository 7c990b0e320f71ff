#pragma once

#include <QString>

#include <optional>

// When the portfolio feed loads what, and how long it waits: its rules as pure functions, so
// they are checked without waiting. Stamps are monotonic milliseconds; none stands for the
// distant past (never loaded, or a reload asked for).
namespace KrakenSchedule {

// The wait after a pass: 30 s while a key is set and the page is wanted, else 600 s.
inline constexpr double activeWait = 30;
inline constexpr double idleWait = 600;
// Reload ages, in seconds.
inline constexpr double pairsAge = 86400;
inline constexpr double balanceAge = 300;
inline constexpr double tickerAge = 25;
// The pause before each candle request, and every request's time-out.
inline constexpr double candlePause = 1.1;
inline constexpr double requestTimeout = 20;

double wait(bool hasKey, bool wanted);

// At least `age` seconds since `loadedMs` (balances, tickers, candles).
bool due(std::optional<qint64> loadedMs, qint64 nowMs, double age);
// The pair and asset lists: more than a day old, or no pairs at all.
bool pairsDue(std::optional<qint64> loadedMs, qint64 nowMs, bool pairsEmpty);

// Whether a signal of the feed's wake ends the running wait: only a currency that is no
// longer the one the data belongs to. Pokes, refreshNow and key changes leave it running.
bool signalEndsWait(const QString &currency, const QString &lastCurrency);

// The nonce of the next private request: one more than the last, or the wall clock in
// milliseconds when that is larger, so nonces only grow, across restarts too.
qint64 nextNonce(qint64 last, qint64 nowMs);

} // namespace KrakenSchedule
