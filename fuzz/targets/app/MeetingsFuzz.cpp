// The meeting links of calendar events (invitations come from anyone), the speed dial's
// addresses and names, and Microsoft's OpenID document that names a tenant.
#include "FuzzTarget.h"

#include "feeds/teams/Meetings.h"

QUILLMOR_FUZZ_TARGET(meetings)
{
    const QString text = QString::fromUtf8(bytes);
    (void)Meetings::candidates(text);
    // The feed hands over the event's address, location and description in that order.
    if (const std::optional<Meetings::Link> link = Meetings::joinLink({QString(), text, text})) {
        (void)Meetings::appURL(*link, true);
        (void)Meetings::appURL(*link, false);
    }
    (void)Meetings::place(text);
    (void)Meetings::initials(text);
    (void)Meetings::domain(text);
    (void)Meetings::isTenantID(text);
    (void)Meetings::key(text, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    if (Meetings::isEmail(text)) {
        for (const Meetings::CallMode mode : Meetings::allCallModes) {
            (void)Meetings::callURL(text, mode, true, QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47"));
            (void)Meetings::callURL(text, mode, false, std::nullopt);
        }
    }
    (void)Meetings::tenantID(bytes);
}
