#pragma once

#include <QByteArray>

#include <optional>

// The panel size test: a dark square with an 8-pixel red frame on every edge, grey rings
// of radius 40, 80, … around the centre and the side in bold white figures in the middle.
// A cube whose panel shows the whole frame has at least that many pixels a side.
namespace CubeTestPattern {

// The pattern of side `size` as premultiplied RGBA bytes, rows from the top; nothing for a
// side below 1 or above what the cube's image format holds.
std::optional<QByteArray> draw(int size);

} // namespace CubeTestPattern
