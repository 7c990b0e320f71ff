#include "feeds/verse/VersePane.h"

#include "views/rows/PaneRows.h"

namespace VersePane {

QWidget *make(const PaneContext &)
{
    return PaneRows::note(QStringLiteral("No settings. One of 98 well-known passages, picked by the day of the year."));
}

} // namespace VersePane
