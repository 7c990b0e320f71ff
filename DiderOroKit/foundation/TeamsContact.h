#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One person on the speed dial of the bar's Teams page, as kept in the settings file.
struct TeamsContact {
    QUuid id = QUuid::createUuid();
    QString name;
    QString email;
    QString account; // "Call from": the user's own address in the person's organisation

    // Every key may be missing (a new id, an empty text); a key of another JSON type, or
    // an id that is not a UUID, fails with a sentence saying which.
    static std::optional<TeamsContact> fromJson(const QJsonValue &value, QString *error = nullptr);
    // All four keys, the id in its 36-character form.
    QJsonObject toJson() const;

    friend bool operator==(const TeamsContact &, const TeamsContact &) = default;
};

Q_DECLARE_METATYPE(TeamsContact)
