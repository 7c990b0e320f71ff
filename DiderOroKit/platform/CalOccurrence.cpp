#include "platform/CalOccurrence.h"

#include <libical/ical.h>

#include <algorithm>

namespace {

QString calText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString calFirstText(icalcomponent *event, icalproperty_kind kind)
{
    icalproperty *p = icalcomponent_get_first_property(event, kind);
    return p ? calText(icalproperty_get_value_as_string(p)).trimmed().toUpper() : QString();
}

QString calPartStat(icalproperty *attendee)
{
    icalparameter *parameter = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    if (!parameter)
        return QStringLiteral("NEEDS-ACTION");
    const icalparameter_partstat value = icalparameter_get_partstat(parameter);
    if (value == ICAL_PARTSTAT_X)
        return calText(icalparameter_get_xvalue(parameter)).toUpper();
    return calText(icalparameter_enum_to_string(value)).toUpper();
}

QString calAddress(const char *value)
{
    QString address = calText(value).trimmed();
    if (address.startsWith(u"mailto:", Qt::CaseInsensitive))
        address.remove(0, 7);
    return address;
}

// The event's own fields (everything but times and calendar). The parser and the getters
// used here touch no zone tables, and libical keeps its error flag per thread, so this
// needs none of the store's lock.
CalOccurrence calFields(const QString &component)
{
    CalOccurrence fields;
    fields.transparency = QStringLiteral("OPAQUE");
    icalcomponent *root = icalcomponent_new_from_string(component.toUtf8().constData());
    if (!root)
        return fields;
    icalcomponent *event = icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT
                               ? root
                               : icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    if (event) {
        fields.status = calFirstText(event, ICAL_STATUS_PROPERTY);
        if (const QString transp = calFirstText(event, ICAL_TRANSP_PROPERTY); !transp.isEmpty())
            fields.transparency = transp;
        if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY))
            fields.summary = calText(icalproperty_get_summary(p));
        if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
            fields.url = calText(icalproperty_get_url(p)).trimmed();
        if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_LOCATION_PROPERTY))
            fields.location = calText(icalproperty_get_location(p));
        if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_DESCRIPTION_PROPERTY))
            fields.description = calText(icalproperty_get_description(p));
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY))
            fields.attendees.append({calAddress(icalproperty_get_attendee(p)), calPartStat(p)});
    }
    icalcomponent_free(root);
    return fields;
}

} // namespace

CalOccurrence CalOccurrence::read(const IcsCalendarStore::Occurrence &occurrence, const QString &calendarTitle,
                                  const QStringList &ownAddresses)
{
    // A series gives its occurrences one after another with the same text: read it once.
    thread_local QString lastComponent;
    thread_local CalOccurrence lastFields = calFields(QString());
    if (occurrence.component != lastComponent) {
        lastFields = calFields(occurrence.component);
        lastComponent = occurrence.component;
    }
    CalOccurrence read = lastFields;
    read.uid = occurrence.uid;
    read.start = occurrence.start;
    read.end = occurrence.end;
    read.isAllDay = occurrence.isAllDay;
    read.calendarId = occurrence.calendarId;
    read.calendarTitle = calendarTitle;
    read.rgb = occurrence.rgb;
    for (const CalAttendee &attendee : std::as_const(read.attendees)) {
        const bool own = std::any_of(ownAddresses.begin(), ownAddresses.end(), [&attendee](const QString &address) {
            return !address.isEmpty() && attendee.address.compare(address, Qt::CaseInsensitive) == 0;
        });
        if (own) {
            read.ownStatus = attendee.partStat;
            break;
        }
    }
    return read;
}
