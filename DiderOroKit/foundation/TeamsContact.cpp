/*
 * Reads a Teams contact from JSON and writes it back. Each missing key keeps the struct's default,
 * including a fresh random id. A key of the wrong type, or an id that is not a bare 36-character
 * UUID, fails and leaves a sentence in *error when one is given. toJson always writes all four
 * keys.
 */
#include "foundation/TeamsContact.h"

namespace {
bool readText(const QJsonObject &object, const char *key, QString *out, QString *error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Only a missing key is skipped; an explicit null is not a string and fails.
    if (value.isUndefined())
        return true;
    if (!value.isString()) {
        // A null `error` only suppresses the message.
        if (error)
            *error = QStringLiteral("the Teams contact's \"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}
} // namespace

std::optional<TeamsContact> TeamsContact::fromJson(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("a Teams contact is not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    TeamsContact contact;
    QString idText;
    // Stops at the first bad key, whose message is the one kept.
    if (!readText(object, "id", &idText, error) || !readText(object, "name", &contact.name, error)
        || !readText(object, "email", &contact.email, error) || !readText(object, "account", &contact.account, error))
        return std::nullopt;
    if (object.contains(QLatin1String("id"))) {
        const QUuid id = QUuid::fromString(idText);
        // fromString also takes braces and answers the nil UUID for anything it cannot
        // read; only the bare 36-character form is a stored id, the nil one included.
        const bool isNilText = idText == QLatin1String("00000000-0000-0000-0000-000000000000");
        // E.g. a braced UUID has 38 characters and fails, while 36 unreadable characters parse as
        // nil and fail unless they spell the nil UUID itself.
        if (idText.size() != 36 || (id.isNull() && !isNilText)) {
            if (error)
                *error = QStringLiteral("the Teams contact's \"id\" is not a UUID");
            return std::nullopt;
        }
        contact.id = id;
    }
    return contact;
}

QJsonObject TeamsContact::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("account"), account},
    };
}
