#include "feeds/sky/SkyPane.h"

#include "views/FormSection.h"

namespace SkyPane {

QWidget *make(const PaneContext &context)
{
    auto *section = new FormSection(QStringLiteral("Sun & Moon"));
    section->setObjectName(QStringLiteral("skySettings"));
    if (context.locationSummary)
        section->addRow(context.locationSummary());
    section->setFooter(QStringLiteral("Computed on the bar for this location; nothing is fetched."));
    return section;
}

} // namespace SkyPane
