#include "platform/IcsCalendarStore.h"

#include "foundation/KitLogging.h"
#include "foundation/TextFiles.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using IcsRgb = IcsCalendarStore::Rgb;

// libical keeps global state (error flags, the loaded time zones): one caller at a time.
QMutex &icsLock()
{
    static QMutex lock;
    return lock;
}

void icsPrepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

struct IcsEvent {
    icalcomponent *component = nullptr;  // owned by the file's root
    QString uid;
    QString text;
    bool isOverride = false;  // has a RECURRENCE-ID: replaces one occurrence of its series
};

// One parsed file; owns the component tree.
struct IcsParsedFile {
    icalcomponent *root = nullptr;
    QString calendarName;  // X-WR-CALNAME
    std::optional<IcsRgb> rgb;
    std::vector<IcsEvent> events;
    IcsParsedFile() = default;
    IcsParsedFile(const IcsParsedFile &) = delete;
    IcsParsedFile &operator=(const IcsParsedFile &) = delete;
    ~IcsParsedFile()
    {
        if (root)
            icalcomponent_free(root);
    }
};

struct IcsCacheEntry {
    qint64 size = 0;
    qint64 modifiedMs = 0;
    std::shared_ptr<const IcsParsedFile> parsed;
};

QHash<QString, IcsCacheEntry> &icsCache()
{
    static QHash<QString, IcsCacheEntry> cache;
    return cache;
}

QString icsText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

void icsReadCalendarProperties(icalcomponent *calendar, IcsParsedFile &file)
{
    for (icalproperty *p = icalcomponent_get_first_property(calendar, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar, ICAL_ANY_PROPERTY)) {
        const QString name = icsText(icalproperty_get_property_name(p)).toUpper();
        if (name == u"X-WR-CALNAME" && file.calendarName.isEmpty())
            file.calendarName = icsText(icalproperty_get_value_as_string(p)).trimmed();
        else if ((name == u"COLOR" || name == u"X-APPLE-CALENDAR-COLOR") && !file.rgb)
            file.rgb = IcsCalendarStore::parseColor(icsText(icalproperty_get_value_as_string(p)));
    }
}

void icsCollectEvents(icalcomponent *calendar, const QString &path, IcsParsedFile &file)
{
    for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_count_errors(event) > 0 || !icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY)) {
            qCWarning(lcCalendars) << "skipping an event that does not parse in" << path;
            continue;
        }
        IcsEvent kept;
        kept.component = event;
        kept.uid = icsText(icalcomponent_get_uid(event));
        kept.isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (char *text = icalcomponent_as_ical_string_r(event)) {
            kept.text = QString::fromUtf8(text);
            std::free(text);
        }
        file.events.push_back(std::move(kept));
    }
}

// The parsed file, from the cache while its size and time stay; nothing when it is too
// large, unreadable or no calendar. Under icsLock.
std::shared_ptr<const IcsParsedFile> icsLoad(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    if (info.size() > IcsCalendarStore::maxFileBytes) {
        qCWarning(lcCalendars) << "skipping" << path << "of" << info.size() << "bytes";
        return nullptr;
    }
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    if (const auto cached = icsCache().constFind(path);
        cached != icsCache().cend() && cached->size == info.size() && cached->modifiedMs == modified)
        return cached->parsed;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCalendars) << "cannot read" << path;
        return nullptr;
    }
    const QByteArray bytes = TextFiles::readUpTo(file, IcsCalendarStore::maxFileBytes + 1);
    if (bytes.size() > IcsCalendarStore::maxFileBytes) {
        qCWarning(lcCalendars) << "skipping" << path << "that grew past" << IcsCalendarStore::maxFileBytes << "bytes";
        return nullptr;
    }
    icsPrepareLibrary();
    auto parsed = std::make_shared<IcsParsedFile>();
    parsed->root = icalparser_parse_string(bytes.constData());
    if (!parsed->root) {
        qCWarning(lcCalendars) << "skipping" << path << ": no calendar in it";
        icsCache().insert(path, {info.size(), modified, nullptr});
        return nullptr;
    }
    const icalcomponent_kind kind = icalcomponent_isa(parsed->root);
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        icsReadCalendarProperties(parsed->root, *parsed);
        icsCollectEvents(parsed->root, path, *parsed);
    } else if (kind == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *calendar = icalcomponent_get_first_component(parsed->root, ICAL_VCALENDAR_COMPONENT); calendar;
             calendar = icalcomponent_get_next_component(parsed->root, ICAL_VCALENDAR_COMPONENT)) {
            icsReadCalendarProperties(calendar, *parsed);
            icsCollectEvents(calendar, path, *parsed);
        }
    } else {
        qCWarning(lcCalendars) << "skipping" << path << ": not a calendar";
    }
    std::shared_ptr<const IcsParsedFile> done = std::move(parsed);
    icsCache().insert(path, {info.size(), modified, done});
    return done;
}

