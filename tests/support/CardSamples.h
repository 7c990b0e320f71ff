#pragma once

#include "core/shared/CryptoStats.h"
#include "core/shared/OpenMeteo.h"

#include <QImage>
#include <QString>

// Sample inputs of the cube's cards, shared by the card tests and the card benchmark.
namespace CardSamples {

// Weather in °C and km/h.
OpenMeteo::Now weather(double temperature, OpenMeteo::Sky sky, bool day, qint64 humidity, double wind, const QString &place);
// A coin's day of `count` prices around 2810 that dip and climb (a wave of `period` points
// over a rise of `slope` a point), opened at 2825.
CryptoStats::CoinDay coinDay(int count, double period, double slope);
// Artwork with some shape to it: a diagonal orange-to-blue gradient and a pale disc.
QImage artwork(int side);

} // namespace CardSamples
