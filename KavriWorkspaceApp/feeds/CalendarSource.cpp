#include "feeds/CalendarSource.h"

#include "foundation/PoolTask.h"
#include "foundation/Timing.h"
#include "platform/IcsCalendarStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace {

QSettings calendarDefaults()
{
    return QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"));
}

bool calendarLocationReadable(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isReadable() && (info.isDir() || info.isFile());
}

// Answers nothing: the window's chooser is installed by the application at start.
QCoro::Task<std::optional<QString>> chooseNothing(QWidget *)
{
    co_return std::nullopt;
}

CalendarSource::Chooser &defaultCalendarChooser()
{
    static CalendarSource::Chooser chooser = chooseNothing;
    return chooser;
}

CalendarSource::Chooser &calendarChooser()
{
    static CalendarSource::Chooser chooser = defaultCalendarChooser();
    return chooser;
}

std::array<double, 3> calendarRgb(const std::optional<IcsCalendarStore::Rgb> &rgb)
{
    return rgb ? *rgb : CalendarSource::defaultRgb;
}

} // namespace

QStringList CalendarSource::locations()
{
    return calendarDefaults().value(locationsKey).toStringList();
}

CalAuth CalendarSource::authorization()
{
    const QStringList chosen = locations();
    if (chosen.isEmpty())
        return CalAuth::notDetermined;
    return std::any_of(chosen.begin(), chosen.end(), calendarLocationReadable) ? CalAuth::authorized : CalAuth::denied;
}

void CalendarSource::setChooser(Chooser chooser)
{
    calendarChooser() = chooser ? std::move(chooser) : defaultCalendarChooser();
}

void CalendarSource::setDefaultChooser(Chooser chooser)
{
    defaultCalendarChooser() = chooser ? std::move(chooser) : Chooser(chooseNothing);
    calendarChooser() = defaultCalendarChooser();
}

QCoro::Task<bool> CalendarSource::requestAccess(QWidget *parent)
{
    const Chooser chooser = calendarChooser();
    const std::optional<QString> picked = co_await chooser(parent);
    if (!picked || picked->isEmpty() || !calendarLocationReadable(*picked))
        co_return false;
    const QString path = QFileInfo(*picked).absoluteFilePath();
    QStringList chosen = locations();
    if (!chosen.contains(path)) {
        chosen.append(path);
        calendarDefaults().setValue(locationsKey, chosen);
    }
    co_return true;
}

QList<CalendarSource::CalInfo> CalendarSource::calendars()
{
    if (authorization() != CalAuth::authorized)
        return {};
    QList<CalInfo> list;
    for (const IcsCalendarStore::Calendar &calendar : IcsCalendarStore(locations()).calendars())
        list.append({calendar.id, calendar.title, calendar.source, calendarRgb(calendar.rgb)});
    std::stable_sort(list.begin(), list.end(), [](const CalInfo &a, const CalInfo &b) {
        return a.source != b.source ? a.source < b.source : a.title < b.title;
    });
    return list;
}

bool CalendarSource::isAccountAddress(const QString &source)
{
    const qsizetype at = source.indexOf(u'@');
    if (at <= 0 || at != source.lastIndexOf(u'@') || at == source.size() - 1)
        return false;
    return std::none_of(source.begin(), source.end(), [](QChar c) { return c.isSpace(); });
}

QList<CalOccurrence> CalendarSource::occurrences(const QDateTime &from, const QDateTime &to, const QStringList &calendarIds)
{
    if (authorization() != CalAuth::authorized)
        return {};
    return occurrences(from, to, calendarIds, locations());
}

QList<CalOccurrence> CalendarSource::occurrences(const QDateTime &from, const QDateTime &to, const QStringList &calendarIds,
                                                 const QStringList &locations)
{
    const IcsCalendarStore store(locations);
    const QList<IcsCalendarStore::Calendar> all = store.calendars();
    QHash<QString, QString> titles;
    QStringList ownAddresses;
    bool anyLeft = calendarIds.isEmpty();
    for (const IcsCalendarStore::Calendar &calendar : all) {
        titles.insert(calendar.id, calendar.title);
        if (isAccountAddress(calendar.source) && !ownAddresses.contains(calendar.source, Qt::CaseInsensitive))
            ownAddresses.append(calendar.source);
        anyLeft = anyLeft || calendarIds.contains(calendar.id);
    }
    if (!anyLeft)
        return {};
    QList<CalOccurrence> found;
    for (const IcsCalendarStore::Occurrence &o : store.occurrences(from, to, calendarIds))
        found.append(CalOccurrence::read(o, titles.value(o.calendarId), ownAddresses));
    std::stable_sort(found.begin(), found.end(), [](const CalOccurrence &a, const CalOccurrence &b) { return a.start < b.start; });
    return found;
}

