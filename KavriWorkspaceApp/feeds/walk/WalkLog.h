#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>

#include <optional>

// The walk log as "walks.json" holds it: the walks taken and the walk going on. Times are
// seconds since 1970 with their fraction, both ways.
struct WalkLog {
    struct Walk {
        QDateTime start;
        QDateTime end;
        friend bool operator==(const Walk &, const Walk &) = default;
    };

    QList<Walk> walks; // by end, earliest first, after every save
    std::optional<QDateTime> walking;

    // A walk shorter than this is dropped when it ends.
    static constexpr double shortest = 120;
    // Walks that ended this long ago are pruned at a save.
    static constexpr double kept = 60 * 86400.0;

    friend bool operator==(const WalkLog &, const WalkLog &) = default;

    // The log of `bytes`; none when they are not a JSON object with "walks", when a walk
    // lacks "start" or "end", or when a time is not a number or lies outside what a
    // QDateTime holds. Walks are taken as they stand (neither pruned nor ordered).
    static std::optional<WalkLog> decode(const QByteArray &bytes);
    // Compact JSON: "walks" always, "walking" only while a walk goes on.
    QByteArray encode() const;
    // Keeps the walks that ended after `now` minus 60 days, ordered by end (stable).
    void prune(const QDateTime &now);
    // A JSON number of seconds since 1970 as a moment; none for anything else and for
    // values past what a QDateTime holds.
    static std::optional<QDateTime> timeOf(const QJsonValue &value);
};