// The VCALENDAR an event belongs to, where its VTIMEZONEs are.
icalcomponent *icsCalendarOf(icalcomponent *component)
{
    icalcomponent *c = component;
    while (c && icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT)
        c = icalcomponent_get_parent(c);
    return c;
}

// A time of a property with its TZID resolved: the file's VTIMEZONE, else the system's
// zone of that name; a zone that cannot be found leaves the time floating (local).
icaltimetype icsZoned(icaltimetype time, icalproperty *property, icalcomponent *event)
{
    if (icaltime_is_null_time(time) || time.is_date || icaltime_is_utc(time))
        return time;
    icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzid)
        return time;
    const char *name = icalparameter_get_tzid(tzid);
    if (!name)
        return time;
    icaltimezone *zone = nullptr;
    if (icalcomponent *calendar = icsCalendarOf(event))
        zone = icalcomponent_get_timezone(calendar, name);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone_from_tzid(name);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone(name);
    if (zone)
        time = icaltime_set_timezone(&time, zone);
    return time;
}

// As this computer's time: dates at local midnight, floating times as local wall time.
QDateTime icsToDateTime(const icaltimetype &time)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return {};
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid())
        return {};
    if (time.is_date)
        return date.startOfDay();
    if (icaltime_is_utc(time) || time.zone) {
        const time_t seconds = icaltime_as_timet_with_zone(time, time.zone ? time.zone : icaltimezone_get_utc_timezone());
        return QDateTime::fromSecsSinceEpoch(qint64(seconds));
    }
    return QDateTime(date, QTime(time.hour, time.minute, time.second));
}

// The same moment as an icaltimetype in the zone (and date form) of `like`.
icaltimetype icsFromDateTime(const QDateTime &moment, const icaltimetype &like)
{
    if (like.zone || icaltime_is_utc(like)) {
        return icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), like.is_date,
                                             like.zone ? const_cast<icaltimezone *>(like.zone) : icaltimezone_get_utc_timezone());
    }
    const QDateTime local = moment.toLocalTime();
    icaltimetype t = like;
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    if (!like.is_date) {
        t.hour = local.time().hour();
        t.minute = local.time().minute();
        t.second = local.time().second();
    }
    return t;
}

qint64 icsKey(const QDateTime &moment)
{
    return moment.isValid() ? moment.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

icaltimetype icsPropertyTime(icalproperty *p, icalcomponent *event)
{
    switch (icalproperty_isa(p)) {
    case ICAL_DTSTART_PROPERTY:
        return icsZoned(icalproperty_get_dtstart(p), p, event);
    case ICAL_DTEND_PROPERTY:
        return icsZoned(icalproperty_get_dtend(p), p, event);
    case ICAL_EXDATE_PROPERTY:
        return icsZoned(icalproperty_get_exdate(p), p, event);
    case ICAL_RECURRENCEID_PROPERTY:
        return icsZoned(icalproperty_get_recurrenceid(p), p, event);
    case ICAL_RDATE_PROPERTY: {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        return icsZoned(icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time, p, event);
    }
    default:
        return icaltime_null_time();
    }
}

// How long each occurrence lasts: nominal days, then exact seconds (RFC 5545 3.3.6).
struct IcsLength {
    qint64 days = 0;
    qint64 seconds = 0;
    // The end of the occurrence at `start`: the days on the wall clock of the start's own
    // zone (a day across a daylight-saving change is 23 or 25 hours), then the seconds.
    QDateTime after(icaltimetype start) const
    {
        if (days != 0) {
            start.day += int(std::clamp<qint64>(days, 0, 1'000'000));
            start = icaltime_normalize(start);
        }
        return icsToDateTime(start).addSecs(seconds);
    }
};

IcsLength icsLengthOf(icalcomponent *event, const icaltimetype &start)
{
    IcsLength length;
    const QDateTime from = icsToDateTime(start);
    if (icalproperty *end = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype until = icsPropertyTime(end, event);
        const QDateTime to = icsToDateTime(until);
        if (!from.isValid() || !to.isValid() || to < from)
            return length;
        if (start.is_date && until.is_date)
            length.days = from.date().daysTo(to.date());
        else
            length.seconds = from.secsTo(to);
    } else if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalproperty_get_duration(duration);
        if (!d.is_neg) {
            length.days = qint64(d.weeks) * 7 + d.days;
            length.seconds = qint64(d.hours) * 3600 + qint64(d.minutes) * 60 + d.seconds;
        }
    } else if (start.is_date) {
        length.days = 1; // an all-day event without an end lasts its day (RFC 5545 3.6.1)
    }
    return length;
}

