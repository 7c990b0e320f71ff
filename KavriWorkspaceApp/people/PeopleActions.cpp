#include "people/PeopleActions.h"

#include "platform/SchemeHandlers.h"

namespace {

// Microsoft's Teams web client.
constexpr char peopleTeamsHost[] = "https://teams.microsoft.com";

QUrl peopleTeamsLink(const char *path, const Contact &contact)
{
    return QUrl::fromEncoded(QByteArray(peopleTeamsHost) + path + "?users=" + PeopleActions::encodedAddress(contact.email),
                             QUrl::TolerantMode);
}

} // namespace

namespace PeopleActions {

QByteArray encodedAddress(const QString &address)
{
    return QUrl::toPercentEncoding(address, "!$'()*+,;:@/");
}

QUrl teamsChat(const Contact &contact)
{
    return peopleTeamsLink("/l/chat/0/0", contact);
}

QUrl teamsCall(const Contact &contact)
{
    return peopleTeamsLink("/l/call/0/0", contact);
}

std::optional<QUrl> phoneCall(const Contact &contact)
{
    const QString phone = contact.phone.trimmed();
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (phone.startsWith(u'+'))
        digits.prepend(u'+');
    return QUrl(QStringLiteral("tel:") + digits);
}

QString whyNoPhoneCall(const Contact &contact, const SchemeHandlers &handlers)
{
    if (contact.phone.trimmed().isEmpty())
        return QStringLiteral("No phone number was given for ") + contact.name + QLatin1Char('.');
    if (!phoneCall(contact))
        return QStringLiteral("The phone number has no digits to call.");
    if (!handlers.handles(QStringLiteral("tel")))
        return QStringLiteral("No application on this computer makes phone calls.");
    return {};
}

QUrl mail(const Contact &contact)
{
    return QUrl::fromEncoded("mailto:" + encodedAddress(contact.email), QUrl::TolerantMode);
}

} // namespace PeopleActions
