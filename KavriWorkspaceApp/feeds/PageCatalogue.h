#pragma once

#include "feeds/PageInfo.h"

#include <QList>
#include <QString>

// The companion pages of the bar: the one list every part of this computer reads (the hub,
// the data road, the glance, the configuration, the Apps page, the settings, the screenshot
// mode). Nothing else lists pages. Main thread only.
namespace PageCatalogue {

// Every page, in the bar's app order (the home page lists them so).
const QList<PageInfo> &all();
// The page `id`, compared exactly; null for an id not in the catalogue.
const PageInfo *find(const QString &id);
// The pages this computer serves.
QStringList servedIds();

// Adds a page at the end of the catalogue while it lives (tests only).
class ScopedPage
{
public:
    explicit ScopedPage(PageInfo page);
    ~ScopedPage();
    ScopedPage(const ScopedPage &) = delete;
    ScopedPage &operator=(const ScopedPage &) = delete;

private:
    QString m_id;
};

} // namespace PageCatalogue
