#pragma once

#include "core/shared/OpenMeteo.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

class QPainter;

// The weather card: a sky-coloured gradient, the weather's symbol, the temperature, the
// sky's name and the place. Canvases up to 2.2 times as wide as high get the square layout
// (the cube's card, the bar page's cover); wider ones the strip with the time and date.
namespace WeatherCard {

// The card bitmap, or nothing for a side of 0 or less or above the kit's maximum. Without
// weather it draws the "No data" card.
std::optional<QByteArray> render(int width, int height, const std::optional<OpenMeteo::Now> &now, bool clock24h,
                                 const QDateTime &date);

// Top and bottom colour of the background.
std::pair<QColor, QColor> backgroundColors(const std::optional<OpenMeteo::Now> &now);
// The symbol of the weather, by sky and day or night.
QString symbolName(const std::optional<OpenMeteo::Now> &now);

// Draws a weather symbol into `in` (painter coordinates), all of it in one colour: sun
// yellow for names with "sun", moon white for names with "moon", white otherwise.
void drawIcon(QPainter &ctx, const QString &name, const QRectF &in);

} // namespace WeatherCard
