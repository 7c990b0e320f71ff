#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

// The tray icon's picture: the bar drawn as an outline with its ring, blocks and knob,
// 30 x 16 points, in one colour (the tray shows it in the desktop's text colour, as a
// template image would be).
namespace MenuBarIcon {
inline constexpr double width = 30;
inline constexpr double height = 16;

// The picture at `scale` device pixels per point, `color` on transparent.
QImage image(const QColor &color, double scale = 1);
// Square icon sizes for the tray, the picture centred in each.
QIcon icon(const QColor &color);
} // namespace MenuBarIcon
