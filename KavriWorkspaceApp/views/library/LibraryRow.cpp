#include "views/library/LibraryRow.h"

#include <QStringList>

LibraryRow::Mark LibraryRow::mark() const
{
    if (busy)
        return Mark::busy;
    if (updateAvailable)
        return Mark::update;
    if (installed)
        return Mark::installed;
    if (check)
        return Mark::check;
    return Mark::none;
}

QString LibraryRow::accessibleLabel() const
{
    QStringList parts{title};
    if (caption)
        parts << *caption;
    switch (mark()) {
    case Mark::busy:
        parts << QStringLiteral("working");
        break;
    case Mark::update:
        parts << QStringLiteral("on the bar, update available");
        break;
    case Mark::installed:
        parts << QStringLiteral("on the bar");
        break;
    case Mark::check:
        parts << check->spoken;
        break;
    case Mark::none:
        break;
    }
    return parts.join(QStringLiteral(", "));
}
