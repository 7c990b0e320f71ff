#pragma once

#include "people/Contact.h"

#include <QList>
#include <QObject>
#include <QString>

// The People window's list, kept in "contacts.json" (owner only) in the application's
// folder. Loaded once; after that the list in memory is the truth and every change is
// written whole. A file that does not decode starts an empty list and is copied aside once
// before the first save replaces it, so nothing the user had is lost unseen. Main thread.
class ContactStore : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    // Over "contacts.json" in `folder` (the application's folder when empty).
    explicit ContactStore(const QString &folder = {}, QObject *parent = nullptr);

    const QList<Contact> &contacts() const { return m_contacts; }
    QString path() const { return m_path; }

    // Appends `contact` and saves.
    void add(const Contact &contact);
    // Takes out every contact with that id, keeping the order of the rest, and saves (also
    // when none matched).
    void remove(const Contact &contact);
    // Writes the whole list; false when it could not be written (the list stays in memory).
    bool save();

Q_SIGNALS:
    void contactsChanged();

private:
    QString m_path;
    QList<Contact> m_contacts;
    bool m_unreadable = false; // the file at load did not decode and is not copied aside yet
};
