/*
 * Turns GitHub's refusal statuses and rate-limit headers into a sentence and a wait. failureOf()
 * picks the sentence and sets the feed's refusal flag or rate time, until() reads the headers, and
 * waitUntil() turns that time into the loop's sleep.
 */
#include "feeds/actions/ActionsRateLimit.h"

#include "feeds/actions/ActionsFeed.h"
#include "foundation/Timing.h"

#include <QLocale>

#include <algorithm>


namespace ActionsRateLimit {

bool exhausted(const FeedHttp::Reply &reply)
{
    const std::optional<QByteArray> remaining = reply.header("X-RateLimit-Remaining");
    // Trimmed, so a padded "0" also counts; a missing header means the limit is not used up.
    return remaining && remaining->trimmed() == "0";
}

QDateTime until(const FeedHttp::Reply &reply, const QDateTime &now, double longest)
{
    // Example: with longest at 86400, no returned time lies more than a day after now.
    const QDateTime latest = now.addMSecs(qint64(longest * 1000));
    if (const std::optional<double> reset = reply.seconds("X-RateLimit-Reset")) {
        const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000;
        // Compared as numbers first: a reset far off would not fit a QDateTime.
        if (*reset - nowSeconds >= longest)
            return latest;
        // The header holds epoch seconds. Example: a reset 120 s ahead returns that instant in
        // UTC.
        return QDateTime::fromMSecsSinceEpoch(qint64(*reset * 1000), Qt::UTC);
    }
    if (const std::optional<double> after = reply.seconds("Retry-After"))
        return *after >= longest ? latest : now.addMSecs(qint64(*after * 1000));
    // Without either header, the wait is five minutes.
    return now.addSecs(300);
}

double waitUntil(const QDateTime &until, const QDateTime &now, double floor, double longest)
{
    // Example: 100 s left gives 105; 10 s left gives 15, which floor then raises.
    const double left = double(now.msecsTo(until)) / 1000 + 5;
    return std::clamp(left, floor, longest);
}

QString failureOf(const FeedHttp::Reply &reply, bool &rejected, std::optional<QDateTime> &rateUntil)
{
    if (reply.status == 401) {
        rejected = true;
        return QStringLiteral("GitHub didn't accept the token. Check it hasn't expired.");
    }
    // A 429 is always a rate limit; a 403 is one only when the remaining count is 0.
    if (reply.status == 429 || (reply.status == 403 && exhausted(reply))) {
        rateUntil = until(reply, Timing::now(), ActionsFeed::longestWait);
        return QStringLiteral("GitHub's rate limit is used up. Quillmor waits until ")
               + QLocale().toString(rateUntil->toLocalTime().time(), QLocale::ShortFormat) + QLatin1Char('.');
    }
    if (reply.status == 403)
        return QStringLiteral("The token may not read Actions. Give it Actions read-only access.");
    // Example: a 500 ends the pass with "GitHub answered 500", followed by the retry sentence.
    return QStringLiteral("GitHub answered %1. Quillmor tries again in a few minutes.").arg(reply.status);
}

} // namespace ActionsRateLimit
