/*
 * Builds a companion page's bar package from PageInfo's package prefix.
 */
#include "software/BarAppPage.h"

#include "feeds/PageInfo.h"

QString BarAppPage::packageOf(const QString &page)
{
    return PageInfo::packagePrefix() + page;
}
