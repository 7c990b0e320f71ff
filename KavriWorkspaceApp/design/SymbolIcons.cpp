#include "design/SymbolIcons.h"

#include "cards/SymbolTable.h"
#include "design/SymbolIconEngine.h"

#include <QLoggingCategory>
#include <QSet>

namespace {
Q_LOGGING_CATEGORY(lcSymbols, "quillmor.symbols")
} // namespace

namespace SymbolIcons {
namespace {

void warnUnknown(const QString &symbol)
{
    static QSet<QString> warned;
    if (!warned.contains(symbol)) {
        warned.insert(symbol);
        qCWarning(lcSymbols) << "no icon for symbol" << symbol;
    }
}

} // namespace

bool knows(const QString &symbol)
{
    return SymbolTable::knows(symbol);
}

QStringList all()
{
    return SymbolTable::all();
}

QString themeName(const QString &symbol)
{
    return SymbolTable::themeName(symbol);
}

QString drawingPath(const QString &symbol)
{
    return SymbolTable::drawingPath(symbol);
}

QIcon bundled(const QString &symbol)
{
    const QString path = drawingPath(symbol);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QIcon source(const QString &symbol)
{
    if (!knows(symbol)) {
        warnUnknown(symbol);
        return {};
    }
    const QString theme = themeName(symbol);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    return bundled(symbol);
}

QIcon icon(const QString &symbol, DesignKit::ColorRole role)
{
    QIcon base = source(symbol);
    if (base.isNull())
        return {};
    return QIcon(new SymbolIconEngine(symbol, base, role));
}

QIcon icon(const QString &symbol, const QColor &color)
{
    QIcon base = source(symbol);
    if (base.isNull())
        return {};
    return QIcon(new SymbolIconEngine(symbol, base, color));
}

} // namespace SymbolIcons
