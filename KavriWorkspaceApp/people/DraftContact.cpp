#include "people/DraftContact.h"

#include "foundation/TextTrim.h"

QString DraftContact::trimmed(const QString &text)
{
    return TextTrim::spacesAndTabs(text);
}

bool DraftContact::canAdd() const
{
    return !trimmed(name).isEmpty() && !trimmed(email).isEmpty();
}

std::optional<Contact> DraftContact::take()
{
    if (!canAdd())
        return std::nullopt;
    Contact contact;
    contact.name = trimmed(name);
    contact.email = trimmed(email);
    contact.phone = trimmed(phone);
    name.clear();
    email.clear();
    phone.clear();
    return contact;
}
