#include "people/ContactStore.h"

#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPeople, "quillmor.people")

ContactStore::ContactStore(const QString &folder, QObject *parent)
    : QObject(parent)
{
    const QString home = folder.isEmpty() ? Store::defaultFolder() : folder;
    QDir().mkpath(home);
    m_path = QDir(home).filePath(QStringLiteral("contacts.json"));
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = TextFiles::readUpTo(file, maxFileBytes + 1);
    const std::optional<QList<Contact>> list = bytes.size() > maxFileBytes ? std::nullopt : Contact::listFromJson(bytes);
    if (list)
        m_contacts = *list;
    else
        m_unreadable = true;
}

void ContactStore::add(const Contact &contact)
{
    m_contacts.append(contact);
    Q_EMIT contactsChanged();
    save();
}

void ContactStore::remove(const Contact &contact)
{
    m_contacts.removeIf([&contact](const Contact &c) { return c.id == contact.id; });
    Q_EMIT contactsChanged();
    save();
}

bool ContactStore::save()
{
    if (m_unreadable) {
        // Kept aside before it is replaced; when no copy can be made, the file stays.
        if (!Store::setAside(m_path, lcPeople()))
            return false;
        m_unreadable = false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    return Store::writePrivate(Contact::listToJson(m_contacts), m_path);
}
