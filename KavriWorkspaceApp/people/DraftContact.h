#pragma once

#include "people/Contact.h"

#include <QObject>
#include <QString>

#include <optional>

// The texts of the People window's add form.
class DraftContact : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString name;
    QString email;
    QString phone;

    // Spaces and tabs off both ends (line breaks stay).
    static QString trimmed(const QString &text);
    // A name and an address are needed.
    bool canAdd() const;
    // The new contact of the trimmed texts, and the form emptied; none when it cannot be added.
    std::optional<Contact> take();
};
