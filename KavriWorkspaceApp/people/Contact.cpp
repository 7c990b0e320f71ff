#include "people/Contact.h"

#include <QJsonDocument>

std::optional<Contact> Contact::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue email = object.value(QLatin1String("email"));
    const QJsonValue phone = object.value(QLatin1String("phone"));
    if (!id.isString() || !name.isString() || !email.isString() || !phone.isString())
        return std::nullopt;
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return std::nullopt;
    return Contact{uuid, name.toString(), email.toString(), phone.toString()};
}

QJsonObject Contact::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
    };
}

std::optional<QList<Contact>> Contact::listFromJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Contact> list;
    for (const QJsonValue &element : document.array()) {
        std::optional<Contact> contact = fromJson(element);
        if (!contact)
            return std::nullopt;
        list.append(std::move(*contact));
    }
    return list;
}

QByteArray Contact::listToJson(const QList<Contact> &contacts)
{
    QJsonArray array;
    for (const Contact &contact : contacts)
        array.append(contact.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
