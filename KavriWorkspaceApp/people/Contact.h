#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One person of the People window's list, as kept in "contacts.json".
struct Contact {
    QUuid id = QUuid::createUuid();
    QString name;
    QString email;
    QString phone; // empty when not given

    // All four keys as texts, the id a UUID in its 36-character form; anything else: none.
    static std::optional<Contact> fromJson(const QJsonValue &value);
    // The id upper case.
    QJsonObject toJson() const;
    // A whole list, or none when any element is not a contact.
    static std::optional<QList<Contact>> listFromJson(const QByteArray &bytes);
    static QByteArray listToJson(const QList<Contact> &contacts);

    friend bool operator==(const Contact &, const Contact &) = default;
};
