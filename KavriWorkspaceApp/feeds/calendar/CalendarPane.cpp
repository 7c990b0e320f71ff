#include "feeds/calendar/CalendarPane.h"

#include "views/FormSection.h"

namespace CalendarPane {

QWidget *make(const PaneContext &context)
{
    auto *section = new FormSection(QStringLiteral("Calendars"));
    section->setObjectName(QStringLiteral("calendarSettings"));
    if (context.calendarChooser)
        section->addRow(context.calendarChooser());
    return section;
}

} // namespace CalendarPane
