#include "software/BarAppPage.h"

#include "feeds/PageCatalogue.h"

namespace {
BarAppPage rowOf(const PageInfo &info)
{
    return {info.id, info.title, info.apk};
}
} // namespace

QList<BarAppPage> BarAppPage::all()
{
    QList<BarAppPage> list;
    for (const PageInfo &info : PageCatalogue::all())
        list.append(rowOf(info));
    return list;
}

std::optional<BarAppPage> BarAppPage::find(const QString &page)
{
    const PageInfo *info = PageCatalogue::find(page);
    return info ? std::optional<BarAppPage>(rowOf(*info)) : std::nullopt;
}

QString BarAppPage::packageOf(const QString &page)
{
    return PageInfo::packagePrefix() + page;
}
