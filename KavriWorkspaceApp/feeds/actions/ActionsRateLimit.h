#pragma once

#include "feeds/FeedHttp.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How the GitHub Actions feed reads a refusal: which statuses end a pass with which
// sentence, and how long a rate limit holds it back. Header numbers count only when finite
// and not negative, and no wait runs past a day, whatever a header says.
namespace ActionsRateLimit {

// A 403 that says the rate limit is used up ("X-RateLimit-Remaining: 0").
bool exhausted(const FeedHttp::Reply &reply);
// Until when GitHub asks to wait: "X-RateLimit-Reset" as a time, else now plus
// "Retry-After", else now plus 300 s; never more than `longest` seconds ahead.
QDateTime until(const FeedHttp::Reply &reply, const QDateTime &now, double longest);
// The wait before the next pass while rate-limited: the time left plus 5 s, at least
// `floor`, at most `longest`.
double waitUntil(const QDateTime &until, const QDateTime &now, double floor, double longest);
// The sentence for a status that ends a pass, with its effects: a 401 sets `rejected`, a
// rate limit sets `rateUntil`.
QString failureOf(const FeedHttp::Reply &reply, bool &rejected, std::optional<QDateTime> &rateUntil);

} // namespace ActionsRateLimit
