// The bar's home page: one summary line per page that has something to say, and the order
// in which the home app lists the apps.
#include "hub/BarPages.h"

#include "feeds/PageCatalogue.h"
#include "foundation/Timing.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// The glance's entry for a page's line, written as the page asks.
QJsonObject glanceEntry(const PageInfo &page, const Feed::HomeLine &line)
{
    QJsonObject entry = line.more;
    entry.insert(QStringLiteral("line"), line.line);
    switch (page.homeTone) {
    case PageInfo::HomeTone::asGiven:
        if (line.tone)
            entry.insert(QStringLiteral("tone"), *line.tone);
        break;
    case PageInfo::HomeTone::always:
        entry.insert(QStringLiteral("tone"), line.tone.value_or(QString()));
        break;
    case PageInfo::HomeTone::never:
        break;
    }
    if (page.homeCounts && line.badge && *line.badge >= 1)
        entry.insert(QStringLiteral("badge"), *line.badge);
    return entry;
}

} // namespace

QJsonObject BarPages::glance() const
{
    // A feed's own line, else the line its page reads from the feed's data.
    QJsonObject apps;
    for (const PageInfo &page : m_pages) {
        const Feed *source = feed(page.id);
        if (!source)
            continue;
        std::optional<Feed::HomeLine> line = source->homeLine();
        if (!line && page.homeLine)
            line = page.homeLine(source->snapshot());
        if (line)
            apps.insert(page.id, glanceEntry(page, *line));
    }
    return {{QStringLiteral("apps"), apps},
            {QStringLiteral("order"), QJsonArray::fromStringList(homeOrder())},
            {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()}};
}

QStringList BarPages::homeOrder() const
{
    QStringList order;
    for (const PageInfo &page : PageCatalogue::all())
        order.append(page.package());
    if (!m_road.barApps)
        return order; // nothing known of the bar's own apps
    const QSet<QString> turnedOff = m_road.turnedOffApps ? m_road.turnedOffApps() : QSet<QString>();
    QList<DiveVezSession::AppInfo> users;
    QList<DiveVezSession::AppInfo> system;
    for (const DiveVezSession::AppInfo &app : m_road.barApps()) {
        if (app.isScreensaver || app.packageName.startsWith(PageInfo::packagePrefix()) || turnedOff.contains(app.packageName))
            continue;
        (app.systemApp ? system : users).append(app);
    }
    for (QList<DiveVezSession::AppInfo> *group : {&users, &system}) {
        std::stable_sort(group->begin(), group->end(), [](const DiveVezSession::AppInfo &a, const DiveVezSession::AppInfo &b) {
            return a.appName.toLower() < b.appName.toLower();
        });
        for (const DiveVezSession::AppInfo &app : std::as_const(*group))
            order.append(app.packageName);
    }
    return order;
}
