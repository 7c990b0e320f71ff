#include "views/library/UpdateAllButton.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"

UpdateAllButton::UpdateAllButton(QObject *parent)
    : QAction(parent)
{
    setObjectName(QStringLiteral("updateAll"));
    setIcon(SymbolIcons::icon(u"arrow.down.circle"_symbol));
    setCount(0, false);
}

UpdateAllButton::Look UpdateAllButton::look(int count, bool busy, bool installable)
{
    Look look;
    look.title = count > 0 ? QStringLiteral("Update All (%1)").arg(count) : QStringLiteral("Update All");
    look.enabled = count > 0 && !busy && installable;
    if (busy)
        look.toolTip = QStringLiteral("Waiting for the current install to finish.");
    else if (count > 0 && !installable)
        look.toolTip = QStringLiteral("This build has no copy of the Quillmor apps to update them with.");
    else if (count > 0)
        look.toolTip = QStringLiteral("Install the newer versions one after another.");
    else
        look.toolTip = QStringLiteral("Everything is up to date.");
    return look;
}

void UpdateAllButton::setCount(int count, bool busy, bool installable)
{
    const Look shown = look(count, busy, installable);
    setText(shown.title);
    setEnabled(shown.enabled);
    setToolTip(DesignKit::toolTip(shown.toolTip));
}
