#pragma once

#include <QString>
#include <QStringList>

// The symbol names the program speaks of ("checkmark.circle.fill"), each with our own
// drawing and the freedesktop icon tried first where a theme has one. The cube's cards draw
// from the drawings; the views' icons (SymbolIcons) from the theme or the drawings.
namespace SymbolTable {

bool knows(const QString &symbol);
QStringList all();
// The freedesktop name tried first; empty where no theme icon fits.
QString themeName(const QString &symbol);
// The resource path of our own drawing of `symbol` (an SVG); empty for a name the table
// does not know. Safe on any thread.
QString drawingPath(const QString &symbol);

} // namespace SymbolTable
