#pragma once

#include "feeds/haven/HavenAIS.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// What the feed knows of one ship, merged from its static data and position reports.
struct HavenShip {
    QString name;
    std::optional<qint64> type;
    std::optional<qint64> length;
    QString destination;
    std::optional<HavenAIS::Eta> eta;
    double lat = 0;
    double lon = 0;
    double sog = 0;
    std::optional<QDateTime> at; // when the last position was taken; none before the first
    QDateTime seen;              // the last message of any kind
    // The position the ship left at its last move of more than `moveDegrees`.
    std::optional<std::pair<double, double>> prev;

    using Table = QHash<qint64, HavenShip>;

    // A move counts (and sets `prev`) past this many degrees, latitude and longitude summed.
    static constexpr double moveDegrees = 0.0002;
    // Ships quiet this long are forgotten at the next pruning.
    static constexpr qint64 forgetSeconds = 5400;
    // Pruning runs when the feed's message count is a multiple of this.
    static constexpr qint64 pruneEvery = 500;

    // Merges `record` into `ships` at `now`; `messages` is the feed's count with this record.
    static void ingest(Table &ships, const HavenAIS &record, qint64 messages, const QDateTime &now);
};
