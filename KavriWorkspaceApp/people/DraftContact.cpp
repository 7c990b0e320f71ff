#include "people/DraftContact.h"

QString DraftContact::trimmed(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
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
