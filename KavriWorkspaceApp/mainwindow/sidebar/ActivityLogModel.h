#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QUuid>

// The activity entries as an item model, newest first. New entries arrive at the front and
// the oldest drop off the end, so an update inserts and removes rows instead of resetting
// the list (the reader keeps their place and selection).
class ActivityLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Entry {
        QUuid id;
        QDateTime time;
        QString text;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    enum Role {
        TimeRole = Qt::UserRole + 1,  // the entry's time as a QDateTime
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<Entry> &entries() const { return m_entries; }
    void setEntries(const QList<Entry> &entries);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Entry> m_entries;
};
