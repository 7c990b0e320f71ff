#pragma once

#include "people/Contact.h"

#include <QUrl>

#include <optional>

class SchemeHandlers;

// The links the People window's buttons open for a person: a Teams chat or call in the
// browser, a phone call, an e-mail. What a person typed cannot add parameters of its own
// ("?", "#", "&" and "=" are encoded); none when there is nothing to open.
namespace PeopleActions {

QUrl teamsChat(const Contact &contact);
QUrl teamsCall(const Contact &contact);
// "tel:" and the phone's digits (a leading "+" kept); none without a digit.
std::optional<QUrl> phoneCall(const Contact &contact);
// Why no phone call can be made, in one sentence for the Phone button; empty when one can:
// the number holds a digit and some application opens "tel:".
QString whyNoPhoneCall(const Contact &contact, const SchemeHandlers &handlers);
QUrl mail(const Contact &contact);

// An address as the value of a query item or a mailto link: blanks become %20, "@" and "+"
// stay, and nothing can start a parameter or a fragment.
QByteArray encodedAddress(const QString &address);

} // namespace PeopleActions