QCoro::Task<QList<CalBusy>> CalendarSource::busy(QDateTime from, QDateTime to, QStringList calendarIds)
{
    if (authorization() != CalAuth::authorized)
        co_return QList<CalBusy>{};
    const QStringList chosen = locations();
    std::function<QList<CalBusy>()> search = [from, to, calendarIds, chosen] {
        return busySpans(occurrences(from, to, calendarIds, chosen));
    };
    QList<CalBusy> spans = co_await onThreadPool<QList<CalBusy>>(std::move(search));
    co_return spans;
}

QList<CalBusy> CalendarSource::busySpans(const QList<CalOccurrence> &occurrences)
{
    constexpr qint64 longestMs = 12 * 3600 * 1000; // a day's block, not a meeting
    QList<CalBusy> spans;
    for (const CalOccurrence &o : occurrences) {
        if (o.isAllDay || o.isFree() || o.isCancelled() || o.isDeclined())
            continue;
        if (!o.start.isValid() || !o.end.isValid() || o.end <= o.start || o.start.msecsTo(o.end) >= longestMs)
            continue;
        spans.append({o.start, o.end});
    }
    return spans;
}

QDateTime CalendarSource::windowEnd(const QDateTime &now, int days)
{
    if (days <= 1)
        return now.addSecs(86400);
    // Calendar days from local midnight, so a change of daylight saving keeps midnight.
    const QDateTime local = now.toLocalTime();
    const QDateTime end = local.date().addDays(days).startOfDay();
    return end.isValid() ? end : now;
}

QCoro::Task<QList<CalEvent>> CalendarSource::upcoming(int limit, QStringList calendarIds, int days)
{
    if (authorization() != CalAuth::authorized)
        co_return QList<CalEvent>{};
    const QStringList chosen = locations();
    const QDateTime now = Timing::now();
    std::function<QList<CalEvent>()> search = [limit, calendarIds, days, chosen, now] {
        return query(limit, calendarIds, days, chosen, now);
    };
    QList<CalEvent> events = co_await onThreadPool<QList<CalEvent>>(std::move(search));
    co_return events;
}

QList<CalEvent> CalendarSource::query(int limit, const QStringList &calendarIds, int days)
{
    if (authorization() != CalAuth::authorized)
        return {};
    return query(limit, calendarIds, days, locations(), Timing::now());
}

QList<CalEvent> CalendarSource::query(int limit, const QStringList &calendarIds, int days, const QStringList &locations,
                                      const QDateTime &now)
{
    if (limit <= 0)
        return {};
    const IcsCalendarStore store(locations);
    if (!calendarIds.isEmpty()) {
        const QList<IcsCalendarStore::Calendar> all = store.calendars();
        const bool anyLeft = std::any_of(all.begin(), all.end(),
                                         [&calendarIds](const IcsCalendarStore::Calendar &c) { return calendarIds.contains(c.id); });
        if (!anyLeft)
            return {};
    }
    QList<IcsCalendarStore::Occurrence> found = store.occurrences(now, windowEnd(now, days), calendarIds);
    std::stable_sort(found.begin(), found.end(),
                     [](const IcsCalendarStore::Occurrence &a, const IcsCalendarStore::Occurrence &b) { return a.start < b.start; });
    if (found.size() > limit)
        found.resize(limit);
    QList<CalEvent> events;
    events.reserve(found.size());
    for (const IcsCalendarStore::Occurrence &o : found) {
        CalEvent event;
        event.title = o.title.isEmpty() ? QStringLiteral("(No title)") : o.title;
        event.start = o.start;
        event.end = o.end.isValid() ? o.end : o.start;
        event.isAllDay = o.isAllDay;
        event.calendarColorRGBA = calendarRgb(o.rgb);
        events.append(event);
    }
    return events;
}