struct IcsWindow {
    QDateTime from;
    QDateTime to;
};

// The starts of one series within reach of the window: DTSTART, the RRULE steps (from just
// before the window when the rule allows it), the RDATEs; without EXDATEs and without the
// starts that an override replaces.
std::vector<icaltimetype> icsStarts(icalcomponent *event, const icaltimetype &first, const IcsLength &length,
                                    const IcsWindow &window, const QSet<qint64> &replaced)
{
    std::vector<icaltimetype> starts{first};
    // Begin the walk this far before the window, so occurrences running into it are found.
    const QDateTime walkFrom = window.from.addDays(-length.days - 1).addSecs(-length.seconds);
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        icalrecur_iterator *walk = icalrecur_iterator_new(rule, first);
        if (!walk)
            continue;
        if (rule.count == 0 && icsToDateTime(first) < walkFrom)
            icalrecur_iterator_set_start(walk, icsFromDateTime(walkFrom, first));
        for (int step = 0; step < IcsCalendarStore::maxOccurrencesPerEvent; ++step) {
            const icaltimetype next = icalrecur_iterator_next(walk);
            if (icaltime_is_null_time(next))
                break;
            const QDateTime at = icsToDateTime(next);
            if (!at.isValid() || at >= window.to)
                break;
            starts.push_back(next);
        }
        icalrecur_iterator_free(walk);
    }
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY))
        starts.push_back(icsPropertyTime(p, event));

    QSet<qint64> excluded = replaced;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.insert(icsKey(icsToDateTime(icsPropertyTime(p, event))));

    std::vector<icaltimetype> kept;
    QSet<qint64> seen;
    for (const icaltimetype &start : starts) {
        const qint64 key = icsKey(icsToDateTime(start));
        if (key == std::numeric_limits<qint64>::min() || excluded.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(start);
    }
    std::sort(kept.begin(), kept.end(), [](const icaltimetype &a, const icaltimetype &b) {
        return icsToDateTime(a) < icsToDateTime(b);
    });
    if (kept.size() > size_t(IcsCalendarStore::maxOccurrencesPerEvent))
        kept.resize(IcsCalendarStore::maxOccurrencesPerEvent);
    return kept;
}

void icsAddOccurrences(const IcsEvent &event, const IcsCalendarStore::Calendar &calendar, const IcsWindow &window,
                       const QSet<qint64> &replaced, QList<IcsCalendarStore::Occurrence> &into)
{
    icalproperty *dtstart = icalcomponent_get_first_property(event.component, ICAL_DTSTART_PROPERTY);
    const icaltimetype first = icsPropertyTime(dtstart, event.component);
    if (!icsToDateTime(first).isValid())
        return;
    const IcsLength length = icsLengthOf(event.component, first);
    const QString title = icsText(icalcomponent_get_summary(event.component));
    const std::vector<icaltimetype> starts = event.isOverride ? std::vector<icaltimetype>{first}
                                                              : icsStarts(event.component, first, length, window, replaced);
    for (const icaltimetype &start : starts) {
        IcsCalendarStore::Occurrence occurrence;
        occurrence.start = icsToDateTime(start);
        occurrence.end = length.after(start);
        if (!(occurrence.start < window.to && occurrence.end > window.from))
            continue;
        occurrence.calendarId = calendar.id;
        occurrence.title = title;
        occurrence.isAllDay = start.is_date;
        occurrence.rgb = calendar.rgb;
        occurrence.uid = event.uid;
        occurrence.component = event.text;
        into.append(std::move(occurrence));
    }
}

// The files of a calendar, in name order.
QStringList icsFilesOf(const QString &id)
{
    const QFileInfo info(id);
    if (info.isFile())
        return {id};
    const QDir dir(id);
    const QStringList names = dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDir::Name);
    QStringList files;
    for (const QString &name : names)
        files << dir.filePath(name);
    return files;
}

