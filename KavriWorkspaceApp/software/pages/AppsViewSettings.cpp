// The settings a companion page shows on the Apps page.
#include "software/pages/AppsView.h"

#include "feeds/PageCatalogue.h"
#include "feeds/PaneContext.h"
#include "views/rows/PaneRows.h"

// Uses the catalogue's pane builder when it returns a widget. Otherwise it returns a note: the
// not-yet text if a pane is expected, else the no-settings note, which unknown page ids also get.
QWidget *AppsView::appSettings(const PaneContext &context)
{
    const PageInfo *page = PageCatalogue::find(context.pageId);
    if (page && page->pane) {
        if (QWidget *pane = page->pane(context))
            return pane;
    }
    if (page && page->paneToCome)
        return PaneRows::note(notYetText());
    return PaneRows::note(QStringLiteral("No settings: it shows this computer as it is."));
}

QString AppsView::notYetText()
{
    return QStringLiteral("These settings are not part of this version of Quillmor yet.");
}
