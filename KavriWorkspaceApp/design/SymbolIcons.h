#pragma once

#include "core/SymbolName.h"
#include "design/DesignKit.h"

#include <QIcon>
#include <QString>
#include <QStringList>

// The one table from the symbol names the views speak of ("checkmark.circle.fill") to an
// icon: the desktop theme's icon when the theme has it, otherwise our own drawing.
namespace SymbolIcons {

// The icon for `symbol`, drawn in the colour of `role` (symbols are single-colour); a null
// icon for a name the table does not know.
QIcon icon(const QString &symbol, DesignKit::ColorRole role = DesignKit::ColorRole::label);
// The same, in a fixed colour.
QIcon icon(const QString &symbol, const QColor &color);

// The uncoloured source: the theme's icon or the bundled drawing.
QIcon source(const QString &symbol);
// Only the bundled drawing, whatever the theme offers.
QIcon bundled(const QString &symbol);
// The resource path of our own drawing of `symbol` (an SVG); empty for a name the table
// does not know. Safe on any thread: the cube's cards draw from it.
QString drawingPath(const QString &symbol);
// The freedesktop name tried first; empty where no theme icon fits.
QString themeName(const QString &symbol);

bool knows(const QString &symbol);
QStringList all();

} // namespace SymbolIcons