QString icsReadSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The calendars in a folder and, two levels down, in its folders (a vdirsyncer storage:
// accounts holding calendars). A folder with .ics files or a "displayname" is a calendar.
void icsWalkFolder(const QString &path, int depth, QSet<QString> &seen, QList<IcsCalendarStore::Calendar> &into)
{
    const QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    if (entries.size() > IcsCalendarStore::maxFolderEntries) {
        qCWarning(lcCalendars) << "skipping" << path << "with" << entries.size() << "entries";
        return;
    }
    const bool isCalendar = std::any_of(entries.begin(), entries.end(), [](const QFileInfo &entry) {
        return entry.isFile() && (entry.suffix().compare(u"ics", Qt::CaseInsensitive) == 0 || entry.fileName() == u"displayname");
    });
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (isCalendar && !seen.contains(canonical)) {
        seen.insert(canonical);
        IcsCalendarStore::Calendar calendar;
        calendar.id = canonical;
        const QString name = icsReadSmallFile(dir.filePath(QStringLiteral("displayname")));
        calendar.title = name.isEmpty() ? QFileInfo(canonical).fileName() : name;
        calendar.source = QFileInfo(QFileInfo(canonical).path()).fileName();
        calendar.rgb = IcsCalendarStore::parseColor(icsReadSmallFile(dir.filePath(QStringLiteral("color"))));
        into.append(calendar);
    }
    if (depth >= 2)
        return;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            icsWalkFolder(entry.filePath(), depth + 1, seen, into);
    }
}

} // namespace

IcsCalendarStore::IcsCalendarStore(QStringList locations)
    : m_locations(std::move(locations))
{
}

QList<IcsCalendarStore::Calendar> IcsCalendarStore::calendars() const
{
    QList<Calendar> found;
    QSet<QString> seen;
    for (const QString &location : m_locations) {
        const QFileInfo info(location);
        if (info.isDir()) {
            icsWalkFolder(info.absoluteFilePath(), 0, seen, found);
        } else if (info.isFile()) {
            const QString canonical = info.canonicalFilePath();
            if (seen.contains(canonical))
                continue;
            seen.insert(canonical);
            Calendar calendar;
            calendar.id = canonical;
            calendar.source = QFileInfo(QFileInfo(canonical).path()).fileName();
            QMutexLocker lock(&icsLock());
            const std::shared_ptr<const IcsParsedFile> parsed = icsLoad(canonical);
            calendar.title = parsed && !parsed->calendarName.isEmpty() ? parsed->calendarName : info.completeBaseName();
            calendar.rgb = parsed ? parsed->rgb : std::nullopt;
            found.append(calendar);
        }
    }
    return found;
}

QList<IcsCalendarStore::Occurrence> IcsCalendarStore::occurrences(const QDateTime &from, const QDateTime &to,
                                                                  const QStringList &calendarIds) const
{
    QList<Occurrence> found;
    const IcsWindow window{from, to};
    for (const Calendar &calendar : calendars()) {
        if (!calendarIds.isEmpty() && !calendarIds.contains(calendar.id))
            continue;
        QMutexLocker lock(&icsLock());
        std::vector<std::shared_ptr<const IcsParsedFile>> files;
        for (const QString &path : icsFilesOf(calendar.id)) {
            if (std::shared_ptr<const IcsParsedFile> parsed = icsLoad(path))
                files.push_back(std::move(parsed));
        }
        // The occurrences that overrides replace, per series.
        QHash<QString, QSet<qint64>> replaced;
        for (const auto &file : files) {
            for (const IcsEvent &event : file->events) {
                if (!event.isOverride)
                    continue;
                icalproperty *id = icalcomponent_get_first_property(event.component, ICAL_RECURRENCEID_PROPERTY);
                replaced[event.uid].insert(icsKey(icsToDateTime(icsPropertyTime(id, event.component))));
            }
        }
        for (const auto &file : files) {
            for (const IcsEvent &event : file->events)
                icsAddOccurrences(event, calendar, window, replaced.value(event.uid), found);
        }
    }
    return found;
}

std::optional<IcsCalendarStore::Rgb> IcsCalendarStore::parseColor(const QString &text)
{
    QString name = text.trimmed();
    // "#RRGGBBAA" (as some servers write it): the alpha goes.
    if (name.size() == 9 && name.startsWith(u'#'))
        name.truncate(7);
    if (name.isEmpty())
        return std::nullopt;
    const QColor colour = QColor::fromString(name);
    if (!colour.isValid())
        return std::nullopt;
    return Rgb{colour.redF(), colour.greenF(), colour.blueF()};
}

void IcsCalendarStore::clearCache()
{
    QMutexLocker lock(&icsLock());
    icsCache().clear();
}
